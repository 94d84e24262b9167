#include "korvanhelper.h"
#include "logcategories.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using Getter = QString (KorvanHelper::*)() const;
Q_DECLARE_METATYPE(Getter)

class TestKorvanHelper : public QObject
{
    Q_OBJECT
private slots:
    void folders_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QString>("folder");
        QTest::newRow("data") << Getter(&KorvanHelper::getDataPath) << "Data/";
        QTest::newRow("devices") << Getter(&KorvanHelper::getDevicesPath) << "Devices/";
        QTest::newRow("kits") << Getter(&KorvanHelper::getKitsPath) << "Kits/";
        QTest::newRow("interfaces") << Getter(&KorvanHelper::getInterfacesPath) << "Interfaces/";
        QTest::newRow("calibration") << Getter(&KorvanHelper::getCalibrationPath) << "Calibration/";
        QTest::newRow("belts") << Getter(&KorvanHelper::getHeartRateBeltsPath) << "HeartRateBelts/";
        QTest::newRow("exports") << Getter(&KorvanHelper::getExportsPath) << "Exports/";
        QTest::newRow("firmware") << Getter(&KorvanHelper::getFirmwarePath) << "Firmware/";
        QTest::newRow("host software") << Getter(&KorvanHelper::getHostSoftwarePath) << "HostSoftware/";
        QTest::newRow("cloud out") << Getter(&KorvanHelper::getCloudSyncOutDir) << "CloudSync/Outgoing/";
        QTest::newRow("cloud in") << Getter(&KorvanHelper::getCloudSyncInDir) << "CloudSync/Incoming/";
        QTest::newRow("test log") << Getter(&KorvanHelper::getTestLogPath) << "TestLog/";
        QTest::newRow("test settings") << Getter(&KorvanHelper::getTestSettingsPath) << "TestSettings/";
        QTest::newRow("js objects") << Getter(&KorvanHelper::getJsObjectPath) << "JsObject/";
        QTest::newRow("json storage") << Getter(&KorvanHelper::getJsonStoragePath) << "JsonStorage/";
        QTest::newRow("temp") << Getter(&KorvanHelper::getTempPath) << "Temp";
    }
    void folders()
    {
        QFETCH(Getter, getter);
        QFETCH(QString, folder);
        KorvanHelper *helper = KorvanHelper::instance();
        QCOMPARE((helper->*getter)(), TestEnvironment::current()->sessionPath() + folder);
        QVERIFY(!QFileInfo::exists((helper->*getter)()));
    }

    void assureAllDirectoriesExist()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        const QString base = TestEnvironment::current()->sessionPath();
        QVERIFY(helper->assureAllDirectoriesExist());
        const QStringList created{"Data",    "Devices",      "Users",    "TestLog",
                                  "Firmware", "HostSoftware", "JsObject", "CloudSync/Outgoing",
                                  "CloudSync/Incoming", "JsonStorage"};
        for (const QString &folder : created)
            QVERIFY2(QFileInfo(base + folder).isDir(), qPrintable(folder));
        for (const char *folder : {"Kits", "Interfaces", "Calibration", "Exports", "Temp"})
            QVERIFY2(!QFileInfo::exists(base + folder), folder);
        // A second call finds everything in place.
        QVERIFY(helper->assureAllDirectoriesExist());
    }

    void assureAllDirectoriesExistReportsFailure()
    {
        // A session "folder" that is a file cannot hold folders.
        KorvanHelper *helper = KorvanHelper::instance();
        const QString blocker = TestEnvironment::current()->root() + "/blocker";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QVariant sessions = helper->getSetting("sessions");
        helper->setSetting("sessions", QUrl::fromLocalFile(blocker).toString());
        const bool result = helper->assureAllDirectoriesExist();
        helper->setSetting("sessions", sessions);
        QVERIFY(!result);
    }

    void editions_data()
    {
        QTest::addColumn<QVariant>("selectedApp");
        QTest::addColumn<QString>("codeName");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("variant");
        QTest::newRow("NEMBA") << QVariant(0) << "NEMBA" << "Korvan NEMBA" << "D8RU";
        QTest::newRow("VELOR") << QVariant(1) << "VELOR" << "Korvan VELOR" << "V8RU";
        QTest::newRow("VELOR as text") << QVariant("1") << "VELOR" << "Korvan VELOR" << "V8RU";
        QTest::newRow("zProbe") << QVariant(4) << "zProbe" << "Korvan Testings" << "NONE";
        QTest::newRow("WARDI") << QVariant(5) << "WARDI" << "Wardi 4.0" << "D8RU";
        QTest::newRow("PULSIK") << QVariant(6) << "PULSIK" << "" << "NONE";
        QTest::newRow("7") << QVariant(7) << "" << "" << "NONE";
        QTest::newRow("257") << QVariant(257) << "" << "" << "NONE";
    }
    void editions()
    {
        QFETCH(QVariant, selectedApp);
        QFETCH(QString, codeName);
        QFETCH(QString, product);
        QFETCH(QString, variant);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("selectedApp", selectedApp);
        QCOMPARE(helper->getAppCodeName(), codeName);
        QCOMPARE(helper->nameHostSoftware(), product);
        QCOMPARE(helper->getFirmwareVariant(), variant);
        helper->setSetting("selectedApp", 1);
    }

    void buildDate()
    {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^ Build Date Host: "));
        const QString date = KorvanHelper::instance()->buildDateHostSoftware();
        const QDateTime parsed = QDateTime::fromString(date, "yyyy.MM.dd.hh.mm.ss");
        QVERIFY2(parsed.isValid(), qPrintable(date));
        QVERIFY(parsed <= QDateTime::currentDateTime());
    }

    void loggingFilter()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("Logging/LoggingFilter", "*.debug=false\n*.info=false");
        helper->applyLoggingFilter();
        QVERIFY(!lcData().isDebugEnabled());
        QVERIFY(!lcUpload().isInfoEnabled());
        QVERIFY(lcUpload().isWarningEnabled());

        helper->setSetting("Logging/LoggingFilter", "*.debug=false\nkv.Data.debug=true");
        helper->applyLoggingFilter();
        QVERIFY(lcData().isDebugEnabled());
        QVERIFY(!lcUpload().isDebugEnabled());

        // An empty value keeps the rules in force.
        helper->setSetting("Logging/LoggingFilter", "");
        helper->applyLoggingFilter();
        QVERIFY(lcData().isDebugEnabled());
        QVERIFY(!lcUpload().isDebugEnabled());
        QLoggingCategory::setFilterRules(QString());
    }

    void translationResource()
    {
        QVERIFY(QFile::exists(KorvanHelper::translationFilePath("ge")));
        QVERIFY(!QFile::exists(KorvanHelper::translationFilePath("fr")));
    }

    void icons()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        QCOMPARE(helper->icon("no/such-icon"), QString("panda"));
        QCOMPARE(helper->icon(QString()), QString("panda"));
    }

    void networkAddresses()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        const QStringList ips = helper->getIpAddresses();
        for (const QString &ip : ips) {
            QHostAddress address(ip);
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(ip != "127.0.0.1");
        }
        const QStringList lines = helper->getInterfacesAndAddresses();
        for (const QString &line : lines) {
            const QStringList parts = line.split('\t');
            QCOMPARE(parts.size(), 2);
            QVERIFY(ips.contains(parts.at(1)));
        }
    }
};

KORVAN_TEST_MAIN(TestKorvanHelper)
#include "tst_korvanhelper.moc"
