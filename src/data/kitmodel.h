#pragma once

#include "deviceservices.h"
#include "standardmodel.h"

#include <QByteArray>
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

// One role of a kit model: its number and name for QML, what a kit's row shows under it and what
// writing it does. An edition kit model describes its rows as a table of these.
struct KitRole
{
    enum Kind
    {
        KitId,         // the kit id in hexadecimal
        AttributeText, // a kit attribute as text
        AttributeInt,  // a kit attribute as a number
        DeviceValue,   // a devices-model role of the device whose hexadecimal serial an attribute holds
        Selected,      // whether the kit is selected
        Computed       // what `compute` makes of the kit
    };
    using Compute = std::function<QVariant(Kit *)>;
    using Store = std::function<void(Kit *, const QVariant &)>;

    int role = 0;
    QByteArray name;
    Kind kind = Computed;
    int attribute = -1;  // the attribute read (for DeviceValue, the one holding the serial)
    int deviceRole = -1; // DeviceValue
    // DeviceValue: what a serial that no listed device has shows.
    QVariant unlistedDevice;
    // DeviceValue: the device's value (or unlistedDevice) as a boolean.
    bool asBoolean = false;
    bool writable = false;
    // After the attribute is written: the kit is saved at once / the rows are sorted again.
    bool saveOnWrite = false;
    bool reorderOnWrite = false;
    Compute compute;
    // When set, what writing does instead of storing the attribute or selecting through the model.
    Store store;

    static KitRole kitId(int role, const char *name) { return make(role, name, KitId); }
    static KitRole text(int role, const char *name, int attribute)
    {
        return make(role, name, AttributeText, attribute);
    }
    static KitRole number(int role, const char *name, int attribute)
    {
        return make(role, name, AttributeInt, attribute);
    }
    static KitRole device(int role, const char *name, int serialAttribute, int deviceRole,
                          const QVariant &unlisted)
    {
        KitRole entry = make(role, name, DeviceValue, serialAttribute);
        entry.deviceRole = deviceRole;
        entry.unlistedDevice = unlisted;
        return entry;
    }
    static KitRole selected(int role, const char *name) { return make(role, name, Selected); }
    static KitRole computed(int role, const char *name, Compute compute)
    {
        KitRole entry = make(role, name, Computed);
        entry.compute = std::move(compute);
        return entry;
    }

    KitRole boolean() const
    {
        return with([](KitRole &e) { e.asBoolean = true; });
    }
    KitRole canWrite() const
    {
        return with([](KitRole &e) { e.writable = true; });
    }
    KitRole savesOnWrite() const
    {
        return with([](KitRole &e) { e.saveOnWrite = true; });
    }
    KitRole reordersOnWrite() const
    {
        return with([](KitRole &e) { e.reorderOnWrite = true; });
    }
    KitRole writtenBy(Store write) const
    {
        return with([&write](KitRole &e) {
            e.writable = true;
            e.store = std::move(write);
        });
    }

private:
    static KitRole make(int role, const char *name, Kind kind, int attribute = -1)
    {
        KitRole entry;
        entry.role = role;
        entry.name = name;
        entry.kind = kind;
        entry.attribute = attribute;
        return entry;
    }
    template <typename Change> KitRole with(Change change) const
    {
        KitRole entry(*this);
        change(entry);
        return entry;
    }
};

// The list of kits the screens show: either every kit of the kits folder or,
// for the measurement that is open, that measurement's own kit copies. The
// base keeps selection, the device aggregates of kits, the selected-kit
// counters, zip export and import of the kits folder, the rows read through
// the role table an edition kit model sets, and the hooks that the edition kit
// models override.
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
    // The roles of the rows, set once by the edition model's constructor. A row whose kit is not of
    // kitClass shows nothing.
    void setRoles(const QMetaObject *kitClass, QVector<KitRole> roles);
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
    const KitRole *roleOf(int role) const;
    QVariant deviceCell(Kit *kit, const KitRole &cell) const;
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
    QVector<KitRole> m_roles;
    const QMetaObject *m_rowKitClass = nullptr;
};
