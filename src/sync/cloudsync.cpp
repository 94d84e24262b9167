#include "cloudsync.h"

#include "cloudsyncworker.h"
#include "logcategories.h"
#include "modelcloudsyncstore.h"

#include <QMetaObject>
#include <QThread>

CloudSync::CloudSync(MeasurementController *measurements, DeviceManager *devices, KitModel *kits)
    : m_ownStore(new ModelCloudSyncStore(measurements, devices, kits))
{
    setUp(m_ownStore.get());
}

CloudSync::CloudSync(CloudSyncStore *store)
{
    setUp(store);
}

void CloudSync::setUp(CloudSyncStore *store)
{
    m_worker = new CloudSyncWorker(store);
    connect(m_worker, &CloudSyncWorker::onlineChanged, this, &CloudSync::onlineChanged);
    connect(m_worker, &CloudSyncWorker::progressChanged, this, &CloudSync::progressChanged);
    connect(m_worker, &CloudSyncWorker::stateStringChanged, this, &CloudSync::stateStringChanged);
    connect(m_worker, &CloudSyncWorker::syncComplete, this, &CloudSync::syncComplete);
    connect(m_worker, &CloudSyncWorker::categoryChanged, this, &CloudSync::categoryStringChanged);
    // The local staging folders are emptied at every start.
    m_worker->resetLocalFolders();
}

CloudSync::~CloudSync()
{
    // The worker and its timers and sockets are released in their own thread,
    // which runs the deferred deletion before it ends: the owner of the thread
    // stops it after the facade is gone.
    QThread *thread = m_worker->thread();
    if (thread != QThread::currentThread() && thread->isRunning())
        m_worker->deleteLater();
    else
        delete m_worker;
}

void CloudSync::registerWorkerThread(QThread *thread, QString name)
{
    m_worker->registerWorkerThread(thread, name);
}

bool CloudSync::getOnline() const
{
    return m_worker->getOnline();
}

double CloudSync::getProgress() const
{
    const double progress = m_worker->getProgress();
    qCDebug(lcCloud) << "Reporting progress to Gui: " << progress;
    return progress;
}

QString CloudSync::getStateString() const
{
    return m_worker->getStateString();
}

QString CloudSync::getCategoryString() const
{
    return m_worker->getCategoryString();
}

void CloudSync::checkStart()
{
    QMetaObject::invokeMethod(m_worker, "checkStart", Qt::QueuedConnection);
}

void CloudSync::autoSync()
{
    QMetaObject::invokeMethod(m_worker, "autoSync", Qt::QueuedConnection);
}

void CloudSync::setEnabled(bool enabled)
{
    QMetaObject::invokeMethod(m_worker, "setEnabled", Qt::QueuedConnection, Q_ARG(bool, enabled));
}
