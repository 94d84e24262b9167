// The command-line test run of the application itself: "--test <list>
// --exit-after-test" runs the tests, writes their logs and ends the program
// with 0 when all passed and 1 when one failed.
#include "childprocess.h"
#include "testenvironment.h"
#include "testlog.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class TestRunApp : public QObject
{
    Q_OBJECT

    struct Session
    {
        QTemporaryDir root;
        QString home() const { return root.filePath(QStringLiteral("home")); }
        QString storage() const { return root.filePath(QStringLiteral("Storage")); }
    };

    static bool prepare(const Session &session)
    {
        const QString config = session.home() + QStringLiteral("/.config");
        if (!QDir().mkpath(config) || !QDir().mkpath(session.storage() + QStringLiteral("/TestSettings")))
            return false;
        QSettings settings(config + QStringLiteral("/Korvan/Korvan.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("sessions"),
                          QStringList{QUrl::fromLocalFile(session.storage()).toString()});
        settings.setValue(QStringLiteral("selectedSession"), 0);
        settings.setValue(QStringLiteral("Proximity/BeaconReceiverEnabled"), false);
        settings.sync();
        // Short recordings: 2 s at 100 Hz, one second of tolerance.
        QFile file(session.storage() + QStringLiteral("/TestSettings/TestSetupRecordUpload.json"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(R"({"RecordTime": 2, "SecondsTolerance": 1, "SamplingFrequency": 100,
                       "DownSampleMagneto": 5, "DownSamplePressure": 10})");
        return settings.status() == QSettings::NoError;
    }

    // Runs the application until it ends by itself, within a generous bound: the
    // exit status, or -1 when it crashed or had to be stopped. `unset` names
    // variables of the test's environment the application must not see.
    static int runKorvan(const Session &session, const QStringList &arguments, const QStringList &ports,
                         double timeScale, QByteArray *output, const QStringList &unset = {})
    {
        QProcess korvan;
        QProcessEnvironment environment = applicationEnvironment(session.root.path(), ports);
        environment.insert(QStringLiteral("KORVAN_TIME_SCALE"), QString::number(timeScale));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        for (const QString &name : unset)
            environment.remove(name);
        korvan.setProcessEnvironment(environment);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")), arguments);
        const bool ended =
            korvan.waitForFinished(korvanTestTimeout(480000)) && korvan.exitStatus() == QProcess::NormalExit;
        if (!ended)
            stopProgram(korvan);
        *output = korvan.readAll();
        return ended ? korvan.exitCode() : -1;
    }

    // The test logs and the program's output, kept when a check fails.
    static QByteArray logsAndOutput(const Session &session, const QByteArray &output)
    {
        return logsOf(session).join(QStringLiteral("\n----\n")).toUtf8() +
               "\n---- output of the program ----\n" + output;
    }

    // One simulated device that records and uploads; its port, or none.
    static QStringList startRecorder(QProcess &devsim, const Session &session)
    {
        return startSimulator(devsim,
                              {QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--recorder"),
                               QStringLiteral("--pty-dir"), session.root.filePath(QStringLiteral("pty"))},
                              1)
            .ports;
    }

    static QStringList logsOf(const Session &session)
    {
        QDir dir(session.storage() + QStringLiteral("/TestLog"));
        QStringList texts;
        for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(file.readAll());
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(buildProgram(QStringLiteral("korvan"))),
                 qPrintable(buildProgram(QStringLiteral("korvan"))));
        QVERIFY2(QFile::exists(buildProgram(QStringLiteral("devsim"))),
                 qPrintable(buildProgram(QStringLiteral("devsim"))));
    }

    // Without devices a recording or message test ends at its preconditions; the run
    // counts it as failed and the program ends with 1.
    void withoutDevices_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("overall");
        const QString indeterminate = QStringLiteral("Overall result: Indeterminate result code: -3\r\n");
        QTest::newRow("test 1") << "1"
                                << " needs exactly one connected device" << indeterminate;
        QTest::newRow("test 5") << "5"
                                << " needs at least one connected device" << indeterminate;
        // The message-load test counts a missing device as a failure of its own.
        QTest::newRow("test 3 (message load)")
            << "3"
            << " needs at least one connected device"
            << QStringLiteral("Overall result: Failed  result code: -1\r\n");
    }
    void withoutDevices()
    {
        QFETCH(QString, list);
        QFETCH(QString, reason);
        QFETCH(QString, overall);
        Session session;
        QVERIFY(prepare(session));
        QByteArray output;
        const int status =
            runKorvan(session, {QStringLiteral("--test"), list, QStringLiteral("--exit-after-test")}, {},
                      0.01, &output);
        KORVAN_VERIFY_LOG(status == 1, "korvan", logsAndOutput(session, output));
        const QStringList logs = logsOf(session);
        QCOMPARE(logs.size(), 1);
        QVERIFY2(logs.first().contains(QStringLiteral("Fail: Precondition(s) not met: ") + reason + "\r\n"),
                 qPrintable(logs.first()));
        QVERIFY2(logs.first().contains(overall), qPrintable(logs.first()));
    }

    // One simulated device: the recording with upload check, then the
    // refused second start; both pass and the program ends with 0.
    void recordingTestsWithSimulatedDevice()
    {
        Session session;
        QVERIFY(prepare(session));
        QProcess devsim;
        const QStringList ports = startRecorder(devsim, session);
        QCOMPARE(ports.size(), 1);

        QByteArray output;
        const int status = runKorvan(
            session, {QStringLiteral("--test"), QStringLiteral("5,1"), QStringLiteral("--exit-after-test")},
            ports, 1.0, &output);
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(status == 0, "korvan", logsAndOutput(session, output));
        const QStringList logs = logsOf(session);
        QCOMPARE(logs.size(), 2);
        for (const QString &log : logs)
            KORVAN_VERIFY_LOG(log.contains(QStringLiteral("Overall result: Succeeded  result code: 1\r\n")),
                              "korvan", logsAndOutput(session, output));
    }

    // Without a display and without a renderer chosen in the environment, the
    // offscreen platform can make no OpenGL context: the run draws its window
    // with the software renderer instead of aborting, and ends with 0.
    void runsWithoutOpenGL()
    {
        Session session;
        QVERIFY(prepare(session));
        QProcess devsim;
        const QStringList ports = startRecorder(devsim, session);
        QCOMPARE(ports.size(), 1);

        QByteArray output;
        const int status = runKorvan(
            session, {QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("--exit-after-test")},
            ports, 1.0, &output,
            {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("QMLSCENE_DEVICE"), QStringLiteral("DISPLAY"),
             QStringLiteral("WAYLAND_DISPLAY")});
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(status == 0, "korvan", logsAndOutput(session, output));
        QCOMPARE(logsOf(session).size(), 1);
    }
};

KORVAN_TEST_MAIN(TestRunApp)
#include "e2e_testrunapp.moc"
