// The application's command-line run of the message-load tests against the simulator program: sound
// devices pass tests 2, 4 and 6 (exit 0); a device whose firmware hands out pages for addresses
// outside its flash fails test 6 (exit 1), its log counting the accepted requests.
#include "childprocess.h"
#include "testenvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class TestInvalidRangeApp : public QObject
{
    Q_OBJECT

private slots:
    void commandLineRun_data()
    {
        QTest::addColumn<QStringList>("simulatorOptions");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("sound device") << QStringList{QStringLiteral("--recorder")} << "2,4,6" << 0 << "0";
        // Parts 1 to 3 ask 50 times each for pages outside the flash.
        QTest::newRow("unchecked flash addresses")
            << QStringList{QStringLiteral("--flash-accepts-invalid-address")} << "6" << 1 << "150";
    }
    void commandLineRun()
    {
        QFETCH(QStringList, simulatorOptions);
        QFETCH(QString, list);
        QFETCH(int, exitCode);
        QFETCH(QString, accepted);
        QVERIFY(QFile::exists(buildProgram(QStringLiteral("korvan"))));
        QVERIFY(QFile::exists(buildProgram(QStringLiteral("devsim"))));

        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home"));
        const QString storage = root.filePath(QStringLiteral("Storage"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        {
            QSettings settings(home + QStringLiteral("/.config/Korvan/Korvan.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("sessions"),
                              QStringList{QUrl::fromLocalFile(storage).toString()});
            settings.setValue(QStringLiteral("selectedSession"), 0);
            settings.setValue(QStringLiteral("Proximity/BeaconReceiverEnabled"), false);
        }

        QProcess devsim;
        devsim.start(buildProgram(QStringLiteral("devsim")),
                     QStringList{QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--pty-dir"),
                                 root.filePath(QStringLiteral("pty"))} +
                         simulatorOptions);
        QVERIFY(devsim.waitForStarted(5000));
        QString port;
        QDeadlineTimer linesDeadline(10000);
        while (port.isEmpty() && !linesDeadline.hasExpired()) {
            if (!devsim.canReadLine() && !devsim.waitForReadyRead(200))
                continue;
            const QStringList words =
                QString::fromLocal8Bit(devsim.readLine()).simplified().split(QLatin1Char(' '));
            if (words.size() == 2)
                port = words.at(1);
        }
        QVERIFY(!port.isEmpty());

        QProcess korvan;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KORVAN_EXTRA_SERIAL_PORTS"), port);
        korvan.setProcessEnvironment(environment);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")),
                     {QStringLiteral("--test"), list, QStringLiteral("--exit-after-test")});
        const bool ended = korvan.waitForFinished(240000) && korvan.exitStatus() == QProcess::NormalExit;
        stopProgram(korvan);
        stopProgram(devsim);
        QVERIFY2(ended, korvan.readAll().right(3000).constData());

        QDir logs(storage + QStringLiteral("/TestLog"));
        QString rangeLog;
        for (const QString &name :
             logs.entryList({QStringLiteral("TestinvalidAddressRange_*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                rangeLog = QString::fromUtf8(file.readAll());
        }
        QCOMPARE(korvan.exitCode(), exitCode);
        QVERIFY2(rangeLog.contains(QStringLiteral("Accepted invalid adresses: ") + accepted +
                                   QStringLiteral("Rejeced invalid adresses: ")),
                 qPrintable(rangeLog));
        QCOMPARE(logs.entryList({QStringLiteral("*.log")}, QDir::Files).size(),
                 list.split(QLatin1Char(',')).size());
    }
};

KORVAN_TEST_MAIN(TestInvalidRangeApp)
#include "e2e_invalidrangeapp.moc"
