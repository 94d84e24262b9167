/*
 * Maps a category to the model that owns its objects, reads that model's list and passes reload
 * requests on to it. Reading waits for the owner's thread because a result is needed, while
 * reloading is only queued. An owner that was deleted reads as null, which gives an empty list or
 * no reload.
 */
#include "modelcloudsyncstore.h"

#include "devicemanager.h"
#include "kitmodel.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"

#include <QThread>

namespace {
template <typename Read> QList<Storable *> readIn(QObject *owner, Read read)
{
    QList<Storable *> result;
    if (!owner)
        return result;
    // A blocking queued call to the caller's own thread would deadlock, so there the read runs
    // directly.
    const auto type =
        owner->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    // Capturing result by reference works because both connection types return only after the read
    // has run.
    QMetaObject::invokeMethod(
        owner, [&result, read]() { result = read(); }, type);
    return result;
}
} // namespace

ModelCloudSyncStore::ModelCloudSyncStore(MeasurementController *measurements, DeviceManager *devices,
                                         KitModel *kits)
    : m_measurements(measurements), m_devices(devices), m_kits(kits)
{
}

QList<Storable *> ModelCloudSyncStore::localObjects(int category)
{
    switch (category) {
    case Devices:
        return readIn(m_devices, [devices = m_devices]() {
            QList<Storable *> list;
            for (PebbloDevice *device : devices->getAllDevices())
                list << device;
            return list;
        });
    case Kits:
        return readIn(m_kits, [kits = m_kits]() { return QList<Storable *>(kits->getItems()); });
    case Data:
        return readIn(m_measurements, [measurements = m_measurements]() {
            QList<Storable *> list;
            for (Measurement *measurement : measurements->getMeasurements())
                list << measurement;
            return list;
        });
    default:
        return {};
    }
}

void ModelCloudSyncStore::reloadCategory(int category)
{
    QObject *owner = nullptr;
    if (category == Devices)
        owner = m_devices;
    else if (category == Kits)
        owner = m_kits;
    else if (category == Data)
        owner = m_measurements;
    if (owner)
        QMetaObject::invokeMethod(owner, "reloadStorables", Qt::QueuedConnection);
}
