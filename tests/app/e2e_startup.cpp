// Runs the korvan executable the way a user starts it, with a throw-away
// home folder, and checks what a start leaves behind.
#include "korvanbuildinfo.h"
#include "settingsexpectations.h"
#include "testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// What one run of the program left. The exit code says something only when finished is true, which
// is why the tests check finished first.
struct Result
{
    // True only for a normal exit within the time limit; a timeout, a crash and a failed start all
    // leave it false.
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The test runner ends the event loop with this status when exit-after-test
// is given but no valid test case was scheduled (8 is no test's number).
constexpr int kTestsNotRunExitCode = 2;
// Given to the program through its environment and to compareWithDefaults, so that the test can
// decrypt the scrambled settings the program wrote.
constexpr quint64 kEnvironmentKey = Q_UINT64_C(0x5eed5eed12345678);
constexpr double kTimeScale = 0.01;

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last, with the tests between them. Each
// test starts the program in a temporary home of its own, so no settings or logs pass from one to
// another. One extra process idles alongside all of them in a separate home.
class TestStartup : public QObject
{
    Q_OBJECT
private:
    QString m_binary;
    QProcess m_idle;
    QElapsedTimer m_idleClock;

    // Starts from the environment of the test itself and redirects the home and XDG folders, so
    // the program under test does not touch the real user's files.
    QProcessEnvironment environmentFor(const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Written as hexadecimal text with a prefix, here 0x5eed5eed12345678.
        env.insert("KORVAN_SETTINGS_KEY", QStringLiteral("0x%1").arg(kEnvironmentKey, 0, 16));
        // Logging rules set in the developer's shell would otherwise change what the program
        // prints.
        env.remove("QT_LOGGING_RULES");
        // The test start delay shrinks from 3000 ms to 30 ms.
        env.insert("KORVAN_TIME_SCALE", QString::number(kTimeScale));
        // mkpath also creates missing parents, so a home that does not exist yet, such as that of
        // the idle process, is there before it becomes the working directory. The XDG standard
        // wants the runtime folder open to its owner only, hence the permissions.
        QDir().mkpath(home + "/runtime");
        QFile::setPermissions(home + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return env;
    }

    // As on a machine without a screen: no display and no platform chosen.
    QProcessEnvironment headlessEnvironmentFor(const QString &home) const
    {
        QProcessEnvironment env = environmentFor(home);
        // Qt chooses its platform from these variables, so one left over from the developer's
        // session could still lead it to a display.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        return env;
    }

    // An empty workDir stands for the home folder and an empty env for environmentFor(home).
    void start(QProcess &process, const QStringList &arguments, const QString &home,
               const QString &workDir = {}, const QProcessEnvironment &env = {})
    {
        process.setProcessEnvironment(env.isEmpty() ? environmentFor(home) : env);
        process.setWorkingDirectory(workDir.isEmpty() ? home : workDir);
        process.start(m_binary, arguments);
    }

    Result run(const QStringList &arguments, const QString &home, const QString &workDir = {},
               const QProcessEnvironment &env = {})
    {
        QProcess process;
        start(process, arguments, home, workDir, env);
        Result result;
        // A crash also ends the wait with true, so the exit status has to be checked as well.
        result.finished =
            process.waitForFinished(korvanTestTimeout(60000)) && process.exitStatus() == QProcess::NormalExit;
        if (!result.finished)
            process.kill();
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    static QString settingsFile(const QString &home) { return home + "/.config/Korvan/Korvan.ini"; }
    // Ends with a slash, so that folder names can be appended directly.
    static QString storage(const QString &home) { return home + "/Documents/KorvanVELOR/Storage/"; }

private slots:
    void initTestCase()
    {
        // Without the variable the path becomes /bin/korvan; the check below prints the path it
        // tried.
        m_binary = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + "/bin/korvan";
        QVERIFY2(QFileInfo(m_binary).isExecutable(), qPrintable(m_binary));
        // Started first and checked last: --exit-after-test without a test list changes nothing.
        start(m_idle, {"--exit-after-test"}, TestEnvironment::current()->root() + "/idle-home");
        // The clock starts only once the process runs, so a slow launch does not count towards the
        // second measured in cleanupTestCase.
        QVERIFY(m_idle.waitForStarted());
        m_idleClock.start();
    }

    void cleanupTestCase()
    {
        // The (scaled) test start delay is 30 ms: a process still running a
        // second after its start has not quit because of the flag.
        const qint64 remaining = 1000 - m_idleClock.elapsed();
        // Waits only for what is left of the second: 600 ms if the tests took 400 ms, nothing if
        // they took longer than one second.
        if (remaining > 0)
            m_idle.waitForFinished(int(remaining));
        // The state is read before the kill, which would change it. The check itself comes last,
        // because a failing QVERIFY2 returns at once and would leave the process running.
        const bool stillRunning = m_idle.state() == QProcess::Running;
        m_idle.kill();
        m_idle.waitForFinished();
        QVERIFY2(stillRunning, "--exit-after-test alone must not end the application");
    }

    void version()
    {
        QTemporaryDir home;
        const Result result = run({"--version"}, home.path());
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // Compares the whole output, so an additional line on standard output fails the test too.
        QCOMPARE(QString::fromUtf8(result.out), QString("Korvan VELOR " KORVAN_BUILD_DATE "\n"));
        QVERIFY(QDateTime::fromString(KORVAN_BUILD_DATE, "yyyy.MM.dd.hh.mm.ss").isValid());
    }

    void help()
    {
        QTemporaryDir home;
        const Result result = run({"--help"}, home.path());
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QString text = QString::fromUtf8(result.out);
        // Looks for fragments only, which leaves the layout of the help text free to change.
        for (const char *expected : {"--test <testlist>", "List of testcases to execute", "--exit-after-test",
                                     "Application stops after tests are run.", "--version", "--help"})
            QVERIFY2(text.contains(expected), expected);
    }

    // --help and --version need no display; a query writes no settings.
    void printsWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << "--version"
                                 << "Korvan VELOR " KORVAN_BUILD_DATE "\n";
        QTest::newRow("help") << "--help"
                              << "List of testcases to execute";
    }
    void printsWithoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const Result result = run({option}, home.path(), {}, headlessEnvironmentFor(home.path()));
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(QString::fromUtf8(result.out).contains(expected), result.out.constData());
        QVERIFY(!QFileInfo::exists(settingsFile(home.path())));
    }

