/*
 * Turns test numbers into TestCase objects through a static table of makers and runs the queued
 * ones one at a time, each under a timeout. Control moves on by signals: when the running test
 * emits testEnded, testCaseDone files the result and starts the next head of the queue, or writes
 * the summary and asks for an exit status. Messages report back through messageDone, messageFailed
 * and messageAborted, which feed a single set of counters that keeps growing until it is reset.
 * The message load tests and memory tests run directly, outside the queue and its timeout.
 */
#include "testcontroller.h"

#include "commands.h"
#include "devicefeatures.h"
#include "devicemanager.h"
#include "flashaddress.h"
#include "getflashpagetest.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "message.h"
#include "queries.h"
#include "testcatalogue.h"
#include "timescale.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>

namespace {

constexpr int SmallMessagesPerDevice = 1000;
constexpr int BigMessagesPerDevice = 1000;
constexpr int InvalidMessagesPerDevice = 5;
constexpr int MeasurementLoads = 100;
constexpr int MeasurementExports = 50;
constexpr int MemoryCleanupSeconds = 5;

// A function-local static is built on first use, so registration works whatever the order of
// static initialisation. All controllers share the table.
QHash<int, TestController::TestMaker> &makers()
{
    static QHash<int, TestController::TestMaker> table;
    return table;
}

} // namespace

// The base class receives the address of m_hostLink before that member is constructed, so the base
// constructor must do no more than store the pointer.
TestController::TestController(DeviceManager *deviceManager, MeasurementController *measurementController,
                               SetupController *setupController, RecordController *recordController,
                               UploadController *uploadController, ProcessorController *processorController,
                               KitModel *kitModel)
    : AppController(deviceManager, &m_hostLink), m_hostLink(measurementController), m_devices(deviceManager),
      m_setupController(setupController), m_recordController(recordController),
      m_uploadController(uploadController), m_processorController(processorController), m_kitModel(kitModel)
{
    registerDeviceTests();
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &TestController::currentTestTimedOut);
    // QCoreApplication::exit acts only on a running event loop, so with this default a run has to
    // be started from inside the loop for its status to take effect.
    m_exitHandler = [](int status) { QCoreApplication::exit(status); };
}

TestController::~TestController()
{
    m_timeoutTimer.stop();
    // The tests are children; they go before the link their messages use.
    const QList<TestCase *> queued = m_testQueue;
    // Deleting the queue also deletes a running test, which stays at its head. The QPointer
    // m_currentTest then turns null, so the last delete only matters for a test passed straight to
    // startTestCase.
    m_testQueue.clear();
    for (TestCase *test : queued)
        delete test;
    delete m_currentTest.data();
}

// For example, "4,,x" gives 4, 0, 0, and an empty text gives a single 0, because the split keeps
// its one empty piece.
QList<int> TestController::testNumbersOf(const QString &testList)
{
    QList<int> numbers;
    for (const QString &piece : testList.split(QLatin1Char(','), Qt::KeepEmptyParts))
        numbers.append(piece.toInt());
    return numbers;
}

void TestController::registerTestCase(int testType, TestMaker maker)
{
    makers().insert(testType, std::move(maker));
}

bool TestController::hasTestCase(int testType)
{
    return makers().contains(testType);
}

TestCase *TestController::createTestCase(int testType)
{
    const auto it = makers().constFind(testType);
    // An empty maker is treated like a missing one, since calling an empty std::function would
    // throw.
    if (it == makers().constEnd() || !*it)
        return nullptr;
    return (*it)(this);
}

DeviceManager *TestController::deviceManager() const
{
    return m_devices;
}

MeasurementController *TestController::measurementController() const
{
    return m_hostLink.controller();
}

QList<quint64> TestController::connectedDevices() const
{
    return m_devices ? m_devices->getConnectedDeviceSerials() : QList<quint64>();
}

void TestController::scheduleNewTestCase(quint64 TestCaseID)
{
    // The range is checked before narrowing to int; otherwise 4294967297 would wrap to 1 and
    // schedule a different test.
    TestCase *test = TestCaseID <= quint64(INT_MAX) ? createTestCase(int(TestCaseID)) : nullptr;
    if (!test) {
        qDebug().nospace() << "No such TestCaseID: " << TestCaseID << ".";
        return;
    }
    m_testQueue.append(test);
}

void TestController::startTesting()
{
    // Tests scheduled during a run need no second start: testCaseDone finds them in the queue.
    if (m_currentTest)
        return;
    if (m_testQueue.isEmpty()) {
        // A command-line run with nothing valid to run must not wait forever.
        if (m_exitAfterTest) {
            qWarning().noquote() << "No valid test case scheduled: nothing was run, exit status"
                                 << int(ExitNoTestRun);
            requestExit(ExitNoTestRun);
        }
        return;
    }
    startTestCase(m_testQueue.first());
}

void TestController::runTests()
{
    scheduleNewTestCase(TestCase::TcSetupRecordUpload);
    startTesting();
}

