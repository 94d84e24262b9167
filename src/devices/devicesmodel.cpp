/*
 * Presents the shared device records to views and QML as rows with roles, and answers look-ups by
 * row, serial number or serial text. Readers on the model's side go through devices() or
 * getDeviceAt(), which turn the stored items back into device records. Label and firmware queries
 * by serial take another path: they read a mutex-guarded copy that is rebuilt when the model
 * signals a change. Edits from QML arrive by serial, are resolved to a row and end in a setter of
 * the record.
 */
#include "devicesmodel.h"

#include "deviceservices.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QDebug>

DevicesModel::DevicesModel(QObject *parent) : StandardModel(parent, true)
{
    qDebug() << " In DevicesModel constructor.  pointer: " << this;
    // The look-up copy follows only what the model announces through these four signals. A label
    // or firmware change reaches other threads once dataChanged has been emitted for it.
    connect(this, &QAbstractItemModel::rowsInserted, this, &DevicesModel::refreshLookup);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &DevicesModel::refreshLookup);
    connect(this, &QAbstractItemModel::modelReset, this, &DevicesModel::refreshLookup);
    connect(this, &QAbstractItemModel::dataChanged, this, &DevicesModel::refreshLookup);
}

void DevicesModel::refreshLookup()
{
    // The new table is built before the lock is taken, so readers on other threads wait only for
    // the swap. The old table is freed after the guard has released the lock. Reading the records
    // themselves is not covered by the lock.
    QHash<quint64, QPair<QString, QString>> lookup;
    const QList<PebbloDevice *> list = devices();
    for (const PebbloDevice *device : list) {
        // With two rows of one serial, labelled "A" and then "B", the copy keeps "A", the same row
        // getDeviceBySerial() finds.
        if (!lookup.contains(device->getSerial()))
            lookup.insert(device->getSerial(), {device->getLabel(), device->getFirmware()});
    }
    std::lock_guard<std::mutex> guard(m_lookupLock);
    m_lookup.swap(lookup);
}

// Returns false for an unknown serial and leaves the caller's string untouched. A null pointer is
// accepted, which makes the call a plain test for presence.
bool DevicesModel::deviceLabel(quint64 serial, QString *label) const
{
    std::lock_guard<std::mutex> guard(m_lookupLock);
    const auto it = m_lookup.constFind(serial);
    if (it == m_lookup.constEnd())
        return false;
    if (label)
        *label = it->first;
    return true;
}

bool DevicesModel::deviceFirmware(quint64 serial, QString *firmware) const
{
    std::lock_guard<std::mutex> guard(m_lookupLock);
    const auto it = m_lookup.constFind(serial);
    if (it == m_lookup.constEnd())
        return false;
    if (firmware)
        *firmware = it->second;
    return true;
}

void DevicesModel::setMeasurementController(DeviceMeasurementLookup *measurements)
{
    m_measurements = measurements;
}

QHash<int, QByteArray> DevicesModel::roleNames() const
{
    // These names are what QML delegates bind to. "Name" delivers the serial text; the label a
    // user can edit is under "DeviceLabel".
    return {
        {BtAddressRole, "BtAddress"},
        {UsbPortRole, "UsbPort"},
        {BtConnRole, "BtConnected"},
        {UsbConnRole, "UsbConnected"},
        {StateRole, "DevState"},
        {StateStringRole, "DevStateString"},
        {DeviceSerialRole, "Name"},
        {OnlineRole, "Online"},
        {FirmwareRole, "Firmware"},
        {BtIdentificationRole, "BtIdentification"},
        {BatteryVoltageRole, "BatteryVoltage"},
        {MemoryLevelRole, "MemoryLevel"},
        {IsChargingRole, "IsCharging"},
        {ChargingCurrentRole, "ChargingCurrent"},
        {DeviceLabel, "DeviceLabel"},
        {DecaNID, "DecaNID"},
        {DecaEUI, "DecaEUI"},
        {DeviceFeatures, "DeviceFeatures"},
        {DeviceRole, "DeviceRole"},
        {DecaAddress, "DecaAddress"},
        {DevicePosition, "DevicePosition"},
        {DeviceLocation, "DeviceLocation"},
        {WifiConnected, "WifiConnected"},
        {WifiQuality, "WifiQuality"},
        {PingTime, "PingTime"},
        {LastCalibration, "LastCalib"},
        {BluetoothEnabled, "BluetoothEnabled"},
    };
}

// The cast is unchecked, so the item list must hold nothing but PebbloDevice records. The result
// is a separate list of the same pointers: it does not follow later row changes and does not keep
// the records alive.
QList<PebbloDevice *> DevicesModel::devices() const
{
    QList<PebbloDevice *> list;
    const QList<Storable *> &items = const_cast<DevicesModel *>(this)->getItems();
    list.reserve(items.size());
    for (Storable *item : items)
        list.append(static_cast<PebbloDevice *>(item));
    return list;
}

PebbloDevice *DevicesModel::getDeviceAt(int row) const
{
    const QList<Storable *> &items = const_cast<DevicesModel *>(this)->getItems();
    // Rows outside the list give null, so the -1 that getRowOfSerial() returns for a miss can be
    // passed straight in.
    if (row < 0 || row >= items.size())
        return nullptr;
    return static_cast<PebbloDevice *>(items.at(row));
}

QVariant DevicesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const PebbloDevice *device = getDeviceAt(index.row());
    if (!device)
        return QVariant();
    return deviceData(device, role);
}

