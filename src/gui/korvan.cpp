#include "korvan.h"

#include "measurementexport.h"

#include "calibrationstore.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "editionparts.h"
#include "filtereddevicesmodel.h"
#include "guimanager.h"
#include "heartratebeltmodel.h"
#include "interfacemanager.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "processingstages.h"
#include "resultstaging.h"
#include "storable.h"
#include "storablewriter.h"
#include "store.h"
#include "teststartgate.h"
#include "trackchunkregistry.h"
#include "tracktypeinfo.h"
#include "uploadcontroller.h"
#include "utils.h"

#include <QDebug>
#include <QSerialPort>
#include <QThread>
#include <QThreadPool>
#include <QTime>
#include <QTimer>

#include <cstdlib>

namespace {

bool settingIsTrue(const char *name)
{
    return KorvanHelper::instance()->getSetting(QLatin1String(name)).toBool();
}

} // namespace

Korvan::Korvan(QObject *parent) : QObject(parent)
{
    QElapsedTimer elapsed;
    elapsed.start();

    // 1-2: leave one core to the GUI thread; seed this thread's generator.
    int threads = QThread::idealThreadCount();
    if (threads > 1)
        --threads;
    qDebug() << " ideal thread count for system: " << threads;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    std::srand(unsigned(QTime::currentTime().msec()));

    // 3-5
    KorvanHelper *helper = KorvanHelper::instance();
    if (!helper->assureAllDirectoriesExist())
        qWarning() << "Could not create the storage folders below" << helper->getBasePath();
    // Before any measurement or kit is read: a processing run killed while it put its results in
    // place is finished or undone, so a kit never holds a mix of two runs' results.
    ResultStaging::recoverLeftovers(helper->getDataPath());
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    qRegisterMetaType<Measurement *>("MeasurementPointer");
    m_store = Store::instance();
    m_factory = KorvanFactory::instance();
    // Objects saved on the GUI thread are written by the writer thread: the screens never wait
    // for the disk.
    Storable::setBackgroundSaveThread(thread());

    // 6: tracks and track lists live in a thread of their own, so their chunk
    // saves and loads never hold up the GUI thread.
    QThread *trackThread = addThread();
    m_factory->setThread(trackThread, QStringLiteral("TrackThread"));
    trackThread->start();

    // 7-10: measurements, devices, kits and belts.
    m_measurementController = new MeasurementController();
    m_devicesModel = new DevicesModel();
    m_kitModel = KorvanFactory::getKitModel(false, m_devicesModel, m_measurementController);
    m_kitInMeasurementModel = KorvanFactory::getKitModel(true, m_devicesModel, m_measurementController);
    m_hrBeltModel = new HrBeltModel();
    m_deviceManager = new DeviceManager(m_measurementController, m_devicesModel, m_kitModel, m_hrBeltModel);
    if (m_kitModel)
        m_kitModel->setDeviceManager(m_deviceManager);

    // 11-12
    m_interfaceManager = new InterfaceManagerPC();
    m_notificationHub = NotificationHub::instance();
    // The processors live above the layers that run them (the editions registered theirs).
    registerProcessingStages();
    // Device records show the time of their newest stored calibration.
    static CalibrationStore calibrations;
    PebbloDevice::setCalibrationSource(&calibrations);
    m_processorController = new ProcessorControllerClass(m_measurementController);
    m_deviceManager->setInterfaceManager(m_interfaceManager);
    m_deviceManager->getDevicesModel()->setMeasurementController(m_measurementController);
    m_interfaceManager->setDeviceManager(m_deviceManager);

    // 13-15: the controllers.
    m_recordController = new RecordControllerClass(m_deviceManager, m_measurementController);
    m_uploadController = new UploadController(m_deviceManager, m_measurementController);
    // The edition's set-up controller (the editions registered theirs before the root was made).
    m_setupController = KorvanFactory::getSetupController(m_deviceManager, m_measurementController);
    m_setupController->setUploadController(m_uploadController);
    m_uploadController->setSetupController(m_setupController);
    m_measurementController->setProcessorController(m_processorController);
    // The one export run: it installs itself as the measurements' exporter.
    m_measurementExport = new MeasurementExport(this);
    m_setupController->setProcessorController(m_processorController);
    m_setupController->setCalibrationProcessing(m_processorController);
    m_liveController =
        new LiveControllerClass(m_deviceManager, m_measurementController, m_processorController);
    // The running edition's own objects, connected to the controllers above.
    m_editionParts = EditionParts::make(Edition::current());
    if (m_editionParts) {
        EditionContext context;
        context.owner = this;
        context.deviceManager = m_deviceManager;
        context.measurementController = m_measurementController;
        context.kitModel = m_kitModel;
        context.kitInMeasurementModel = m_kitInMeasurementModel;
        context.hrBeltModel = m_hrBeltModel;
        context.setupController = m_setupController;
        context.liveController = m_liveController;
        context.uploadController = m_uploadController;
        context.processorController = m_processorController;
        m_editionParts->build(context);
    }
    m_testController =
        new TestControllerClass(m_deviceManager, m_measurementController, m_setupController,
                                m_recordController, m_uploadController, m_processorController, m_kitModel);

    // 16-17
    helper->resetCounters();
    helper->setDeviceLookup(m_devicesModel);
    // The screens show a track's name in the user's language.
    helper->setTrackLabelLookup([](int trackId) {
        return QCoreApplication::translate("TrackNames",
                                           TrackTypeInfo::forTrackId(trackId).longName.toUtf8().constData());
    });
    connect(m_deviceManager, &DeviceManager::deviceConnected, m_setupController,
            &SetupControllerClass::queryInitialState);
    connect(m_setupController, &SetupControllerClass::HeartBeltFound, m_hrBeltModel,
            &HrBeltModel::HeartBeltFound);

    // 18: the updater's worker stays on this thread; the thread's start only runs its Init().
    m_hostUpdater = new HostSoftwareUpdaterClass(this, true);
    QThread *updaterThread = addThread();
    m_hostUpdater->registerWorkerThread(updaterThread, QStringLiteral("UpdaterThread"));
    if (settingIsTrue("Updater/UpdaterActive"))
        updaterThread->start();

    // 20-21
    // A device back from its bootloader reports its new firmware through the set-up's initial
    // queries above; a second request of its own would only send every query twice.
    m_firmwareUpdater = new FirmwareUpdaterClass(m_deviceManager, m_measurementController);
    m_plotterBackend = new PlotterBackendClass(m_measurementController);
    m_cloudSync = new CloudSyncClass(m_measurementController, m_deviceManager, m_kitModel);
    QThread *beaconThread = addThread(this);
    m_beaconReceiver = new BeaconReceiverClass();
    m_beaconReceiver->moveToWorkerThread(beaconThread, QStringLiteral("beaconReceiverWorkerThread"));
    if (settingIsTrue("Proximity/BeaconReceiverEnabled"))
        beaconThread->start();

    // 22
    m_guiManager = new GuiManager(m_deviceManager, m_setupController, m_liveController, m_uploadController,
                                  m_measurementController, m_interfaceManager, m_processorController,
                                  m_testController, m_recordController, m_hrBeltModel, m_kitModel,
                                  m_kitInMeasurementModel, m_firmwareUpdater, m_plotterBackend);
    m_guiManager->setHostSoftwareUpdater(m_hostUpdater);
    m_guiManager->setEditionParts(m_editionParts.get());
    m_guiManager->setMeasurementExport(m_measurementExport);

    // 23 (the thread name keeps its trailing blank: log filters match it)
    QThread *cloudThread = addThread();
    m_cloudSync->registerWorkerThread(cloudThread, QStringLiteral("cloudSyncThread "));
    cloudThread->start();
    m_guiManager->setCloudSync(m_cloudSync);

    // 24: the chunk registry's release pass keeps memory bounded while measurements are open.
    QThread *registryThread = addThread();
    qDebug() << " TCR WORKER IS: " << registryThread << " GUI THREAD IS: " << QThread::currentThread();
    TrackChunkRegistry::instance()->setThread(registryThread, QStringLiteral("TrackChunkRegistry"));
    registryThread->start();

    // 25-28
    if (settingIsTrue("Logging/LogRamUsage"))
        helper->startRamLog();
    qCDebug(lcThreading) << "main Thread is: " << QThread::currentThread();
    const QString logFolder = getLogPath();
    helper->AssureDirectoryExists(logFolder);
    qDebug() << " Created directory: " << logFolder;
    if (settingIsTrue("Network/HostAnnouncerActive"))
        m_hostAnnouncer = new HostAnnouncerClass();

    // The stored records are read before the first port scan, so a device
    // found at once updates its record instead of starting a new one; the
    // scan resumes when the reading is done.
    m_interfaceManager->stopScan();
    m_deviceManager->reloadStorables();
    m_measurementController->reloadStorables();
    if (m_kitModel)
        m_kitModel->reloadStorables();
    if (m_kitInMeasurementModel)
        m_kitInMeasurementModel->reloadStorables();
    m_hrBeltModel->reloadStorables();

    // 29-30
    m_objectGraphMs = elapsed.elapsed();
    qCDebug(lcTiming) << " Time to init Gui:" << m_objectGraphMs;
    m_guiManager->initGui();
    m_guiInitMs = elapsed.elapsed() - m_objectGraphMs;
    qCDebug(lcTiming) << " Time after init Gui:" << elapsed.elapsed();
    helper->applyLoggingFilter();
}

