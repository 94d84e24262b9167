// The test runner without devices: scheduling by number, the order of a run,
// how results are filed, the exit status of a command-line run, the per-test
// time-out, and what a test writes into its log file.
#include "devicemanager.h"
#include "devicesmodel.h"
#include "korvanhelper.h"
#include "measurementcontroller.h"
#include "testcase.h"
#include "testcontroller.h"
#include "testenvironment.h"
#include "testsetuprecordupload.h"
#include "timescale.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Fake tests with a chosen result. Numbers from 100 on are no real test's.
enum FakeNumber
{
    FakePassNumber = 101,
    FakeFailNumber = 102,
    FakeUndecidedNumber = 103,
    // Stays at RESULT_RUNNING after run(), so only the controller's time-out can end it.
    FakeHangNumber = 104,
    // Passes like 101, but from the event loop, after startTesting() has returned.
    FakeLaterNumber = 105
};

// A test that ends in one of three ways: inside run() itself, on the next turn of the event loop,
// or not at all. Together they cover a controller that must move on to the next test both from
// within its own start call and from a later event.
class FakeTest : public TestCase
{
    Q_OBJECT
public:
    // The controller is passed twice, as the test's controller and as its QObject parent; a fake
    // that is never run is therefore still deleted along with its controller.
    FakeTest(TestController *controller, int number, ResultCode result, bool endsLater)
        : TestCase(controller, controller), m_number(number), m_final(result), m_endsLater(endsLater)
    {
    }
    TestType testType() const override { return TestType(m_number); }
    // The unscaled time. With a time factor of 0.01 the wait shrinks to 20 ms, yet the log text
    // that timeoutFailsAHangingTest() looks for still says 2000 ms.
    int timeoutMs() const override { return 2000; }
    void run() override
    {
        TestCase::run();
        // Set before testStart(), because the start report of a test is expected to carry
        // RESULT_RUNNING.
        setResult(RESULT_RUNNING);
        setCurrentPart(1);
        testStart();
        if (m_final == RESULT_RUNNING) // never ends by itself
            return;
        // A zero timer runs finish() only once control is back in the event loop. With `this` as
        // its context, the call is dropped if the test is deleted first.
        if (m_endsLater)
            QTimer::singleShot(0, this, &FakeTest::finish);
        else
            finish();
    }
    void finish()
    {
        // The final result must stand before testEnd(): the end report and the lists of succeeded
        // and failed tests are checked against it.
        setResult(m_final);
        testEnd();
    }

private:
    int m_number;
    // RESULT_RUNNING here means that the test never ends by itself; m_endsLater then has no
    // effect.
    ResultCode m_final;
    bool m_endsLater;
};

// Registration is static and keyed by number, while makeController() calls this for each new
// controller, so the same five numbers are registered repeatedly. That works because a factory
// keeps no controller of its own but receives the one to use as its argument.
void registerFakes()
{
    const struct
    {
        int number;
        TestCase::ResultCode result;
        bool later;
    } fakes[] = {{FakePassNumber, TestCase::RESULT_PASS, false},
                 {FakeFailNumber, TestCase::RESULT_FAIL, false},
                 {FakeUndecidedNumber, TestCase::RESULT_INDETERMINATE, false},
                 {FakeHangNumber, TestCase::RESULT_RUNNING, false},
                 {FakeLaterNumber, TestCase::RESULT_PASS, true}};
    for (const auto &fake : fakes) {
        // The lambda captures these by value, since a factory is called long after the local table
        // is gone.
        const int number = fake.number;
        const TestCase::ResultCode result = fake.result;
        const bool later = fake.later;
        TestController::registerTestCase(number, [=](TestController *controller) {
            return new FakeTest(controller, number, result, later);
        });
    }
}

// Gives an empty string when the file cannot be opened, so a check for some text then fails in the
// normal way. The file is opened without text mode, which keeps each "\r\n" as it was written; the
// expected log pieces rely on that.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Bare file names, without the folder; a caller that reads a log has to join the path again. The
// folder gathers the logs of all test functions, so callers take a list before their run and look
// only at what was added.
QStringList testLogs()
{
    return QDir(KorvanHelper::instance()->getTestLogPath()).entryList({QStringLiteral("*.log")}, QDir::Files);
}

} // namespace

// The measurement controller, model and device manager are built once and shared, while each test
// function or data row makes its own TestController through makeController(). No device is ever
// added, so a real test stops at its preconditions and the fakes supply the other results.
class TestTestController : public QObject
{
    Q_OBJECT

