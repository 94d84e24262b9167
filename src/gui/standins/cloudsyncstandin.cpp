/*
 * Names the given thread and parks a worker there, made without a parent because Qt moves no child
 * object.
 */
#include "cloudsyncstandin.h"

#include <QThread>

CloudSyncStandIn::CloudSyncStandIn(MeasurementController *, DeviceManager *, KitModel *) {}

void CloudSyncStandIn::registerWorkerThread(QThread *thread, const QString &name)
{
    thread->setObjectName(name);
    m_worker = new QObject;
    m_worker->moveToThread(thread);
    connect(thread, &QThread::finished, m_worker, &QObject::deleteLater);
}
