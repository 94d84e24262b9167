#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceManager;
class DevicesModel;
class InterfaceManagerPC;
class QThread;

// The application's root object. For now it prepares the process-wide
// pieces that need no other subsystem (thread-pool limit, storage folders,
// log folder, logging filter), starts the worker threads of the data layer
// ("TrackThread" for tracks and track lists, "TrackChunkRegistry" for the
// chunk registry's release pass), builds the device registry with its devices
// model and the link manager, and accepts the command-line test list; the
// other models, controllers, worker threads and the QML front end join it
// later. The destructor stops its threads and waits for them.
//
// Test list: scheduleTests keeps the numbers and, 3000 ms later, hands them
// to the test runner. This build carries no test runner yet, so the tests are
// reported as not run; with exit-after-test the event loop then ends with
// TestsNotRunExitCode, never with success.
class Korvan : public QObject
{
    Q_OBJECT
public:
    static constexpr int TestStartDelayMs = 3000;
    static constexpr int TestsNotRunExitCode = 2;

    explicit Korvan(QObject *parent = nullptr);
    ~Korvan() override;

    void scheduleTests(const QString &testList, bool exitAfterTest);

    QStringList testList() const { return m_testList; }
    QList<int> scheduledTests() const { return m_scheduled; }

    DevicesModel *devicesModel() const { return m_devicesModel; }
    DeviceManager *deviceManager() const { return m_deviceManager; }
    InterfaceManagerPC *interfaceManager() const { return m_interfaceManager; }
    // The worker threads, in creation order.
    QList<QThread *> threads() const { return m_threads; }

private slots:
    void startTesting();

private:
    QThread *addThread();

    QList<QThread *> m_threads;
    DevicesModel *m_devicesModel = nullptr;
    DeviceManager *m_deviceManager = nullptr;
    InterfaceManagerPC *m_interfaceManager = nullptr;
    QStringList m_testList;
    QList<int> m_scheduled;
    bool m_exitAfterTest = false;
};
