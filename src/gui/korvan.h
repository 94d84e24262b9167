#pragma once

#include "neighbours.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class DeviceManager;
class DevicesModel;
class EditionParts;
class GuiManager;
class MeasurementExport;
class HrBeltModel;
class InterfaceManagerPC;
class KitModel;
class KorvanFactory;
class MeasurementController;
class NotificationHub;
class QThread;
class Store;
class UploadController;

// The application's root object: builds the whole object graph in a fixed
// order (thread-pool limit, storage folders, models, controllers, worker
// threads, the connections between them, and last the QML front end) and
// takes it down again. Its destructor lets every worker thread finish what it
// is doing (a save in progress is written whole) before the objects go.
class Korvan : public QObject
{
    Q_OBJECT
public:
    static constexpr int TestStartDelayMs = 3000;
    // How long the destructor lets each thread finish before it is terminated.
    static constexpr int ThreadQuitTimeoutMs = 4000;

    explicit Korvan(QObject *parent = nullptr);
    ~Korvan() override;

    void scheduleTests(const QString &testList, bool exitAfterTest);
    QStringList testList() const { return m_testList; }

    // The worker threads, in creation order.
    QList<QThread *> threads() const { return m_threads; }
    DevicesModel *devicesModel() const { return m_devicesModel; }
    DeviceManager *deviceManager() const { return m_deviceManager; }
    InterfaceManagerPC *interfaceManager() const { return m_interfaceManager; }
    MeasurementController *measurementController() const { return m_measurementController; }
    KitModel *kitModel() const { return m_kitModel; }
    KitModel *kitInMeasurementModel() const { return m_kitInMeasurementModel; }
    HrBeltModel *hrBeltModel() const { return m_hrBeltModel; }
    UploadController *uploadController() const { return m_uploadController; }
    TestControllerClass *testController() const { return m_testController; }
    HostSoftwareUpdaterClass *hostSoftwareUpdater() const { return m_hostUpdater; }
    CloudSyncClass *cloudSync() const { return m_cloudSync; }
    GuiManager *guiManager() const { return m_guiManager; }
    // The running edition's own objects; null when it has none.
    EditionParts *editionParts() const { return m_editionParts.get(); }

    // Start-up split in milliseconds: the object graph before the front end,
    // and the QML engine with the main screen.
    qint64 objectGraphMs() const { return m_objectGraphMs; }
    qint64 guiInitMs() const { return m_guiInitMs; }

private:
    QThread *addThread(QObject *parent = nullptr);
    void stopThreads();

    QList<QThread *> m_threads;
    KorvanFactory *m_factory = nullptr;
    Store *m_store = nullptr;
    NotificationHub *m_notificationHub = nullptr;
    MeasurementController *m_measurementController = nullptr;
    DevicesModel *m_devicesModel = nullptr;
    KitModel *m_kitModel = nullptr;
    KitModel *m_kitInMeasurementModel = nullptr;
    HrBeltModel *m_hrBeltModel = nullptr;
    DeviceManager *m_deviceManager = nullptr;
    InterfaceManagerPC *m_interfaceManager = nullptr;
    ProcessorControllerClass *m_processorController = nullptr;
    RecordControllerClass *m_recordController = nullptr;
    UploadController *m_uploadController = nullptr;
    SetupControllerClass *m_setupController = nullptr;
    LiveControllerClass *m_liveController = nullptr;
    TestControllerClass *m_testController = nullptr;
    HostSoftwareUpdaterClass *m_hostUpdater = nullptr;
    FirmwareUpdaterClass *m_firmwareUpdater = nullptr;
    PlotterBackendClass *m_plotterBackend = nullptr;
    CloudSyncClass *m_cloudSync = nullptr;
    BeaconReceiverClass *m_beaconReceiver = nullptr;
    HostAnnouncerClass *m_hostAnnouncer = nullptr;
    std::unique_ptr<EditionParts> m_editionParts;
    GuiManager *m_guiManager = nullptr;
    MeasurementExport *m_measurementExport = nullptr;
    QStringList m_testList;
    qint64 m_objectGraphMs = 0;
    qint64 m_guiInitMs = 0;
};
