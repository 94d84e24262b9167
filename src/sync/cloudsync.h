#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CloudSyncStore;
class CloudSyncWorker;
class DeviceManager;
class KitModel;
class MeasurementController;
class QThread;

// The screens' side of the cloud synchronisation (GUI thread). It only
// forwards: its properties read the worker, its actions are queued calls into
// the worker's thread ("cloudSyncThread "), its signals are the worker's.
class CloudSync : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString categoryString READ getCategoryString NOTIFY categoryStringChanged)
    Q_PROPERTY(QString stateString READ getStateString NOTIFY stateStringChanged)
    Q_PROPERTY(double progress READ getProgress NOTIFY progressChanged)
    Q_PROPERTY(bool online READ getOnline NOTIFY onlineChanged)
public:
    CloudSync(MeasurementController *measurements, DeviceManager *devices, KitModel *kits);
    // With any store of local objects (not owned; it must outlive the facade).
    explicit CloudSync(CloudSyncStore *store);
    ~CloudSync() override;

    void registerWorkerThread(QThread *thread, QString name);
    CloudSyncWorker *worker() const { return m_worker; }

signals:
    void onlineChanged();
    void progressChanged();
    void stateStringChanged();
    void syncComplete();
    void categoryStringChanged();

public slots:
    bool getOnline() const;
    double getProgress() const;
    QString getStateString() const;
    QString getCategoryString() const;
    void checkStart();
    void autoSync();
    void setEnabled(bool enabled);

private:
    void setUp(CloudSyncStore *store);

    std::unique_ptr<CloudSyncStore> m_ownStore;
    CloudSyncWorker *m_worker = nullptr;
};
