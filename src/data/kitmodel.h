#pragma once

#include "deviceservices.h"
#include "standardmodel.h"

#include <QModelIndex>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>

class DeviceManager;
class DevicesModel;
class Kit;
class Measurement;
class MeasurementController;

// The list of kits the screens show: either every kit of the kits folder or,
// for the measurement that is open, that measurement's own kit copies. The
// base keeps selection, the device aggregates of kits, the selected-kit
// counters, zip export and import of the kits folder, and the hooks that the
// edition kit models override.
class KitModel : public StandardModel, public DeviceKitLookup
{
    Q_OBJECT
    Q_PROPERTY(quint8 MemoryLevel READ getMemoryLevel NOTIFY selectedKitsMemoryChanged)
    Q_PROPERTY(int SelectedKitsReady READ getSelectedKitsReady NOTIFY selectedKitsReadyChanged)
    Q_PROPERTY(int SelectedKitsOnline READ getSelectedKitsOnline NOTIFY selectedKitsOnlineChanged)
    Q_PROPERTY(int SelectedKitsCharged READ getSelectedKitsCharged NOTIFY selectedKitsChargedChanged)
    Q_PROPERTY(int SelectedKitsRunning READ getSelectedKitsRunning NOTIFY selectedKitsRunningChanged)
    Q_PROPERTY(int SelectedKitsNumber READ getSelectedKitsNumber NOTIFY selectedKitsNumberChanged)
    Q_PROPERTY(int SelectedKitsRunningOtherMeasurement READ getSelectedKitsRunningOtherMeasurement NOTIFY
                   selectedKitsRunningOtherMeasurementChanged)
public:
    enum KitStateStatus
    {
        KIT_NONE = 0,
        KIT_PARTLY = 1,
        KIT_FULLY = 2
    };
    Q_ENUM(KitStateStatus)

    KitModel(DevicesModel *devices, MeasurementController *controller, int kitsOfMeasurement);
    ~KitModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // ---- Hooks of the edition kit models ----
    Q_INVOKABLE virtual QString kitStateToString(int state);
    virtual void addSelectedKitsToMeasurement(QString measurementID);
    virtual void addOnlineKitsToMeasurement(quint64 measurementId);
    virtual bool isKitReady(Kit *kit);
    virtual void checkIfStateRevert(Measurement *measurement);
    virtual bool isKitStarted(Kit *kit);
    using QAbstractItemModel::setData;
    virtual void setData(int row, QVariant value, int role);
    virtual void updateKitState(Kit *kit);
    virtual void kitUploaded(Kit *kit);

    // ---- QML ----
    Q_INVOKABLE QString getKitAttributeQML(QString kitIdStr, int kitAttribute);
    Q_INVOKABLE void setKitAttributeQML(QString kitIdStr, int kitAttribute, QString value);
    Q_INVOKABLE QVariant getDataByID(QString kitID, int roleName);
    Q_INVOKABLE KitModel::KitStateStatus isKitInDeviceStateQML(Kit *kit, int deviceState);
    Q_INVOKABLE int getKitIndexByIdQML(QString kitID);
    Q_INVOKABLE KitModel::KitStateStatus isKitOnlineQML(QString kitID);
    Q_INVOKABLE Kit *getKitByIdString(QString id);
    // A plain count (not limited to 8 bits).
    Q_INVOKABLE int getKitNumberInState(int stateAttribute, int targetState);
    Q_INVOKABLE bool hasDataForTrack(QString kitID, int trackID);
    Q_INVOKABLE QStringList getKitIDs();

    // ---- For other classes ----
    Kit *getKitAt(int row) const;
    Kit *getKitById(quint64 kitId) const;
    int getKitIndexById(quint64 kitId) const;
    QString getKitAttributeById(quint64 kitId, int attribute);
    KitStateStatus isKitOnline(Kit *kit);
    KitStateStatus isKitOnlineById(quint64 kitId);
    KitStateStatus isKitInDeviceState(Kit *kit, int deviceState);
    KitStateStatus isKitCharged(Kit *kit);
    QVariant getDeviceData(quint64 serial, int role) const;
    bool isDeviceInAnyKit(const QString &serialText) override;
    bool runningKitSerials(quint64 kitId, quint64 &left, quint64 &right) override;
    QSortFilterProxyModel *createKitView(int mode, DeviceMeasurementLookup *measurements,
                                         QAbstractItemModel *devices, QObject *parent) override;
    QSortFilterProxyModel *createBeltView(QAbstractItemModel *belts, int mode, QObject *parent) override;
    void setKitStateIfChanged(Kit *kit, int attribute, int state);
    void setDeviceManager(DeviceManager *manager) { m_deviceManager = manager; }
    Measurement *currentMeasurement() const { return m_measurement; }
    bool isKitsOfMeasurement() const { return m_kitsOfMeasurement != 0; }

