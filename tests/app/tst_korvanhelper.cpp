/*
 * Exercises KorvanHelper through the one shared object that instance() returns: folder paths,
 * edition names, log filter, date formats, device and track labels, recursive copy and counters.
 * Settings and lookups put into it outlive a slot, so a slot that redirects the session folder or
 * installs a lookup undoes this before it ends. QtTest runs slots in the order of their
 * declaration, and folders() relies on that: it expects that no folder exists yet, while
 * assureAllDirectoriesExist() creates several of them afterwards.
 */
#include "devicelookup.h"
#include "edition.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "testenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

namespace {

// Covers three cases: 0xabc has a label and a firmware string that starts with a number, 0xdef has
// firmware without such a number and no label, and other serials are unknown. The output is
// written only when the answer is true.
class FakeDevices : public DeviceLookup
{
public:
    bool deviceLabel(quint64 serial, QString *label) const override
    {
        if (serial != 0xabc)
            return false;
        *label = QStringLiteral("Left hip");
        return true;
    }
    bool deviceFirmware(quint64 serial, QString *firmware) const override
    {
        if (serial == 0xabc)
            *firmware = QStringLiteral("180312093000_V8RU");
        else if (serial == 0xdef)
            *firmware = QStringLiteral("v2-beta");
        else
            return false;
        return true;
    }
};

} // namespace