    std::unique_ptr<MeasurementController> m_measurements;
    std::unique_ptr<DevicesModel> m_model;
    std::unique_ptr<DeviceManager> m_devices;
    // Holds plain pointers to the device manager and the measurement controller, so it has to be
    // destroyed before them. cleanup() sees to that after each test.
    std::unique_ptr<TestController> m_controller;
    // The statuses given to the exit handler, in order. A list rather than a single number shows a
    // missing exit (empty) and a repeated one (two entries) as well as a wrong status.
    QList<int> m_exits;

    // Replaces the controller of an earlier call. The pointer returned stays owned by m_controller
    // and is valid until cleanup() or the next call.
    TestController *makeController()
    {
        m_controller = std::make_unique<TestController>(m_devices.get(), m_measurements.get(), nullptr,
                                                        nullptr, nullptr, nullptr, nullptr);
        m_exits.clear();
        // Records the status in place of ending the process, so that the test program survives a
        // run with exit-after-test and can check the outcome.
        m_controller->setExitHandler([this](int status) { m_exits.append(status); });
        registerFakes();
        return m_controller.get();
    }

private slots:
    void initTestCase()
    {
        m_measurements = std::make_unique<MeasurementController>();
        m_model = std::make_unique<DevicesModel>();
        // Built last, as it takes pointers to the other two.
        m_devices = std::make_unique<DeviceManager>(m_measurements.get(), m_model.get(), nullptr);
    }
    void cleanup()
    {
        m_controller.reset();
        // The factor is global to the process. It is restored here and not in the test that
        // changes it, because a failed check returns early and would leave the following tests
        // with shortened times.
        TimeScale::setFactor(1.0);
    }
    // Takes the objects down in the reverse order of initTestCase(), so the device manager goes
    // before the objects it points to.
    void cleanupTestCase()
    {
        m_devices.reset();
        m_model.reset();
        m_measurements.reset();
    }