void TestController::setExitAfterTest(bool exitAfterTest)
{
    m_exitAfterTest = exitAfterTest;
}

// The current test, the connections and the timer are all set before start(), because a test may
// already end inside that call, and testCaseDone then needs all three. The test stays in the queue
// until it is done.
void TestController::startTestCase(TestCase *test)
{
    if (!test)
        return;
    m_currentTest = test;
    connect(test, &TestCase::testStarted, this, &TestController::testCaseStarted, Qt::UniqueConnection);
    connect(test, &TestCase::testEnded, this, &TestController::testCaseDone, Qt::UniqueConnection);
    m_timeoutTimer.start(TimeScale::scaled(test->timeoutMs()));
    test->start();
}

void TestController::testCaseStarted()
{
    if (m_currentTest)
        emit testCaseSignal(int(m_currentTest->testType()), int(m_currentTest->resultCode()));
}

void TestController::currentTestTimedOut()
{
    // The test is given its unscaled limit, although the timer ran for the scaled one.
    if (m_currentTest)
        m_currentTest->failOnTimeout(m_currentTest->timeoutMs());
}

QString TestController::entryOf(TestCase *test)
{
    return test->testName() + QLatin1Char('_') + QString::number(int(test->testType())) +
           QStringLiteral("; ");
}

// Runs inside the test's own testEnded signal, so the test is still on the call stack and must go
// through deleteLater rather than delete. Clearing m_currentTest makes a further call without a
// running test return at once.
void TestController::testCaseDone()
{
    TestCase *test = m_currentTest.data();
    if (!test)
        return;
    m_timeoutTimer.stop();
    const int result = int(test->resultCode());
    emit testCaseSignal(int(test->testType()), result);
    // RESULT_PASS is 1 and the other codes are negative, so a test that ends while still RUNNING
    // (-2) or INDETERMINATE (-3) is filed as failed.
    if (result >= TestCase::RESULT_PASS) {
        m_succeededTests.append(entryOf(test));
    } else {
        // A failure sticks: no later pass takes it back, and it carries over into further runs of
        // this controller.
        m_overallResult = TestCase::RESULT_FAIL;
        m_failedTests.append(entryOf(test));
    }
    m_testQueue.removeAll(test);
    test->disconnect();
    test->deleteLater();
    m_currentTest = nullptr;

    if (!m_testQueue.isEmpty()) {
        startTestCase(m_testQueue.first());
        return;
    }
    finishRun();
}

// The result lists are not cleared here, so the summary of a later run also names the tests of
// earlier ones.
void TestController::finishRun()
{
    qDebug() << "All scheduled tests completed.";
    qDebug().noquote() << "Tests Failed: " << m_failedTests.join(QString());
    qDebug().noquote() << "Tests Suceeded: " << m_succeededTests.join(QString());
    qDebug() << "Overall Test Result " << int(m_overallResult);
    if (!m_exitAfterTest)
        return;
    // The overall result is never set to RESULT_PASS; a run without failures leaves it
    // INDETERMINATE. The test is therefore for RESULT_FAIL, and everything else exits with 0.
    requestExit(m_overallResult == TestCase::RESULT_FAIL ? ExitTestFailed : ExitAllPassed);
}

void TestController::requestExit(int status)
{
    m_requestedExit = status;
    if (m_exitHandler)
        m_exitHandler(status);
}

void TestController::resetMessageStatistics()
{
    m_doneCount = 0;
    m_failedCount = 0;
    m_roundTripSum = 0;
    m_rateSum = 0.0;
}

int TestController::averageRoundTripMs() const
{
    // Integer division drops the fraction: 35 ms over 4 messages gives 8. With no message done the
    // average is 0 instead of a division by zero.
    return m_doneCount > 0 ? m_roundTripSum / m_doneCount : 0;
}

int TestController::averageKBytesPerSecond() const
{
    return m_doneCount > 0 ? int(m_rateSum / m_doneCount) : 0;
}

void TestController::messageDone(quint64 DeviceSerial)
{
    AppController::messageDone(DeviceSerial);
    ++m_doneCount;
    // sender() names the message only while its signal is being delivered. On a plain call the
    // message is counted but adds no time or rate.
    if (auto *message = qobject_cast<Message *>(sender())) {
        m_roundTripSum += message->roundTripTime();
        m_rateSum += message->answerDataRate();
    }
}

void TestController::messageFailed(quint64 DeviceSerial)
{
    AppController::messageFailed(DeviceSerial);
    ++m_failedCount;
}

void TestController::messageAborted(quint64 DeviceSerial)
{
    AppController::messageAborted(DeviceSerial);
    // A failed message is disposed of as not done too; it was counted when it failed.
    auto *message = qobject_cast<Message *>(sender());
    if (!message || !message->isFailed())
        ++m_failedCount;
}