    quint8 getMemoryLevel() const { return m_memoryLevel; }
    int getSelectedKitsReady() const { return m_ready; }
    int getSelectedKitsOnline() const { return m_online; }
    int getSelectedKitsCharged() const { return m_charged; }
    int getSelectedKitsRunning() const { return m_running; }
    int getSelectedKitsNumber() const { return m_number; }
    int getSelectedKitsRunningOtherMeasurement() const { return m_runningOther; }

signals:
    void stopKit(Kit *kit);
    void startUploadKit(quint64 measurementID, Kit *kit);
    void startProcessKit(quint64 measurementID, Kit *kit, int processorID);
    void kitStateChanged();
    void selectedKitsMemoryChanged();
    void selectedKitsReadyChanged();
    void selectedKitsOnlineChanged();
    void selectedKitsChargedChanged();
    void selectedKitsRunningChanged();
    void selectedKitsNumberChanged();
    void selectedKitsRunningOtherMeasurementChanged();

public slots:
    virtual void reloadStorables();
    void forceUpdate();
    void reorder() override;
    virtual void addKit(Kit *kit);
    void setDataByID(QString kitID, QVariant value, int roleName);
    bool loadKitsForMeasurement(Measurement *measurement);
    void deleteKitByIdQML(QString kitID);
    // The archive written (folder URL or path + "/KitsExport_<time>.zip"); empty when it failed.
    QString exportKitsTo(QString targetPath);
    // True when the archive was accepted; a refused archive changes nothing in the kits folder.
    bool importKitsFrom(QString zipFile);
    void clearKitsInMeasurementList();
    void setAllKitsSelected(bool selected);
    void setAvailableKitsSelected(Measurement *measurement);
    void setKitSelected(Kit *kit, bool selected);
    void setAllKitsNotInMeasurementSelected(Measurement *measurement);
    void updateAllKitStates();
    virtual void update(QModelIndex indexStart, QModelIndex indexEnd, QVector<int> foo);
    void deviceUploaded(quint64 deviceSerial, Measurement *measurement);

protected:
    DevicesModel *devicesModel() const { return m_devices; }
    MeasurementController *measurementController() const { return m_controller; }
    // Recounts the kit at a row: dataChanged for the row when the model has columns.
    void refreshRow(int row);
    // Puts the rows in the order of less (a stable sort) inside a model reset.
    void sortKits(const std::function<bool(Kit *, Kit *)> &less);
    // By kit name, case ignored.
    static bool kitNameLess(Kit *a, Kit *b);
    // Hands each selected kit, deselected, to `add` with the measurement of that hexadecimal id,
    // then saves the measurement; nothing when there is no such measurement.
    void addSelectedKitsTo(const QString &measurementID,
                           const std::function<void(Measurement *, Kit *)> &add);
    // The kit of a row a setData hook changes, after the models' log line; null when the row is not listed.
    Kit *kitToChange(int row, const QVariant &value, int role);

private:
    template <typename Condition> KitStateStatus aggregate(Kit *kit, Condition condition);
    void startScan();
    void showOwnList();
    // Empties the list; the kits the model owns go once no processing run uses them.
    void clearOwnKits();
    void storeCounts(int running, int online, int ready, int charged, quint8 memory, int number, int other);

    DeviceManager *m_deviceManager = nullptr;
    DevicesModel *m_devices = nullptr;
    MeasurementController *m_controller = nullptr;
    QPointer<Measurement> m_measurement;
    int m_kitsOfMeasurement = 0;
    int m_ready = 0;
    int m_online = 0;
    int m_charged = 0;
    int m_running = 0;
    int m_number = 0;
    int m_runningOther = 0;
    quint8 m_memoryLevel = 0;
    QList<Storable *> m_ownKits;
    quint64 m_scanGeneration = 0; // this object's thread only
};
