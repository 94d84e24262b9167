#include "korvan.h"

#include "devicemanager.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "notificationhub.h"
#include "store.h"
#include "timescale.h"
#include "trackchunkregistry.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSerialPort>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

Korvan::Korvan(QObject *parent) : QObject(parent)
{
    // Leave one core to the GUI thread.
    int threads = QThread::idealThreadCount();
    if (threads > 1)
        --threads;
    qDebug() << " ideal thread count for system: " << threads;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    KorvanHelper *helper = KorvanHelper::instance();
    if (!helper->assureAllDirectoriesExist())
        qWarning() << "Could not create the storage folders below" << helper->getBasePath();

    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    Store::instance();

    // Tracks and track lists live in a thread of their own: their chunk saves and loads never hold
    // up the GUI thread.
    QThread *trackThread = addThread();
    KorvanFactory::instance()->setThread(trackThread, QStringLiteral("TrackThread"));
    trackThread->start();

    // Devices: the model, the registry, then the link manager with its link
    // worker thread; each is handed the other.
    m_devicesModel = new DevicesModel();
    m_deviceManager = new DeviceManager(nullptr, m_devicesModel, nullptr);
    m_interfaceManager = new InterfaceManagerPC();
    NotificationHub::instance();
    m_deviceManager->setInterfaceManager(m_interfaceManager);
    m_interfaceManager->setDeviceManager(m_deviceManager);
    helper->resetCounters();
    helper->setDeviceLookup(m_devicesModel);
    // The stored records are read before the first port scan, so a device
    // found at once updates its record instead of starting a new one; the
    // scan resumes when the reading is done.
    m_interfaceManager->stopScan();
    m_deviceManager->reloadStorables();

    // The chunk registry's release pass keeps memory bounded while measurements are open.
    QThread *registryThread = addThread();
    qDebug() << " TCR WORKER IS: " << registryThread << " GUI THREAD IS: " << QThread::currentThread();
    TrackChunkRegistry::instance()->setThread(registryThread, QStringLiteral("TrackChunkRegistry"));
    registryThread->start();

    qCDebug(lcThreading) << "main Thread is: " << QThread::currentThread();

    const QString logFolder = getLogPath();
    helper->AssureDirectoryExists(logFolder);
    qDebug() << " Created directory: " << logFolder;

    helper->applyLoggingFilter();
}

QThread *Korvan::addThread()
{
    auto *thread = new QThread();
    m_threads.append(thread);
    return thread;
}

Korvan::~Korvan()
{
    qDebug() << "In Korvan destructor.";
    qDebug() << "Shutting down Threads.";
    // The factory and the registry outlive the root: new tracks stay where they are made, and the
    // registry goes back to this thread, whose event loop still runs its queued work.
    KorvanFactory::instance()->setThread(nullptr, QString());
    TrackChunkRegistry::instance()->moveBackTo(thread());
    // Each thread finishes what it is doing (a chunk being saved is written whole), then ends.
    for (QThread *thread : qAsConst(m_threads)) {
        thread->quit();
        thread->wait();
    }
    qDebug() << "Threads shut down ok.";
    // The link manager stops its link thread and takes its links down,
    // telling the registry the devices went offline.
    delete m_interfaceManager;
    m_interfaceManager = nullptr;
    m_deviceManager->setInterfaceManager(nullptr);
    KorvanHelper::instance()->setDeviceLookup(nullptr);
    delete m_deviceManager;
    m_deviceManager = nullptr;
    delete m_devicesModel;
    m_devicesModel = nullptr;
    Store::destroyInstance();
    qDebug() << "Korvan destructor done.";
}

void Korvan::scheduleTests(const QString &testList, bool exitAfterTest)
{
    if (testList.isEmpty())
        return;
    m_exitAfterTest = exitAfterTest;
    m_testList = testList.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &part : qAsConst(m_testList)) {
        const int number = part.toInt(); // a part that is not a number counts as test 0
        m_scheduled << number;
        qDebug() << " scheduled test case " << number;
    }
    if (!m_testList.isEmpty())
        QTimer::singleShot(TimeScale::scaled(TestStartDelayMs), this, &Korvan::startTesting);
}

void Korvan::startTesting()
{
    QStringList numbers;
    for (int number : qAsConst(m_scheduled))
        numbers << QString::number(number);
    qWarning().noquote() << "No test runner in this build: test cases" << numbers.join(QStringLiteral(", "))
                         << "were not run.";
    if (m_exitAfterTest)
        QCoreApplication::exit(TestsNotRunExitCode);
}
