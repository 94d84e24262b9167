#pragma once

#include <QList>
#include <QObject>

class DeviceManager;
class KitModel;
class MeasurementController;
class UploadController;

// Holds the place of the device test runner (QML: "testController"). It runs
// no test: the scheduled numbers are reported as not run, and with
// exit-after-test the event loop ends with TestsNotRunExitCode, never with
// success.
class TestControllerStandIn : public QObject
{
    Q_OBJECT
public:
    static constexpr int TestsNotRunExitCode = 2;

    TestControllerStandIn(DeviceManager *deviceManager, MeasurementController *measurementController,
                          QObject *setupController, QObject *recordController,
                          UploadController *uploadController, QObject *processorController,
                          KitModel *kitModel);

    void setExitAfterTest(bool exitAfterTest) { m_exitAfterTest = exitAfterTest; }
    void scheduleNewTestCase(int testNumber) { m_scheduled << testNumber; }
    QList<int> scheduledTests() const { return m_scheduled; }
    bool exitAfterTest() const { return m_exitAfterTest; }

public slots:
    void startTesting();

private:
    QList<int> m_scheduled;
    bool m_exitAfterTest = false;
};
