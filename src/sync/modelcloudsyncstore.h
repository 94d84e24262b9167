#pragma once

#include "cloudsyncstore.h"

#include <QPointer>

class DeviceManager;
class KitModel;
class MeasurementController;

// The application's stored objects: device records of the registry, kits of
// the kit model and measurements of the measurement controller. The lists are
// read in the owners' thread (a blocking call when asked from another one).
class ModelCloudSyncStore : public CloudSyncStore
{
public:
    ModelCloudSyncStore(MeasurementController *measurements, DeviceManager *devices, KitModel *kits);

    QList<Storable *> localObjects(int category) override;
    void reloadCategory(int category) override;

private:
    QPointer<MeasurementController> m_measurements;
    QPointer<DeviceManager> m_devices;
    QPointer<KitModel> m_kits;
};