QVariant DevicesModel::deviceData(const PebbloDevice *device, int role) const
{
    switch (role) {
    case BtAddressRole:
        return device->getBtAddress();
    case UsbPortRole:
        return device->getUsbPort();
    case BtConnRole:
        return device->isBtConnected();
    case UsbConnRole:
        return device->isUsbConnected();
    case StateRole:
        return device->getState();
    case StateStringRole:
        return device->getStateString();
    case DeviceSerialRole:
        return device->getSerialString();
    case OnlineRole:
        return device->isOnline();
    case FirmwareRole:
        return device->getFirmware();
    case BtIdentificationRole:
        return device->getBtIdentification();
    case BatteryVoltageRole:
        // Dividing by 1000.0 keeps the fraction that an integer division would drop: 3987 becomes
        // the text "3.99".
        return QString::number(device->getBatteryVoltage() / 1000.0, 'f', 2);
    case MemoryLevelRole:
        return int(device->getMemoryLevel());
    case IsChargingRole:
        return device->isCharging();
    case ChargingCurrentRole:
        return int(device->getChargingCurrent());
    case DeviceLabel:
        return device->getLabel();
    case DecaNID:
        // Passed as decimal text because a QML number is a double, exact only up to 2^53, and a
        // larger 64-bit identifier could lose its last digits.
        return QString::number(device->getDecaNID());
    case DecaEUI:
        return QString::number(device->getDecaEUI());
    case DeviceFeatures:
        return device->getFeatures();
    case DeviceRole:
        return int(device->getDecaRole());
    case DecaAddress:
        return int(device->getDecaAddress());
    case DevicePosition:
        return int(device->getDevicePosition());
    case DeviceLocation:
        return device->getLocation();
    case WifiConnected:
        return device->isWifiConnected();
    case WifiQuality:
        return int(device->getWifiQuality());
    case PingTime:
        return device->getPingTime();
    case LastCalibration:
        return device->getLastCalibration();
    case BluetoothEnabled:
        // The masked bits are not shifted down, so the result is zero or some nonzero value;
        // compare it with 0, not with 1.
        return quint64(device->getFeatures() & PebbloDevice::BluetoothEnabledMask);
    default:
        return QVariant();
    }
}

void DevicesModel::addDevice(PebbloDevice *device)
{
    // Qt allows a parent only within the same thread, so a record living in another thread is
    // listed without becoming the model's child. A parent set earlier is kept.
    if (device && !device->parent() && device->thread() == thread())
        device->setParent(this);
    addItem(device);
    // Skipped while no measurement controller is set; for such a record the measurements model is
    // first requested in getMeasurementsOnDeviceModel().
    if (m_measurements)
        m_measurements->measurementsModelOfDevice(device->getSerial());
}

PebbloDevice *DevicesModel::getDeviceBySerial(quint64 serial) const
{
    const QList<PebbloDevice *> list = devices();
    for (PebbloDevice *device : list) {
        if (device->getSerial() == serial)
            return device;
    }
    qDebug() << "Device with serial " << serial << " not found.";
    return nullptr;
}

// Compares text, not numbers, so letter case and leading zeros count. Pass the text as
// getSerials() delivers it.
int DevicesModel::getRowOfSerial(const QString &serial) const
{
    const QList<PebbloDevice *> list = devices();
    for (int row = 0; row < list.size(); ++row) {
        if (list.at(row)->getSerialString() == serial)
            return row;
    }
    return -1;
}

QObject *DevicesModel::getMeasurementsOnDeviceModel(QString DeviceSerialString)
{
    qDebug() << " getMeasurementsOnDeviceModel for dev serial: " << DeviceSerialString;
    const quint64 serial = idFromHexString(DeviceSerialString);
    // Zero is treated as an unusable serial. Whether a record with that serial is listed is not
    // checked, so any other number reaches the measurement controller.
    if (serial == 0 || !m_measurements) {
        qDebug() << " MeasurementsModel requested for invalid device serial!!! ";
        return nullptr;
    }
    return m_measurements->measurementsModelOfDevice(serial);
}

// An unknown serial gives an empty string, and so does a role whose value has no text form, so an
// empty result does not prove that the device is missing.
QString DevicesModel::getDataBySerial(QString serial, int role)
{
    const PebbloDevice *device = getDeviceAt(getRowOfSerial(serial));
    if (!device)
        return QString();
    return deviceData(device, role).toString();
}

QStringList DevicesModel::getSerials()
{
    QStringList serials;
    const QList<PebbloDevice *> list = devices();
    for (const PebbloDevice *device : list)
        serials.append(device->getSerialString());
    return serials;
}

// Only the label and the location can be written; any other role is logged and ignored.
void DevicesModel::setData(int row, QVariant value, int roleName)
{
    PebbloDevice *device = getDeviceAt(row);
    qDebug() << "Set value in Devicesmodel. Role: " << roleName << " value: " << value << " index: " << row
             << " deivce: " << device;
    if (!device)
        return;
    if (roleName == DeviceLabel) {
        QString text = value.toString();
        // A cleared label falls back to one made from the last four characters of the serial text:
        // a serial ending in "1a2b" gives "Pebblo 1a2b".
        if (text.isEmpty())
            text = QStringLiteral("Pebblo ") + device->getSerialString().right(4);
        device->setLabel(text);
    } else if (roleName == DeviceLocation) {
        device->setLocation(value.value<QVector3D>());
    }
}

void DevicesModel::setDataBySerial(QString deviceSerial, QVariant value, int roleName)
{
    // The row is looked up anew for each write, since a record added at row 0 shifts the rows
    // below it.
    const int row = getRowOfSerial(deviceSerial);
    if (row < 0) {
        qDebug() << "ERROR: Device with serial " << deviceSerial << " not found in model";
        return;
    }
    setData(row, value, roleName);
}
