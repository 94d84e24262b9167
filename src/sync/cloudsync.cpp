#include "cloudsync.h"

#include "cloudsyncworker.h"
#include "logcategories.h"
#include "modelcloudsyncstore.h"

#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <memory>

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
    // The local staging folders are emptied at every start, and an install a kill interrupted is
    // finished or undone before the session's objects are listed.
    m_worker->resetLocalFolders();
    m_worker->recoverInterruptedInstalls();
}

CloudSync::~CloudSync()
{
    // The worker and its timers and sockets are released in their own thread,
    // which runs the deferred deletion before it ends: the owner of the thread
    // stops it after the facade is gone.
    // The connections go first, so nothing of the facade touches the worker
    // while its thread releases it.
    disconnect(m_worker, nullptr, this, nullptr);
    QThread *thread = m_worker->thread();
    if (thread != QThread::currentThread() && thread->isRunning()) {
        // Released in its own thread. The flag hands the worker over in a way
        // that also the sanitizer sees (Qt's event queue is hidden from it):
        // this thread's last uses of the worker come before its deletion
        // there. The worker holds no track data, so no track lease orders it.
        auto handedOver = std::make_shared<std::atomic<bool>>(false);
        handedOver->store(true, std::memory_order_release);
        CloudSyncWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker,
            [worker, handedOver]() {
                if (handedOver->load(std::memory_order_acquire))
                    worker->deleteLater();
            },
            Qt::QueuedConnection);
    } else {
        delete m_worker;
    }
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