    void scheduling_data()
    {
        QTest::addColumn<quint64>("number");
        QTest::addColumn<int>("queued"); // the type queued, or -1 for none
        QTest::newRow("recording test 1") << quint64(1) << 1;
        QTest::newRow("recording test 5") << quint64(5) << 5;
        QTest::newRow("no test case 0") << quint64(0) << -1;
        QTest::newRow("8 has no test") << quint64(8) << -1;
        QTest::newRow("past the last number") << quint64(12) << -1;
        // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. The
        // value is 1099511627776; cut down to 32 bits it would be 0, so the expected message also
        // shows that the number arrives whole.
        QTest::newRow("beyond int") << (quint64(1) << 40) << -1;
    }
    void scheduling()
    {
        QFETCH(quint64, number);
        QFETCH(int, queued);
        TestController *controller = makeController();
        // Has to be announced before the call. It also makes the message compulsory: the test
        // fails if the controller refuses the number silently.
        if (queued < 0)
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable(QStringLiteral("No such TestCaseID: %1.").arg(number)));
        controller->scheduleNewTestCase(number);
        if (queued < 0) {
            QVERIFY(controller->testQueue().isEmpty());
            return;
        }
        QCOMPARE(controller->testQueue().size(), 1);
        TestCase *test = controller->testQueue().first();
        QCOMPARE(int(test->testType()), queued);
        QCOMPARE(test->parent(), controller);
        QCOMPARE(test->controller(), controller);
        // Nothing starts before startTesting.
        QCOMPARE(test->resultCode(), TestCase::RESULT_INDETERMINATE);
        // Scheduling only fills the queue, so no test is current yet.
        QVERIFY(!controller->currentTest());
    }

    void testListPieces_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("three") << "9,3,2" << QList<int>{9, 3, 2};
        // A piece that is empty or no decimal number becomes 0 and keeps its place: "2,,x" gives
        // 2, 0, 0. Since 0 has no test, such a piece is refused later, when it is scheduled.
        QTest::newRow("empty pieces kept") << "2,,x" << QList<int>{2, 0, 0};
        QTest::newRow("trailing comma") << "5," << QList<int>{5, 0};
        QTest::newRow("not decimal") << "0x5,1e1,5" << QList<int>{0, 0, 5};
        QTest::newRow("negative") << "-1" << QList<int>{-1};
    }
    void testListPieces()
    {
        QFETCH(QString, list);
        QFETCH(QList<int>, numbers);
        QCOMPARE(TestController::testNumbersOf(list), numbers);
    }

    // A run files each test, reports start and end per test, and with
    // exit-after-test ends with 1 when any test failed, 0 otherwise.
    void runAndExitStatus_data()
    {
        QTest::addColumn<QList<int>>("tests");
        QTest::addColumn<bool>("exitAfterTest");
        QTest::addColumn<QStringList>("succeeded");
        QTest::addColumn<QStringList>("failed");
        // Only a failure changes the overall result. It stays at RESULT_INDETERMINATE when all
        // tests pass, so the rows with exit status 0 expect that value and not RESULT_PASS.
        QTest::addColumn<int>("overall");
        QTest::addColumn<QList<int>>("exits");
        const QString pass = QStringLiteral("FakeTest_101; ");
        const QString fail = QStringLiteral("FakeTest_102; ");
        const QString undecided = QStringLiteral("FakeTest_103; ");
        const QString later = QStringLiteral("FakeTest_105; ");
        QTest::newRow("one passes") << QList<int>{FakePassNumber} << true << QStringList{pass}
                                    << QStringList{} << int(TestCase::RESULT_INDETERMINATE) << QList<int>{0};
        QTest::newRow("one fails") << QList<int>{FakeFailNumber} << true << QStringList{} << QStringList{fail}
                                   << int(TestCase::RESULT_FAIL) << QList<int>{1};
        // The test is filed under the failed ones and turns the overall result to RESULT_FAIL,
        // although its own end report keeps -3.
        QTest::newRow("undecided counts as failed")
            << QList<int>{FakeUndecidedNumber} << true << QStringList{} << QStringList{undecided}
            << int(TestCase::RESULT_FAIL) << QList<int>{1};
        QTest::newRow("fail among passes")
            << QList<int>{FakePassNumber, FakeFailNumber, FakeLaterNumber} << true << QStringList{pass, later}
            << QStringList{fail} << int(TestCase::RESULT_FAIL) << QList<int>{1};
        // The first test ends from the event loop, so the second one is started from there and not
        // from within startTesting().
        QTest::newRow("all pass, one later")
            << QList<int>{FakeLaterNumber, FakePassNumber} << true << QStringList{later, pass}
            << QStringList{} << int(TestCase::RESULT_INDETERMINATE) << QList<int>{0};
        QTest::newRow("no exit flag") << QList<int>{FakeFailNumber} << false << QStringList{}
                                      << QStringList{fail} << int(TestCase::RESULT_FAIL) << QList<int>{};
        // A run in which no number had a test must not look like a success: it ends with a status
        // of its own instead of 0.
        QTest::newRow("nothing valid")
            << QList<int>{8, 0} << true << QStringList{} << QStringList{}
            << int(TestCase::RESULT_INDETERMINATE) << QList<int>{int(TestController::ExitNoTestRun)};
        QTest::newRow("nothing valid, no flag") << QList<int>{8} << false << QStringList{} << QStringList{}
                                                << int(TestCase::RESULT_INDETERMINATE) << QList<int>{};
    }
    void runAndExitStatus()
    {
        QFETCH(QList<int>, tests);
        QFETCH(bool, exitAfterTest);
        QFETCH(QStringList, succeeded);
        QFETCH(QStringList, failed);
        QFETCH(int, overall);
        QFETCH(QList<int>, exits);
        TestController *controller = makeController();
        controller->setExitAfterTest(exitAfterTest);
        QSignalSpy reports(controller, &TestController::testCaseSignal);
        // A QPointer turns null when its object is deleted, which lets the last check see the
        // deletion without touching a dead test.
        QList<QPointer<TestCase>> made;
        for (int number : tests) {
            controller->scheduleNewTestCase(quint64(number));
            // A number without a test queues nothing, and last() must not be called on an empty
            // list.
            if (!controller->testQueue().isEmpty())
                made.append(controller->testQueue().last());
        }
        controller->startTesting();
        // With the exit flag, the call of the handler marks the end of the run. Without it no
        // status ever arrives, so the empty queue is the only sign to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty() || (!exitAfterTest && controller->testQueue().isEmpty()),
                                 5000);
        QVERIFY(!controller->currentTest());
        QCOMPARE(controller->succeededTests(), succeeded);
        QCOMPARE(controller->failedTests(), failed);
        QCOMPARE(int(controller->overallResult()), overall);
        QCOMPARE(m_exits, exits);
        // Per valid test: its start (running) and its end (final result), in queue order.
        QList<QList<QVariant>> expected;
        for (int number : tests) {
            // Refused numbers never started, so they must leave no report; for {8, 0} the expected
            // list stays empty.
            if (!TestController::hasTestCase(number))
                continue;
            const int result = number == FakePassNumber || number == FakeLaterNumber ? 1
                               : number == FakeFailNumber                            ? -1
                                                                                     : -3;
            expected.append({number, int(TestCase::RESULT_RUNNING)});
            expected.append({number, result});
        }
        // QSignalSpy derives from this list type; the cast gives QCOMPARE two operands of the same
        // type.
        QCOMPARE(static_cast<QList<QList<QVariant>>>(reports), expected);
        // The ended tests are deleted at the next return to the event loop.
        QTRY_VERIFY(
            std::all_of(made.cbegin(), made.cend(), [](const QPointer<TestCase> &t) { return t.isNull(); }));
    }

    // The result lists and the overall result outlive a run: a later run that
    // passes still reports the earlier failure.
    void resultsStayAcrossRuns()
    {
        TestController *controller = makeController();
        controller->scheduleNewTestCase(FakeFailNumber);
        controller->startTesting();
        // Checked without waiting: this fake ends inside run(), so the whole run is over when
        // startTesting() returns.
        QCOMPARE(int(controller->overallResult()), int(TestCase::RESULT_FAIL));
        // Set only now, so the first run asks for no exit and m_exits holds the status of the
        // second run alone.
        controller->setExitAfterTest(true);
        controller->scheduleNewTestCase(FakePassNumber);
        controller->startTesting();
        QCOMPARE(controller->failedTests(), QStringList{QStringLiteral("FakeTest_102; ")});
        QCOMPARE(controller->succeededTests(), QStringList{QStringLiteral("FakeTest_101; ")});
        QCOMPARE(m_exits, QList<int>{1});
    }

    // While a test runs, startTesting starts nothing more.
    void startTestingWhileRunning()
    {
        TestController *controller = makeController();
        // The later-ending fake has to come first. It keeps the run open across both
        // startTesting() calls, as it can end only in the event loop.
        controller->scheduleNewTestCase(FakeLaterNumber);
        controller->scheduleNewTestCase(FakePassNumber);
        QSignalSpy reports(controller, &TestController::testCaseSignal);
        controller->startTesting();
        controller->startTesting();
        QCOMPARE(reports.size(), 1); // only the first test has started
        // A running test stays at the head of the queue until it has ended.
        QCOMPARE(controller->currentTest(), controller->testQueue().first());
        // Two tests with a start and an end each make four reports: start 105, end 105, start 101,
        // end 101. Index 2 is thus the start of the second test.
        QTRY_COMPARE(reports.size(), 4);
        QCOMPARE(reports.at(2).first().toInt(), int(FakePassNumber));
    }

    // A test that never ends is failed by its time-out; the next one runs.
    void timeoutFailsAHangingTest()
    {
        TimeScale::setFactor(0.01); // the fake's 2000 ms become 20 ms
        TestController *controller = makeController();
        controller->setExitAfterTest(true);
        controller->scheduleNewTestCase(FakeHangNumber);
        controller->scheduleNewTestCase(FakePassNumber);
        QPointer<TestCase> hanging = controller->testQueue().first();
        const QStringList before = testLogs();
        controller->startTesting();
        QVERIFY(controller->currentTest() == hanging.data());
        // The status 1 comes from the hanging test, although the test run after it passes.
        QTRY_COMPARE_WITH_TIMEOUT(m_exits, QList<int>{1}, 5000);
        QCOMPARE(controller->failedTests(), QStringList{QStringLiteral("FakeTest_104; ")});
        QCOMPARE(controller->succeededTests(), QStringList{QStringLiteral("FakeTest_101; ")});
        QStringList added = testLogs();
        for (const QString &name : before)
            added.removeAll(name);
        // One log for each of the two tests. The loop below searches both, since the names alone
        // do not tell which test wrote which.
        QCOMPARE(added.size(), 2);
        bool foundTimeout = false;
        for (const QString &name : added) {
            const QString text = readAll(QDir(KorvanHelper::instance()->getTestLogPath()).filePath(name));
            if (text.contains(QStringLiteral("Fail: test did not end within 2000 ms\r\n"))) {
                foundTimeout = true;
                QVERIFY(text.contains(QStringLiteral("Overall result: Failed  result code: -1\r\n")));
            }
        }
        QVERIFY(foundTimeout);
    }

    // With no message counted there is nothing to divide by; both averages must then be 0.
    void averagesAfterReset()
    {
        TestController *controller = makeController();
        controller->resetMessageStatistics();
        QCOMPARE(controller->doneMessageCount(), 0);
        QCOMPARE(controller->failedMessageCount(), 0);
        QCOMPARE(controller->averageRoundTripMs(), 0);
        QCOMPARE(controller->averageKBytesPerSecond(), 0);
    }

    // A test whose preconditions fail writes header, preconditions and end
    // block, and ends undecided with a duration of 0.
    void logOfFailedPreconditions()
    {
        TestController *controller = makeController();
        controller->scheduleNewTestCase(TestCase::TcSetupRecordUpload);
        // The test ends within startTesting() and is deleted at the next return to the event loop.
        // Nothing here returns to it, so the log path can still be asked for; were the test gone,
        // the path would be empty and the next check would fail instead of crashing.
        QPointer<TestCase> test = controller->testQueue().first();
        controller->startTesting();
        const QString path = test ? test->logFilePath() : QString();
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("TestSetupRecordUpload_")));
        QVERIFY(path.endsWith(QStringLiteral("log.log")) || path.contains(QStringLiteral("log_")));
        const QString text = readAll(path);
        const QStringList expectedInOrder{
            QStringLiteral(
                "====================\r\nTest case:\t\tTestSetupRecordUpload 5 inititialized.\r\n"),
            QStringLiteral("Git revision: \t\t") + KorvanHelper::instance()->revisionHostSoftware() + "\r\n",
            QStringLiteral("\r\n=====Check preconditions=======\r\n"),
            QStringLiteral("Fail: Precondition(s) not met:  needs at least one connected device\r\n"),
            QStringLiteral("=====end preconditions=======\r\n"),
            QStringLiteral("\r\n====Test ended :===========\r\n"),
            QStringLiteral("Overall result: Indeterminate result code: -3\r\nTest duration: 0 ms \r\n")};
        // Each piece is searched for from the end of the one before, so the loop checks the order
        // as well as the presence. A piece that stands only earlier in the log counts as missing.
        int at = 0;
        for (const QString &piece : expectedInOrder) {
            const int found = text.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(piece + QStringLiteral(" missing in:\n") + text));
            at = found + piece.size();
        }
        // With the preconditions not met, the test must not have reached its execution part.
        QVERIFY(!text.contains(QStringLiteral("Execution starts")));
    }

    // Two tests of one class started at once write two logs; neither
    // truncates the other.
    void logNamesAreUnique()
    {
        TestController *controller = makeController();
        const QStringList before = testLogs();
        // createTestCase() hands out a test without queueing it, so this function owns both. They
        // are deleted before the controller, their QObject parent, which therefore does not delete
        // them a second time.
        std::unique_ptr<TestCase> first(controller->createTestCase(TestCase::TcSetupRecordUpload));
        std::unique_ptr<TestCase> second(controller->createTestCase(TestCase::TcSetupRecordUpload));
        first->initializeLog();
        second->initializeLog();
        first->log(QStringLiteral("first\r\n"));
        second->log(QStringLiteral("second\r\n"));
        QVERIFY(first->logFilePath() != second->logFilePath());
        // The paths are copied now because the tests are deleted before their files are read.
        const QString firstPath = first->logFilePath();
        const QString secondPath = second->logFilePath();
        // Both tests go before the files are read, so the checks do not depend on when an open log
        // writes out its buffered text.
        first.reset();
        second.reset();
        QVERIFY(readAll(firstPath).contains(QStringLiteral("first\r\n")));
        QVERIFY(readAll(secondPath).contains(QStringLiteral("second\r\n")));
        QVERIFY(!readAll(firstPath).contains(QStringLiteral("second")));
        QCOMPARE(testLogs().size(), before.size() + 2);
    }

    void partNames_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("name");
        QTest::newRow("preconditions") << 0 << "Part 0: Check preconditions";
        QTest::newRow("last title") << 5 << "Part 5: Check uploaded Samples";
        // A part without a title gets only its number, with a leading blank and no colon.
        QTest::newRow("past the titles") << 7 << " Part 7";
    }
    void partNames()
    {
        QFETCH(int, part);
        QFETCH(QString, name);
        TestController *controller = makeController();
        // Makes setCurrentPart() callable from the test and inherits the constructors. The probe
        // lives on the stack although the controller is its parent; this works because the probe
        // is destroyed first, while the controller lasts until cleanup().
        struct Probe : TestSetupRecordUpload
        {
            using TestSetupRecordUpload::TestSetupRecordUpload;
            void moveTo(int part) { setCurrentPart(quint16(part)); }
        } probe(controller, controller);
        probe.moveTo(part);
        QCOMPARE(probe.currentPartName(), name);
    }

    void resultTexts()
    {
        // The trailing blank belongs to the text. It is why the logs read "Failed  result code"
        // with two blanks but "Indeterminate result code" with one.
        QCOMPARE(TestCase::resultTextOf(TestCase::RESULT_PASS), QStringLiteral("Succeeded "));
        QCOMPARE(TestCase::resultTextOf(TestCase::RESULT_FAIL), QStringLiteral("Failed "));
        QCOMPARE(TestCase::resultTextOf(TestCase::RESULT_RUNNING), QStringLiteral("Running"));
        QCOMPARE(TestCase::resultTextOf(TestCase::RESULT_INDETERMINATE), QStringLiteral("Indeterminate"));
        // 0 is none of the result codes and gives an empty text.
        QCOMPARE(TestCase::resultTextOf(0), QString());
    }

    // The recording test's parameters: built-in defaults without a settings
    // file, 0 for a key missing from an existing one.
    void recordUploadSettings_data()
    {
        QTest::addColumn<QByteArray>("file");         // empty: no file
        QTest::addColumn<QList<int>>("values");       // time, tolerance, frequency, magneto, pressure
        QTest::addColumn<QList<int>>("expectations"); // acc, mag, pressure: expected and tolerance
        // Expected samples are time times frequency: 120 s at 1000 Hz make 120000, and 6 s of
        // tolerance make 6000. The down-sampled tracks divide both: by 5 for 24000 and 1200, by
        // 100 for 1200 and 60.
        QTest::newRow("defaults") << QByteArray() << QList<int>{120, 6, 1000, 5, 100}
                                  << QList<int>{120000, 6000, 24000, 1200, 1200, 60};
        // The frequency and both down-sampling values are 0 here. The expectations must come out
        // as 0, without a division by zero.
        QTest::newRow("only record time") << QByteArray(R"({"RecordTime": 30})") << QList<int>{30, 0, 0, 0, 0}
                                          << QList<int>{0, 0, 0, 0, 0, 0};
        // 2 s at 100 Hz make 200 samples with a tolerance of 100; divided by 5 that is 40 and 20,
        // divided by 10 it is 20 and 10.
        QTest::newRow("short") << QByteArray(
                                      R"({"RecordTime": 2, "SecondsTolerance": 1, "SamplingFrequency": 100,
                                               "DownSampleMagneto": 5, "DownSamplePressure": 10})")
                               << QList<int>{2, 1, 100, 5, 10} << QList<int>{200, 100, 40, 20, 20, 10};
        // Valid JSON that is an array has none of the keys, so it gives zeros like an empty object
        // and not the built-in defaults.
        QTest::newRow("not an object")
            << QByteArray("[1, 2]") << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0, 0};
    }
    void recordUploadSettings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, values);
        QFETCH(QList<int>, expectations);
        const QString folder = KorvanHelper::instance()->getTestSettingsPath();
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("TestSetupRecordUpload.json"));
        // Removes a file left by an earlier row or run; the "defaults" row needs the file to be
        // absent.
        QFile::remove(path);
        if (!file.isEmpty()) {
            // The block closes the file at its end, so its content is written out before the test
            // object reads it.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        TestController *controller = makeController();
        TestSetupRecordUpload test(controller, controller);
        // The constructor has already read the settings, so the file can go before the values are
        // checked. Removing it here keeps it from other tests even when a check below fails.
        QFile::remove(path);
        QCOMPARE((QList<int>{test.recordTime(), test.secondsTolerance(), test.samplingFrequency(),
                             test.downSampleMagneto(), test.downSamplePressure()}),
                 values);
        const auto acc = test.expectationFor(0x111);
        const auto mag = test.expectationFor(0x130);
        const auto pressure = test.expectationFor(0x212);
        QCOMPARE((QList<int>{acc.expected, acc.tolerance, mag.expected, mag.tolerance, pressure.expected,
                             pressure.tolerance}),
                 expectations);
        // Gyroscope and other tracks are not down-sampled.
        QCOMPARE(test.expectationFor(0x120).expected, acc.expected);
    }
};

KORVAN_TEST_MAIN(TestTestController)
#include "tst_testcontroller.moc"