    // A start that cannot open a window says what to do and fails normally,
    // whether no display is named or the named one cannot be reached.
    void startWithoutDisplaySaysWhatToDo_data()
    {
        // An empty display leaves DISPLAY unset, as headlessEnvironmentFor made it; any other
        // value is put back into the environment.
        QTest::addColumn<QString>("display");
        QTest::newRow("no display") << QString();
        QTest::newRow("unreachable display") << ":64999";
    }
    void startWithoutDisplaySaysWhatToDo()
    {
        QFETCH(QString, display);
        QTemporaryDir home;
        QProcessEnvironment env = headlessEnvironmentFor(home.path());
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        const Result result = run({"--test", "1", "--exit-after-test"}, home.path(), {}, env);
        QVERIFY2(result.finished, result.err.constData()); // ended by exit, not by a signal
        // A refused command line ends with 1 as well, so the text checked next is what identifies
        // this failure.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("bash scripts/run.sh"), result.err.constData());
    }

    void badCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--no-such-option"};
        QTest::newRow("test without list") << QStringList{"--test"};
    }
    void badCommandLine()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        const Result result = run(arguments, home.path());
        QVERIFY(result.finished);
        // Differs from kTestsNotRunExitCode, which is the status when the command line is accepted
        // but its list names no valid test.
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.err.isEmpty());
    }

    // Starts twice in the same home. The first start must create the default settings and folders;
    // the second must treat the user's changes key by key, putting some back and keeping others.
    void firstStartThenRestart()
    {
        QTemporaryDir homeDir;
        const QString home = homeDir.path();
        Result result = run({"--test", "8", "--exit-after-test"}, home);
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, kTestsNotRunExitCode);

        const QString path = settingsFile(home);
        QVERIFY(QFileInfo::exists(path));
        // Masks out the owner's bits and expects nothing to remain: neither group nor others may
        // read or write the settings file.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        const QString session = QUrl::fromLocalFile(home + "/Documents/KorvanVELOR/Storage").toString();
        const QVector<ExpectedSetting> expected =
            loadExpectedDefaults(QFINDTESTDATA("data/settings_defaults.tsv"), "VELOR", session);
        // loadExpectedDefaults returns no rows for a file it cannot open and skips malformed
        // lines. Without this count, an empty table would pass the comparison below.
        QCOMPARE(expected.size(), 126);
        {
            QSettings settings(path, QSettings::IniFormat);
            const QStringList problems = compareWithDefaults(settings, expected, kEnvironmentKey);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
            QCOMPARE(settings.value("selectedApp").toString(), QString("1"));
            // compareWithDefaults reports only missing or differing keys, so this count is what
            // notices a surplus one.
            QCOMPARE(settings.allKeys().size(), 127);
        }

        // The storage folders of the session exist after the first start.
        for (const char *folder :
             {"Data", "Devices", "Users", "TestLog", "Firmware", "HostSoftware", "JsObject",
              "CloudSync/Outgoing", "CloudSync/Incoming", "JsonStorage", "ApplicationLog"})
            QVERIFY2(QFileInfo(storage(home) + folder).isDir(), folder);

        // The user changes settings between two starts.
        {
            // QSettings writes its pending changes when it is destroyed, so the enclosing block
            // makes sure they are in the file before the second start.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue("Interfaces/AutoConnectBluetooth", true);
            settings.setValue("Exporter/exportDate", false);
            settings.setValue("selectedApp", 4);
            settings.setValue("Cardio/deviceAddress", "11:22:33:44:55:66");
            settings.setValue("Gui/GuiLanguage", "ge");
            settings.setValue("CloudSync/User", "");
            settings.setValue("Exporter/sampleLookupTolerance", 25);
            settings.remove("Hospital/RoomNumber");
        }
        result = run({"--test", "8", "--exit-after-test"}, home);
        QVERIFY2(result.finished, result.err.constData());
        QCOMPARE(result.exitCode, kTestsNotRunExitCode);

        QSettings settings(path, QSettings::IniFormat);
        // This key and the next three are set back at the start, whatever the user stored: true
        // becomes false here, and selectedApp goes from 4 to 1.
        QCOMPARE(settings.value("Interfaces/AutoConnectBluetooth").toString(), QString("false"));
        QCOMPARE(settings.value("Exporter/exportDate").toString(), QString("true"));
        QCOMPARE(settings.value("selectedApp").toString(), QString("1"));
        QCOMPARE(settings.value("Cardio/deviceAddress").toString(), QString("00:80:25:4b:4b:cf"));
        // The language, the emptied user and the tolerance of 25 are the user's own choice and
        // survive the restart.
        QCOMPARE(settings.value("Gui/GuiLanguage").toString(), QString("ge"));
        // A missing key would also read as an empty string, so contains() is needed to show that
        // the emptied value was kept.
        QVERIFY(settings.contains("CloudSync/User"));
        QCOMPARE(settings.value("CloudSync/User").toString(), QString());
        QCOMPARE(settings.value("Exporter/sampleLookupTolerance").toString(), QString("25"));
        // A removed key comes back with its default, unlike one that was merely emptied.
        QCOMPARE(settings.value("Hospital/RoomNumber").toString(), QString("TestRoom01"));
        QCOMPARE(settings.allKeys().size(), 127);
    }

    void logFilesAndStandardOutput()
    {
        QTemporaryDir homeDir;
        const QString home = homeDir.path();
        // A working folder apart from the home shows at the end that Timing.log is written to the
        // current directory and not to the storage folder.
        const QString work = home + "/work";
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile(home)).absolutePath()));
        {
            // Logging is switched on before the first start, so both starts run with it and each
            // must leave its own files.
            QSettings settings(settingsFile(home), QSettings::IniFormat);
            settings.setValue("Logging/WriteApplicationLog", true);
            settings.setValue("Logging/WriteLogToStdOut", true);
        }
        const QByteArray line = "No valid test case scheduled: nothing was run, exit status 2\r\n";
        for (int start = 0; start < 2; ++start) {
            // Neither entry is a valid test: 8 is no test's number and x is no number at all.
            const Result result = run({"--test", "8,x", "--exit-after-test"}, home, work);
            QVERIFY2(result.finished, result.err.constData());
            QCOMPARE(result.exitCode, kTestsNotRunExitCode);
            QVERIFY2(result.out.contains(line), result.out.constData());
        }

        // Two starts: two complete sets of files, none truncated by the other.
        const QDir logDir(storage(home) + "ApplicationLog");
        const QStringList applicationLogs = logDir.entryList({"ApplicationLog_*.log"}, QDir::Files);
        QCOMPARE(applicationLogs.size(), 2);
        // Nine files for each of the two starts, the application log among them.
        QCOMPARE(logDir.entryList(QDir::Files).size(), 18);
        for (const QString &name : applicationLogs) {
            QFile file(logDir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY2(content.contains(line), qPrintable(name));
            // Equal counts mean that each line feed follows a carriage return; a text such as
            // "a\r\nb\n" would give 2 and 1.
            QCOMPARE(content.count('\n'), content.count("\r\n"));
        }
        QVERIFY(QFileInfo::exists(work + "/Timing.log"));
    }
};

KORVAN_TEST_MAIN(TestStartup)
#include "e2e_startup.moc"
