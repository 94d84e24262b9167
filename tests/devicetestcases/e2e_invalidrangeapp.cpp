// The application's command-line run of the message-load tests against the simulator program: sound
// devices pass tests 2, 4 and 6 (exit 0); a device whose firmware hands out pages for addresses
// outside its flash fails test 6 (exit 1), its log counting the accepted requests.
#include "childprocess.h"
#include "testenvironment.h"
#include "testlog.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Runs two real programs side by side: devsim plays the device on a pseudo-terminal, and korvan
// runs the listed tests against it. Settings, storage and terminal all live under one temporary
// folder, and the verdict is taken from korvan's exit code and the logs it leaves there.
class TestInvalidRangeApp : public QObject
{
    Q_OBJECT

private slots:
    void commandLineRun_data()
    {
        QTest::addColumn<QStringList>("simulatorOptions");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("exitCode");
        // The count is text because it is joined into the log line searched for below.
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

        // Declared before both processes, so it is destroyed after them and the folder outlasts
        // the programs using it.
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home"));
        const QString storage = root.filePath(QStringLiteral("Storage"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        {
            // The inner scope matters: the QSettings destructor writes the file, which has to be
            // there before korvan starts.
            QSettings settings(home + QStringLiteral("/.config/Korvan/Korvan.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("sessions"),
                              QStringList{QUrl::fromLocalFile(storage).toString()});
            // Index 0 picks the single session listed above, so the logs land in the storage
            // folder read further down.
            settings.setValue(QStringLiteral("selectedSession"), 0);
            settings.setValue(QStringLiteral("Proximity/BeaconReceiverEnabled"), false);
        }

        QProcess devsim;
        const QStringList ports =
            startSimulator(devsim,
                           QStringList{QStringLiteral("--count"), QStringLiteral("1"),
                                       QStringLiteral("--pty-dir"), root.filePath(QStringLiteral("pty"))} +
                               simulatorOptions,
                           1)
                .ports;
        QCOMPARE(ports.size(), 1);

        QProcess korvan;
        korvan.setProcessEnvironment(applicationEnvironment(root.path(), ports));
        // Error output is merged in, so one readAll collects both streams for the failure report.
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")),
                     {QStringLiteral("--test"), list, QStringLiteral("--exit-after-test")});
        // A timeout and a crash both count as not ended; the exit code has a meaning just after a
        // normal exit.
        const bool ended =
            korvan.waitForFinished(korvanTestTimeout(480000)) && korvan.exitStatus() == QProcess::NormalExit;
        // Both programs are stopped before the checks, because a failed check leaves the function
        // at once.
        stopProgram(korvan);
        stopProgram(devsim);
        const QByteArray output = korvan.readAll();

        QDir logs(storage + QStringLiteral("/TestLog"));
        QString rangeLog;
        for (const QString &name :
             logs.entryList({QStringLiteral("TestinvalidAddressRange_*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                rangeLog = QString::fromUtf8(file.readAll());
        }
        // The test logs, the application's own log and its output, kept when a check fails.
        const QByteArray allLogs = logFilesIn(storage) + "---- output of the program ----\n" + output;
        KORVAN_VERIFY_LOG(ended, "korvan", allLogs);
        KORVAN_VERIFY_LOG(korvan.exitCode() == exitCode, "korvan", allLogs);
        // The label that follows directly closes off the number, so 1500 would not pass for 150.
        // The spelling has to match the log text exactly.
        QVERIFY2(rangeLog.contains(QStringLiteral("Accepted invalid adresses: ") + accepted +
                                   QStringLiteral("Rejeced invalid adresses: ")),
                 qPrintable(rangeLog));
        // One log per requested test: the list 2,4,6 calls for three files, the list 6 for one.
        QCOMPARE(logs.entryList({QStringLiteral("*.log")}, QDir::Files).size(),
                 list.split(QLatin1Char(',')).size());
    }
};

KORVAN_TEST_MAIN(TestInvalidRangeApp)
#include "e2e_invalidrangeapp.moc"
