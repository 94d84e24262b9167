#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DeviceManager;
class KitModel;
class MeasurementController;
class QThread;

// Holds the place of the cloud synchronisation facade (QML: "cloudSync"). Its
// idle worker lives in the thread handed to registerWorkerThread and is
// deleted there when the thread ends.
class CloudSyncStandIn : public QObject
{
    Q_OBJECT
public:
    CloudSyncStandIn(MeasurementController *measurementController, DeviceManager *deviceManager,
                     KitModel *kitModel);

    void registerWorkerThread(QThread *thread, const QString &name);
    QObject *worker() const { return m_worker; }

private:
    QPointer<QObject> m_worker;
};