bool TestController::scheduleTestMessage(Message *message)
{
    // Connected before scheduling, so that an abort is counted from the moment the message is
    // queued. The slot is virtual, so the override in this class runs. If scheduling is refused
    // the connection is undone and the message stays with the caller.
    connect(message, &Message::messageAborted, this, &AppController::messageAborted, Qt::UniqueConnection);
    if (scheduleMessage(message, false))
        return true;
    disconnect(message, &Message::messageAborted, this, &AppController::messageAborted);
    return false;
}

// The first refusal deletes that message and drops the rest of the batch for this device; messages
// already queued remain.
template <typename M, typename... Args>
void TestController::queueMany(quint64 serial, int count, Args... args)
{
    for (int i = 0; i < count; ++i) {
        auto *message = new M(serial, args...);
        if (!scheduleTestMessage(message)) {
            delete message;
            return;
        }
    }
}

void TestController::startComTest(const std::function<void(quint64)> &queueFor)
{
    // Reset once before the loop, so the averages cover all devices together.
    resetMessageStatistics();
    for (quint64 serial : connectedDevices()) {
        qDebug() << "Start comTest on sensor: " << idToHexString(serial);
        queueFor(serial);
    }
}

void TestController::testManySmallMessages()
{
    startComTest([this](quint64 serial) { queueMany<GetFirmware>(serial, SmallMessagesPerDevice); });
}

void TestController::testManyBigMessages()
{
    const FlashAddress page(0, 3, 0);
    startComTest([this, page](quint64 serial) {
        // Queued ahead of the page requests and counted like them: a device that accepts
        // everything gets 1001 messages.
        queueMany<SetFeature>(serial, 1, FeatureComTest, 1);
        queueMany<GetFlashPageTest>(serial, BigMessagesPerDevice, page, page);
    });
}

void TestController::testInvalidMessages()
{
    startComTest([this](quint64 serial) { queueMany<InvalidMessage>(serial, InvalidMessagesPerDevice); });
}

void TestController::testManyExports()
{
    // The step can use measurementController() unchecked, because runMemoryTest calls it only
    // after that controller has supplied a measurement.
    runMemoryTest(
        QStringLiteral("Exports done:    \t"), MeasurementExports,
        [this](Measurement *measurement) { measurementController()->exportMeasurement(measurement); });
}

void TestController::testManyMeasurementLoads()
{
    runMemoryTest(QStringLiteral("Loads done:    \t"), MeasurementLoads,
                  [](Measurement *measurement) { measurement->parallelLoadMeasurementDataFromDisk(); });
}

void TestController::runMemoryTest(const QString &doneLine, int repeats,
                                   const std::function<void(Measurement *)> &step)
{
    m_doneCount = 0;
    m_failedCount = 0;
    MeasurementController *measurements = measurementController();
    // A missing measurement controller is handled like an empty list: one log line and no report.
    const QList<Measurement *> all = measurements ? measurements->getMeasurements() : QList<Measurement *>();
    if (all.isEmpty()) {
        qCDebug(lcTesting) << "No measurement to run the memory test on.";
        return;
    }
    Measurement *measurement = all.last();
    // This system has no source of memory figures; they are written as 0.
    const qint64 before = 0;
    qint64 during = 0;
    for (int i = 0; i < repeats; ++i) {
        step(measurement);
        during = 0;
    }
    qCDebug(lcTesting) << "test done, cleanup memory";
    // The object counters are read after this wait, so whatever is destroyed during it still shows
    // as destroyed.
    KorvanHelper::waitSeconds(MemoryCleanupSeconds);
    qCDebug(lcTesting) << "test done, memory cleanup done";
    const qint64 after = 0;

    KorvanHelper *helper = KorvanHelper::instance();
    const QString rule(40, QLatin1Char('='));
    // Created against destroyed: 12 and 10 means two objects have not been destroyed yet.
    const auto pair = [](quint64 a, quint64 b) {
        return QString::number(a) + QStringLiteral("\t/\t") + QString::number(b);
    };
    qCDebug(lcTesting).noquote() << rule;
    qCDebug(lcTesting).noquote() << doneLine + QString::number(repeats);
    qCDebug(lcTesting).noquote() << QStringLiteral("Memory before: \t") + QString::number(before);
    qCDebug(lcTesting).noquote() << QStringLiteral("Memory during: \t") + QString::number(during);
    qCDebug(lcTesting).noquote() << QStringLiteral("Memory after: \t") + QString::number(after);
    qCDebug(lcTesting).noquote() << QStringLiteral("Tracks \t") +
                                        pair(helper->tracksCreated(), helper->tracksDestroyed());
    qCDebug(lcTesting).noquote() << QStringLiteral("TrackLists \t") +
                                        pair(helper->trackListsCreated(), helper->trackListsDestroyed());
    qCDebug(lcTesting).noquote() << QStringLiteral("Measurements \t") +
                                        pair(helper->measurementsCreated(), helper->measurementsDestroyed());
    qCDebug(lcTesting).noquote() << rule;
}
