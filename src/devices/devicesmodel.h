#pragma once

#include "devicelookup.h"
#include "standardmodel.h"

#include <QHash>
#include <QStringList>

#include <mutex>

class DeviceMeasurementLookup;
class PebbloDevice;

// The one list of device records the application shares; newest first.
// Also answers label and firmware look-ups from any thread (DeviceLookup),
// from a copy it refreshes whenever its rows change.
class DevicesModel : public StandardModel, public DeviceLookup
{
    Q_OBJECT
public:
    enum DeviceRoles
    {
        BtAddressRole = Qt::UserRole + 1,
        UsbPortRole,
        BtConnRole,
        UsbConnRole,
        StateRole,
        StateStringRole,
        DeviceSerialRole,
        OnlineRole,
        FirmwareRole,
        BtIdentificationRole,
        BatteryVoltageRole,
        MemoryLevelRole,
        IsChargingRole,
        ChargingCurrentRole,
        DeviceLabel,
        DecaNID,
        DecaEUI,
        DeviceFeatures,
        DeviceRole,
        DecaAddress,
        DecaAnchorPosition,
        DevicePosition,
        DeviceLocation,
        WifiConnected,
        WifiQuality,
        PingTime,
        LastCalibration,
        BluetoothEnabled
    };
    Q_ENUM(DeviceRoles)

    explicit DevicesModel(QObject *parent = nullptr);

    void setMeasurementController(DeviceMeasurementLookup *measurements);
    DeviceMeasurementLookup *measurementController() const { return m_measurements; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds at row 0 and has the measurements model of the device made. A
    // record without a parent becomes the model's: it goes with the model.
    void addDevice(PebbloDevice *device);
    PebbloDevice *getDeviceAt(int row) const;
    // First row with that serial; null (logged) when none.
    PebbloDevice *getDeviceBySerial(quint64 serial) const;
    // First row whose serial text equals serial exactly; -1 when none.
    int getRowOfSerial(const QString &serial) const;
    // Every record, in row order.
    QList<PebbloDevice *> devices() const;

    bool deviceLabel(quint64 serial, QString *label) const override;
    bool deviceFirmware(quint64 serial, QString *firmware) const override;

    Q_INVOKABLE QObject *getMeasurementsOnDeviceModel(QString DeviceSerialString);
    Q_INVOKABLE QString getDataBySerial(QString serial, int role);
    Q_INVOKABLE QStringList getSerials();

    // The model's own setData by index stays callable next to the row slot below.
    using StandardModel::setData;

public slots:
    void setData(int row, QVariant value, int roleName);
    void setDataBySerial(QString deviceSerial, QVariant value, int roleName);

private:
    QVariant deviceData(const PebbloDevice *device, int role) const;
    void refreshLookup();

    DeviceMeasurementLookup *m_measurements = nullptr;
    mutable std::mutex m_lookupLock;
    QHash<quint64, QPair<QString, QString>> m_lookup; // serial -> (label, firmware); first row wins
};
