#pragma once

#include "appcontroller.h"
#include "measurementhostlink.h"
#include "testcase.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class DeviceManager;
class KitModel;
class Measurement;
class MeasurementController;
class ProcessorController;
class RecordController;
class SetupController;
class UploadController;

// Runs the device tests one after another on the GUI thread: a queue of
// TestCase objects, the head started when the previous one ends, each result
// filed as succeeded or failed, a summary when the queue runs empty and, for a
// command-line run, the end of the application through its event loop. It is
// also the message scheduler the tests queue their device messages on, and it
// keeps the statistics of those messages (QML: "testController").
class TestController : public AppController
{
    Q_OBJECT
public:
    // Exit statuses of a command-line run (exit-after-test).
    enum ExitStatus
    {
        ExitAllPassed = 0,
        ExitTestFailed = 1,
        // Nothing valid was scheduled, so nothing could pass.
        ExitNoTestRun = 2
    };

    // A test made by number; the makers of the tests register here.
    using TestMaker = std::function<TestCase *(TestController *controller)>;

    TestController(DeviceManager *deviceManager, MeasurementController *measurementController,
                   SetupController *setupController, RecordController *recordController,
                   UploadController *uploadController, ProcessorController *processorController,
                   KitModel *kitModel);
    ~TestController() override;

    // The test numbers of a command-line test list: pieces between "," (empty
    // ones kept), each read as a decimal number, 0 when it is none.
    static QList<int> testNumbersOf(const QString &testList);

    // Makes the numbered test known to scheduleNewTestCase (a later maker for
    // the same number replaces the earlier one).
    static void registerTestCase(int testType, TestMaker maker);
    static bool hasTestCase(int testType);
    // A new test of that number with this controller as parent, or null.
    TestCase *createTestCase(int testType);

    void startTestCase(TestCase *test);
    // Queues a test's message; one that never reaches its end (aborted by an unplug, say) counts
    // as failed, whether it was sent or still waited in the queue.
    bool scheduleTestMessage(Message *message);
    void resetMessageStatistics();
    int doneMessageCount() const { return m_doneCount; }
    int failedMessageCount() const { return m_failedCount; }
    int averageRoundTripMs() const;
    int averageKBytesPerSecond() const;

    DeviceManager *deviceManager() const;
    MeasurementController *measurementController() const;
    SetupController *setupController() const { return m_setupController; }
    RecordController *recordController() const { return m_recordController; }
    UploadController *uploadController() const { return m_uploadController; }
    ProcessorController *processorController() const { return m_processorController; }
    KitModel *kitModel() const { return m_kitModel; }

    QList<TestCase *> testQueue() const { return m_testQueue; }
    TestCase *currentTest() const { return m_currentTest; }
    TestCase::ResultCode overallResult() const { return m_overallResult; }
    QStringList succeededTests() const { return m_succeededTests; }
    QStringList failedTests() const { return m_failedTests; }
    bool exitAfterTest() const { return m_exitAfterTest; }
    // The exit status the last end of a run asked for; -1 before any.
    int requestedExitStatus() const { return m_requestedExit; }

    // Ends the application: by default through the event loop
    // (QCoreApplication::exit); tests replace it to observe the status.
    void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

signals:
    void testCaseSignal(int testCase, int result);

public slots:
    void scheduleNewTestCase(quint64 TestCaseID);
    void startTesting();
    void testCaseDone();
    void testCaseStarted();
    void testManySmallMessages();
    void testManyBigMessages();
    void testInvalidMessages();
    void testManyMeasurementLoads();
    void testManyExports();
    void messageDone(quint64 DeviceSerial) override;
    void messageFailed(quint64 DeviceSerial) override;
    void messageAborted(quint64 DeviceSerial) override;
    void runTests();
    void setExitAfterTest(bool exitAfterTest);

private slots:
    void currentTestTimedOut();

private:
    static QString entryOf(TestCase *test);
    void finishRun();
    void requestExit(int status);
    QList<quint64> connectedDevices() const;
    // Resets the statistics, then queues a load test's messages per connected device.
    void startComTest(const std::function<void(quint64)> &queueFor);
    template <typename M, typename... Args> void queueMany(quint64 serial, int count, Args... args);
    // Repeats the step on the last measurement, then writes the memory report.
    void runMemoryTest(const QString &doneLine, int repeats, const std::function<void(Measurement *)> &step);

    MeasurementHostLink m_hostLink;
    DeviceManager *m_devices;
    SetupController *m_setupController;
    RecordController *m_recordController;
    UploadController *m_uploadController;
    ProcessorController *m_processorController;
    KitModel *m_kitModel;
    QList<TestCase *> m_testQueue;
    QPointer<TestCase> m_currentTest;
    TestCase::ResultCode m_overallResult = TestCase::RESULT_INDETERMINATE;
    QStringList m_succeededTests;
    QStringList m_failedTests;
    bool m_exitAfterTest = false;
    int m_doneCount = 0;
    int m_failedCount = 0;
    int m_roundTripSum = 0;
    double m_rateSum = 0.0;
    QTimer m_timeoutTimer;
    int m_requestedExit = -1;
    std::function<void(int)> m_exitHandler;
};
