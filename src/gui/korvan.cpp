#include "korvan.h"

#include "measurementexport.h"

#include "calibrationstore.h"
#include "cardioshirt.h"
#include "decakitmodel.h"
#include "decalivefeed.h"
#include "decanetworkstatsmodel.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "filtereddevicesmodel.h"
#include "guimanager.h"
#include "heartratebeltmodel.h"
#include "interfacemanager.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "livestreampublisher.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "processingstages.h"
#include "setupcontrollercardio.h"
#include "setupcontrollerdeca.h"
#include "setupcontrollervelor.h"
#include "storable.h"
#include "storablewriter.h"
#include "store.h"
#include "teststartgate.h"
#include "trackchunkregistry.h"
#include "tracktypeinfo.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "velorkitmodel.h"
#include "velorprocessor.h"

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
    // The belts the library's kits name join the belt list.
    if (auto *velorKits = qobject_cast<VelorKitModel *>(m_kitModel))
        connect(velorKits, &VelorKitModel::foundKitHrBelt, m_hrBeltModel, &HrBeltModel::addHrBelt);
    m_deviceManager = new DeviceManager(m_measurementController, m_devicesModel, m_kitModel, m_hrBeltModel);
    if (m_kitModel)
        m_kitModel->setDeviceManager(m_deviceManager);

    // 11-12
    m_interfaceManager = new InterfaceManagerPC();
    m_notificationHub = NotificationHub::instance();
    // The processors live above the layers that run them.
    registerProcessingStages();
    // Device records show the time of their newest stored calibration.
    static CalibrationStore calibrations;
    PebbloDevice::setCalibrationSource(&calibrations);
    VelorProcessor::registerWithController();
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
    if (Edition::current().hasCardioShirt()) {
        m_cardioShirt = new CardioShirt(m_deviceManager, m_measurementController, this);
        m_liveStreamPublisher = new LiveStreamPublisher(this);
        if (auto *cardio = qobject_cast<SetupControllerCardio *>(m_setupController)) {
            cardio->setLiveController(m_liveController);
            cardio->setCardioShirt(m_cardioShirt);
        }
    }
    // Live mode of the team-sport edition: the anchors' statistics go to the table of the
    // measurement page; what is shown ends with the feed.
    if (Edition::current().followsPositioningRole()) {
        m_decaLiveFeed = new DecaLiveFeed(this);
        m_decaNetworkStats = new DecaNetworkStatsModel(this);
        connect(m_decaLiveFeed, &DecaLiveFeed::anchorStats, m_decaNetworkStats,
                &DecaNetworkStatsModel::setAnchorStats);
        connect(m_decaLiveFeed, &DecaLiveFeed::stopped, m_decaNetworkStats, &DecaNetworkStatsModel::clear);
    }
    // The team-sport set-up and the anchor choice work on the kit model's places.
    if (auto *players = qobject_cast<DecaKitModel *>(m_kitModel)) {
        if (auto *deca = qobject_cast<SetupControllerDeca *>(m_setupController))
            deca->setPlaces(players->placesModel());
        m_deviceManager->getDecaUnassignedAnchorsModel()->setPlaceLookup(players->placesModel());
        m_deviceManager->getUnassignedDevicesModel()->setPlaceLookup(players->placesModel());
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

    // 19: read once; a change takes effect at the next start.
    if (settingIsTrue("VELOR/AutomaticMode"))
        connectAutomaticMode();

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
    m_guiManager->setCardio(m_cardioShirt, m_liveStreamPublisher);
    m_guiManager->setPositioning(m_decaLiveFeed, m_decaNetworkStats);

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

void Korvan::connectAutomaticMode()
{
    if (!m_kitInMeasurementModel)
        return;
    connect(m_kitInMeasurementModel, &KitModel::startUploadKit, m_uploadController,
            &UploadController::uploadKit);
    connect(m_kitInMeasurementModel, &KitModel::startProcessKit, m_processorController,
            &ProcessorControllerClass::processKit);
    if (auto *velorSetup = qobject_cast<SetupControllerVelor *>(m_setupController))
        connect(m_kitInMeasurementModel, &KitModel::stopKit, velorSetup, &SetupControllerVelor::stopVELORKit);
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
    // The publisher reads the tracks until its thread ends; the shirt watches the registry.
    delete m_liveStreamPublisher;
    m_liveStreamPublisher = nullptr;
    // The feed reads the live measurement's tracks: it goes before the measurements.
    delete m_decaLiveFeed;
    m_decaLiveFeed = nullptr;
    delete m_decaNetworkStats;
    m_decaNetworkStats = nullptr;
    delete m_cardioShirt;
    m_cardioShirt = nullptr;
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