QThread *Korvan::addThread(QObject *parent)
{
    auto *thread = new QThread(parent);
    m_threads.append(thread);
    return thread;
}

void Korvan::stopThreads()
{
    // The factory and the registry outlive the threads: new tracks stay where
    // they are made, and the registry comes back to this thread.
    m_factory->setThread(nullptr, QString());
    TrackChunkRegistry::instance()->moveBackTo(thread());
    // Every thread finishes what it is doing (a chunk being saved is written
    // whole); only one that does not end in time is terminated. The bound is
    // not one of the product's waiting intervals: a test's time scale leaves it
    // as it is (at 1 % a save on a loaded machine was cut off).
    for (QThread *thread : qAsConst(m_threads))
        thread->quit();
    for (QThread *thread : qAsConst(m_threads)) {
        if (!thread->wait(ThreadQuitTimeoutMs)) {
            qWarning() << "Thread" << thread->objectName() << "did not end in time; terminating it.";
            thread->terminate();
            thread->wait();
        }
    }
    // Saves and loads run on the pool too.
    QThreadPool::globalInstance()->waitForDone();
    for (QThread *thread : qAsConst(m_threads))
        delete thread;
    m_threads.clear();
}

Korvan::~Korvan()
{
    qDebug() << "In Korvan destructor.";
    qDebug() << "Shutting down Threads.";
    // The screens go first: they hold bindings on everything below.
    delete m_guiManager;
    m_guiManager = nullptr;
    // The edition's objects read the live measurements and watch the registry.
    m_editionParts.reset();
    // The sync facade hands its worker to the worker's thread for release,
    // so it goes while that thread still runs.
    delete m_cloudSync;
    m_cloudSync = nullptr;
    // Likewise the updater proxy: its worker is released by its thread's end.
    delete m_hostUpdater;
    m_hostUpdater = nullptr;
    stopThreads();
    qDebug() << "Threads shut down ok.";
    // The link manager stops its link thread and takes its links down,
    // telling the registry the devices went offline.
    delete m_interfaceManager;
    m_interfaceManager = nullptr;
    Store::destroyInstance();
    delete m_hostAnnouncer;
    delete m_beaconReceiver;
    delete m_plotterBackend;
    delete m_firmwareUpdater;
    delete m_testController;
    delete m_liveController;
    delete m_setupController;
    delete m_uploadController;
    delete m_recordController;
    delete m_processorController;
    m_deviceManager->setInterfaceManager(nullptr);
    KorvanHelper::instance()->setDeviceLookup(nullptr);
    delete m_deviceManager;
    delete m_hrBeltModel;
    delete m_kitInMeasurementModel;
    delete m_kitModel;
    delete m_devicesModel;
    delete m_measurementController;
    // Every save asked for until now is on disk when the application is gone.
    Storable::setBackgroundSaveThread(nullptr);
    StorableWriter::instance().flush();
    qDebug() << "Korvan destructor done.";
}

void Korvan::scheduleTests(const QString &testList, bool exitAfterTest)
{
    if (testList.isEmpty())
        return;
    m_testController->setExitAfterTest(exitAfterTest);
    m_testList = testList.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (int number : TestController::testNumbersOf(testList)) {
        m_testController->scheduleNewTestCase(quint64(qMax(0, number)));
        qDebug() << " scheduled test case " << number;
    }
    if (m_testList.isEmpty())
        return;
    auto *gate = new TestStartGate([this] { return m_interfaceManager->scanSettled(); },
                                   [this] { m_testController->startTesting(); }, this);
    gate->arm(TestStartDelayMs);
}
