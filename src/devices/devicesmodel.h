#pragma once

#include "standardmodel.h"

#include <QHash>
#include <QStringList>

class DeviceMeasurementLookup;
class PebbloDevice;

// The one list of device records the application shares; newest first.
class DevicesModel : public StandardModel
{
    Q_OBJECT
public:
    enum DeviceRoles {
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

    // Adds at row 0 and has the measurements model of the device made.
    void addDevice(PebbloDevice *device);
    PebbloDevice *getDeviceAt(int row) const;
    // First row with that serial; null (logged) when none.
    PebbloDevice *getDeviceBySerial(quint64 serial) const;
    // First row whose serial text equals serial exactly; -1 when none.
    int getRowOfSerial(const QString &serial) const;
    // Every record, in row order.
    QList<PebbloDevice *> devices() const;

    Q_INVOKABLE QObject *getMeasurementsOnDeviceModel(QString DeviceSerialString);
    Q_INVOKABLE QString getDataBySerial(QString serial, int role);
    Q_INVOKABLE QStringList getSerials();

public slots:
    void setData(int row, QVariant value, int roleName);
    void setDataBySerial(QString deviceSerial, QVariant value, int roleName);

private:
    QVariant deviceData(const PebbloDevice *device, int role) const;

    DeviceMeasurementLookup *m_measurements = nullptr;
};