using Getter = QString (KorvanHelper::*)() const;
// Lets a pointer to a getter travel through QVariant, which QtTest needs to hold it as a column
// value.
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
        // Unlike the other paths this one has no closing slash, so code that appends a file name
        // must add the separator.
        QTest::newRow("temp") << Getter(&KorvanHelper::getTempPath) << "Temp";
    }
    void folders()
    {
        QFETCH(Getter, getter);
        QFETCH(QString, folder);
        KorvanHelper *helper = KorvanHelper::instance();
        QCOMPARE((helper->*getter)(), TestEnvironment::current()->sessionPath() + folder);
        // A getter only builds the path; asking for it must not create the folder.
        QVERIFY(!QFileInfo::exists((helper->*getter)()));
    }

    void assureAllDirectoriesExist()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        const QString base = TestEnvironment::current()->sessionPath();
        QVERIFY(helper->assureAllDirectoriesExist());
        const QStringList created{"Data",
                                  "Devices",
                                  "Users",
                                  "TestLog",
                                  "Firmware",
                                  "HostSoftware",
                                  "JsObject",
                                  "CloudSync/Outgoing",
                                  "CloudSync/Incoming",
                                  "JsonStorage"};
        for (const QString &folder : created)
            QVERIFY2(QFileInfo(base + folder).isDir(), qPrintable(folder));
        // These folders have getters but the call leaves them out, so code that writes there
        // cannot count on them afterwards.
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
        // The setting goes back before the check, because a failing QVERIFY leaves the function at
        // once and later slots would then work on the blocker.
        helper->setSetting("sessions", sessions);
        QVERIFY(!result);
    }

    void editions_data()
    {
        QTest::addColumn<QVariant>("selectedApp");
        QTest::addColumn<QString>("codeName");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("variant");
        // Only the data logger's plotter pages show one chosen device with its chosen plots.
        QTest::addColumn<bool>("plotsPerDevice");
        QTest::newRow("NEMBA") << QVariant(0) << "NEMBA"
                               << "Korvan NEMBA"
                               << "D8RU" << true;
        QTest::newRow("VELOR") << QVariant(1) << "VELOR"
                               << "Korvan VELOR"
                               << "V8RU" << false;
        QTest::newRow("VELOR as text") << QVariant("1") << "VELOR"
                                       << "Korvan VELOR"
                                       << "V8RU" << false;
        QTest::newRow("zProbe") << QVariant(4) << "zProbe"
                                << "Korvan Testings"
                                << "NONE" << false;
        QTest::newRow("WARDI") << QVariant(5) << "WARDI"
                               << "Wardi 4.0"
                               << "D8RU" << false;
        QTest::newRow("PULSIK") << QVariant(6) << "PULSIK"
                                << ""
                                << "NONE" << false;
        QTest::newRow("7") << QVariant(7) << ""
                           << ""
                           << "NONE" << false;
        // 257 is 0x101; cut to eight bits it would become 1 and pass for VELOR, so the range has
        // to be checked on the full number.
        QTest::newRow("257") << QVariant(257) << ""
                             << ""
                             << "NONE" << false;
        QTest::newRow("-1") << QVariant(-1) << ""
                            << ""
                            << "NONE" << false;
        // toInt() gives 0 for this text, which is the number of NEMBA, so success of the
        // conversion has to be checked and not just its value.
        QTest::newRow("not a number") << QVariant("VELOR") << ""
                                      << ""
                                      << "NONE" << false;
    }
    void editions()
    {
        QFETCH(QVariant, selectedApp);
        QFETCH(QString, codeName);
        QFETCH(QString, product);
        QFETCH(QString, variant);
        QFETCH(bool, plotsPerDevice);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("selectedApp", selectedApp);
        Edition::loadFromSettings();
        QCOMPARE(helper->getAppCodeName(), codeName);
        QCOMPARE(helper->nameHostSoftware(), product);
        QCOMPARE(helper->getFirmwareVariant(), variant);
        QCOMPARE(helper->choosesPlotsPerDevice(), plotsPerDevice);
        helper->setSetting("selectedApp", 1);
        Edition::loadFromSettings();
    }

    void buildDate()
    {
        // The message carries a build date that changes, so a pattern matches its fixed beginning;
        // the test fails if no such message comes.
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

        // Later rules win over earlier ones: the first line turns debug off for each category, the
        // second turns it on again for kv.Data alone, so lcData logs debug messages and lcUpload
        // does not.
        helper->setSetting("Logging/LoggingFilter", "*.debug=false\nkv.Data.debug=true");
        helper->applyLoggingFilter();
        QVERIFY(lcData().isDebugEnabled());
        QVERIFY(!lcUpload().isDebugEnabled());

        // An empty value keeps the rules in force.
        helper->setSetting("Logging/LoggingFilter", "");
        helper->applyLoggingFilter();
        QVERIFY(lcData().isDebugEnabled());
        QVERIFY(!lcUpload().isDebugEnabled());
        // Filter rules hold for the whole process, so they are cleared here, directly in Qt
        // because applyLoggingFilter() ignores an empty value.
        QLoggingCategory::setFilterRules(QString());
    }

    void dateTimeFormats()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("dateFormat", "dd.MM.yyyy");
        helper->setSetting("timeFormat", "hh:mm:ss");
        QCOMPARE(helper->getDateTimeFormat(), QString("dd.MM.yyyy hh:mm:ss"));
        // Dots and colons turn into dashes and the space into an underscore, so the result can be
        // part of a file name.
        QCOMPARE(helper->getDateTimeFilenameFormat(), QString("dd-MM-yyyy_hh-mm-ss"));
        // A slash would split a file name into folders and is replaced as well; the space before
        // ap becomes a second underscore.
        helper->setSetting("dateFormat", "MM/dd/yy");
        helper->setSetting("timeFormat", "h:mm ap");
        QCOMPARE(helper->getDateTimeFilenameFormat(), QString("MM-dd-yy_h-mm_ap"));
    }

    void deviceLookups()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        // Before a lookup is installed every device is unknown.
        QCOMPARE(helper->getDeviceLabelBySerial(0xabc), QString("abc"));
        QCOMPARE(helper->getDeviceFirmwareString(0xabc), QString("DEVICE_OFFLINE"));
        QCOMPARE(helper->getDeviceFirmwareVersion(0xabc), quint64(0));

        FakeDevices devices;
        helper->setDeviceLookup(&devices);
        QCOMPARE(helper->getDeviceLabelBySerial(0xabc), QString("Left hip"));
        QCOMPARE(helper->getDeviceLabelBySerialString("ABC"), QString("Left hip"));
        QCOMPARE(helper->getDeviceLabelBySerial(0x1234), QString("1234"));
        // Text that is not hexadecimal becomes serial 0, and as no such device is known, the label
        // is that serial, "0".
        QCOMPARE(helper->getDeviceLabelBySerialString("not hex"), QString("0"));
        QCOMPARE(helper->getDeviceFirmwareString(0xabc), QString("180312093000_V8RU"));
        // The version is the number before the underscore. 180312093000 does not fit into 32 bits,
        // hence quint64.
        QCOMPARE(helper->getDeviceFirmwareVersion(0xabc), quint64(180312093000ULL));
        // "v2-beta" does not start with a number, so the version is 0, the same as without a
        // lookup; a caller cannot tell the two apart by it.
        QCOMPARE(helper->getDeviceFirmwareVersion(0xdef), quint64(0));
        QCOMPARE(helper->getDeviceFirmwareString(0x1), QString("DEVICE_OFFLINE"));
        // devices lives on the stack of this slot and the helper was given its address, so the
        // lookup is removed before the object goes away.
        helper->setDeviceLookup(nullptr);
    }

    // A tree of files, hidden ones among them, copied beside an empty or partly filled destination.
    void copyRecursively_data()
    {
        QTest::addColumn<QStringList>("existing"); // files already in the destination
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("copied"); // what the destination holds afterwards
        // The source also gets .hidden and .git/d.txt; their absence here states that hidden files
        // and folders are not copied.
        const QStringList all{"a.txt", "sub/b.txt", "sub/deeper/c.txt"};
        QTest::newRow("into a new folder") << QStringList{} << true << true << all;
        // An existing file is neither overwritten nor passed over: the copy stops there and
        // returns false. Nothing from sub arrives, so the files of a folder are handled before its
        // subfolders.
        QTest::newRow("a file already there")
            << QStringList{"a.txt"} << true << false << QStringList{"a.txt"};
        QTest::newRow("a subfolder's file already there")
            << QStringList{"sub/deeper/c.txt"} << true << false
            << QStringList{"a.txt", "sub/b.txt", "sub/deeper/c.txt"};
        QTest::newRow("no source") << QStringList{} << false << false << QStringList{};
    }
    void copyRecursively()
    {
        QFETCH(QStringList, existing);
        QFETCH(bool, sourceExists);
        QFETCH(bool, result);
        QFETCH(QStringList, copied);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString source = root.filePath("source"), dest = root.filePath("dest");
        // Creates the parent folders first, since QFile does not. The file closes when the lambda
        // returns, so its content is written out before the copy starts.
        const auto write = [](const QString &path, const QByteArray &content) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        if (sourceExists) {
            // Each file holds its own relative name, so a copy that ends up under another name
            // shows when the contents are compared.
            for (const QString &name : {"a.txt", "sub/b.txt", "sub/deeper/c.txt", ".hidden", ".git/d.txt"})
                QVERIFY(write(source + '/' + name, name.toUtf8()));
        }
        for (const QString &name : existing)
            QVERIFY(write(dest + '/' + name, "kept"));
        QCOMPARE(KorvanHelper::instance()->copyRecursively(source, dest), result);
        QStringList found;
        // Without the Hidden filter, hidden files that were copied by mistake would be passed over
        // here and the comparison would still succeed.
        QDirIterator it(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(dest).relativeFilePath(it.next());
        found.sort();
        QCOMPARE(found, copied);
        // What was there stays as it was; what was copied holds its source's bytes.
        for (const QString &name : copied) {
            QFile file(dest + '/' + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), existing.contains(name) ? QByteArray("kept") : name.toUtf8());
        }
    }

    // Without the catalogue's look-up (as in this test) and for an id the catalogue does not name,
    // the id itself.
    void trackLabelFromID()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        // 0x110 is 272: the fallback is the id in decimal, unlike device serials, which fall back
        // to hexadecimal.
        QCOMPARE(helper->trackLabelFromID(0x110), QStringLiteral("272"));
        helper->setTrackLabelLookup(
            [](int id) { return id == 0x110 ? QStringLiteral("Acc. X") : QString(); });
        QCOMPARE(helper->trackLabelFromID(0x110), QStringLiteral("Acc. X"));
        QCOMPARE(helper->trackLabelFromID(7), QStringLiteral("7"));
        helper->setTrackLabelLookup(nullptr);
    }

    void countersLoseNoIncrement()
    {
        KorvanHelper *helper = KorvanHelper::instance();
        helper->resetCounters();
        constexpr int kThreads = 4;
        constexpr int kCount = 20000;
        QVector<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Four threads raise the same counters 20000 times each, so each total must be 80000.
            // If an increment were a separate read and write, threads could overwrite each other's
            // result and the total would end lower.
            threads << QThread::create([helper] {
                for (int i = 0; i < kCount; ++i) {
                    helper->countTrackCreated();
                    helper->countTrackDestroyed();
                    helper->countMeasurementCreated();
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : qAsConst(threads)) {
            // wait() has to succeed before the delete, because destroying a QThread that still
            // runs ends the program.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QCOMPARE(helper->tracksCreated(), quint64(kThreads * kCount));
        QCOMPARE(helper->tracksDestroyed(), quint64(kThreads * kCount));
        QCOMPARE(helper->measurementsCreated(), quint64(kThreads * kCount));
        QCOMPARE(helper->trackListsCreated(), quint64(0));
        helper->resetCounters();
        QCOMPARE(helper->tracksCreated(), quint64(0));
        QCOMPARE(helper->measurementsCreated(), quint64(0));
    }

    void translationResource()
    {
        // translationFilePath() returns a path for a language without a translation too, so
        // whether one exists shows only when the file is looked up.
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
        // The addresses depend on the machine, and the list may be empty, in which case the loop
        // checks nothing.
        for (const QString &ip : ips) {
            QHostAddress address(ip);
            QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(ip != "127.0.0.1");
        }
        const QStringList lines = helper->getInterfacesAndAddresses();
        for (const QString &line : lines) {
            // Each line is two fields divided by a tab, the second an address that
            // getIpAddresses() must list too.
            const QStringList parts = line.split('\t');
            QCOMPARE(parts.size(), 2);
            QVERIFY(ips.contains(parts.at(1)));
        }
    }
};

KORVAN_TEST_MAIN(TestKorvanHelper)
#include "tst_korvanhelper.moc"
