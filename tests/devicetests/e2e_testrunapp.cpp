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

    static void startKorvan(QProcess &korvan, const Session &session, const QStringList &arguments,
                            const QStringList &ports, double timeScale, const QStringList &unset = {})
    {
        QProcessEnvironment environment = applicationEnvironment(session.root.path(), ports);
        environment.insert(QStringLiteral("KORVAN_TIME_SCALE"), QString::number(timeScale));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        for (const QString &name : unset)
            environment.remove(name);
        korvan.setProcessEnvironment(environment);
        korvan.setProcessChannelMode(QProcess::MergedChannels);
        korvan.start(buildProgram(QStringLiteral("korvan")), arguments);
    }

    // What one run of the program left: its exit status (-1 when it crashed or had to be stopped),
    // the test logs it wrote and its output.
    struct Run
    {
        int status = -1;
        QStringList logs;
        QByteArray output;
        // Everything, for a failed check's kept log.
        QByteArray evidence() const
        {
            return QByteArray::number(status) + "\n" + logs.join(QStringLiteral("\n----\n")).toUtf8() +
                   "\n---- output of the program ----\n" + output;
        }
    };

    // Runs the application with the test list until it ends by itself, within a generous bound.
    // `unset` names variables of the test's environment the application must not see.
    static Run runTests(const Session &session, const QString &list, const QStringList &ports,
                        double timeScale, const QStringList &unset = {})
    {
        QProcess korvan;
        startKorvan(korvan, session, {QStringLiteral("--test"), list, QStringLiteral("--exit-after-test")},
                    ports, timeScale, unset);
        return finishedRun(korvan, session, korvanTestTimeout(480000));
    }

    // The run once the program has ended by itself within the bound; stopped, it counts as crashed.
    static Run finishedRun(QProcess &korvan, const Session &session, int boundMs)
    {
        Run run;
        const bool ended = korvan.waitForFinished(boundMs) && korvan.exitStatus() == QProcess::NormalExit;
        if (!ended)
            stopProgram(korvan);
        run.output = korvan.readAll();
        run.status = ended ? korvan.exitCode() : -1;
        run.logs = logsOf(session);
        return run;
    }

    // The run ended with `status` and wrote `logCount` logs, each holding every one of `texts`.
    static bool endedAs(const Run &run, int status, int logCount, const QStringList &texts)
    {
        if (run.status != status || run.logs.size() != logCount)
            return false;
        for (const QString &log : run.logs)
            for (const QString &text : texts)
                if (!log.contains(text))
                    return false;
        return true;
    }

    // The simulator with one device; its standard input stays open for control lines. Gives the
    // device's serial and port.
    static bool startDevsim(QProcess &devsim, const Session &session, const QStringList &extra,
                            QString *serial, QString *port)
    {
        devsim.start(buildProgram(QStringLiteral("devsim")),
                     QStringList{QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--pty-dir"),
                                 session.root.filePath(QStringLiteral("pty"))} +
                         extra);
        if (!devsim.waitForStarted(korvanTestTimeout(30000)))
            return false;
        const QDeadlineTimer linesDeadline = korvanTestDeadline(60000);
        while (port->isEmpty() && !linesDeadline.hasExpired()) {
            if (!devsim.canReadLine() && !devsim.waitForReadyRead(200))
                continue;
            const QStringList words =
                QString::fromLocal8Bit(devsim.readLine()).simplified().split(QLatin1Char(' '));
            if (words.size() == 2) {
                *serial = words.at(0);
                *port = words.at(1);
            }
        }
        return !port->isEmpty();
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
        const Run run = runTests(session, list, {}, 0.01);
        KORVAN_VERIFY_LOG(
            endedAs(run, 1, 1,
                    {QStringLiteral("Fail: Precondition(s) not met: ") + reason + "\r\n", overall}),
            "korvan", run.evidence());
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

        const Run run = runTests(session, QStringLiteral("5,1"), ports, 1.0);
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(
            endedAs(run, 0, 2, {QStringLiteral("Overall result: Succeeded  result code: 1\r\n")}), "korvan",
            run.evidence());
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

        const Run run = runTests(session, QStringLiteral("2"), ports, 1.0,
                                 {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("QMLSCENE_DEVICE"),
                                  QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(endedAs(run, 0, 1, {}), "korvan", run.evidence());
    }

    // The message-load test while the simulator unplugs its device part-way: the requests the unplug
    // aborted never reached the device, so the test fails and the program ends with 1.
    void messageLoadWithTheDeviceUnplugged()
    {
        Session session;
        QVERIFY(prepare(session));
        QProcess devsim;
        QString serial;
        QString port;
        QVERIFY(startDevsim(devsim, session, {}, &serial, &port));
        QProcess korvan;
        // At the real time scale ten thousand requests take half a minute at least.
        startKorvan(korvan, session,
                    {QStringLiteral("--test"), QStringLiteral("3"), QStringLiteral("--exit-after-test")},
                    {port}, 1.0);
        // The device goes once the test has queued its requests and sends them.
        const bool running = QTest::qWaitFor(
            [&] {
                const QStringList logs = logsOf(session);
                return !logs.isEmpty() &&
                       logs.first().contains(QStringLiteral("=====Execution starts======="));
            },
            korvanTestTimeout(60000));
        QVERIFY2(running, korvan.readAll().right(3000).constData());
        devsim.write(QStringLiteral("unplug %1\n").arg(serial).toLatin1());
        QVERIFY(devsim.waitForBytesWritten(korvanTestTimeout(5000)));

        const Run run = finishedRun(korvan, session, korvanTestTimeout(120000));
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(endedAs(run, 1, 1, {QStringLiteral("Overall result: Failed  result code: -1\r\n")}),
                          "korvan", run.evidence());
    }

    // The recording test against a device that records nothing (it has no recorder): its upload
    // round ends without the device's data, and the test fails then, long before its time-out.
    void recordingTestWithoutRecordingFailsBeforeItsTimeout()
    {
        Session session;
        QVERIFY(prepare(session));
        QProcess devsim;
        QString serial;
        QString port;
        QVERIFY(startDevsim(devsim, session, {}, &serial, &port));
        // The test's time-out is ten minutes beyond the recording: the end must come well before.
        const Run run = runTests(session, QStringLiteral("5"), {port}, 1.0);
        stopProgram(devsim);
        KORVAN_VERIFY_LOG(endedAs(run, 1, 1,
                                  {QStringLiteral("Upload ended without the data of 1 device(s)"),
                                   QStringLiteral("Overall result: Failed  result code: -1\r\n")}),
                          "korvan", run.evidence());
    }
};

KORVAN_TEST_MAIN(TestRunApp)
#include "e2e_testrunapp.moc"
