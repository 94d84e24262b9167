/*
 * Keeps the registry in which devices are looked up by serial, fills it from disk and folds
 * several records of one device into one row. Lookups walk the shared devices model, and answers
 * from devices are written into the record found there. Requests towards a device pass to the
 * interface manager, which has to be set first, as without it they do nothing. A reload releases
 * the links, clears the model, scans for stored records and starts the port scan once the latest
 * of these scans has ended.
 */
#include "devicemanager.h"

#include "deviceservices.h"
#include "devicesmodel.h"
#include "edition.h"
#include "filtereddevicesmodel.h"
#include "heartratebeltmodel.h"
#include "interfacemanager.h"
#include "korvanhelper.h"
#include "pebblodevice.h"
#include "remoteinterface.h"
#include "utils.h"

#include <QDebug>
#include <memory>

namespace {
// Modes of the registry's belt and kit views.
constexpr int kUnassignedBelts = 1;
// These go to the kit lookup as plain numbers, so they have to match the modes its views
// understand.
constexpr int kOnlineKits = 0;
constexpr int kAvailableKits = 1;
constexpr int kChosenKits = 3;
} // namespace

DeviceManager::DeviceManager(DeviceMeasurementLookup *measurementController, DevicesModel *devicesModel,
                             DeviceKitLookup *kitModel, HrBeltModel *beltModel, QObject *parent)
    : LinkDeviceRegistry(parent), m_devicesModel(devicesModel), m_measurements(measurementController),
      m_kits(kitModel), m_beltModel(beltModel)
{
    const bool runs = Edition::current().recordsRuns();
    m_onlineDevices = new FilteredDevicesModel(devicesModel, FilteredDevicesModel::OnlineDevices,
                                               measurementController, kitModel, this);
    m_unassignedDevices = new FilteredDevicesModel(devicesModel,
                                                   runs ? FilteredDevicesModel::UnassignedRunningDevices
                                                        : FilteredDevicesModel::UnassignedDevices,
                                                   measurementController, kitModel, this);
    m_offlineDevices = new FilteredDevicesModel(devicesModel, FilteredDevicesModel::OfflineDevices,
                                                measurementController, kitModel, this);
    m_unassignedAnchors = new FilteredDevicesModel(devicesModel, FilteredDevicesModel::UnassignedAnchors,
                                                   measurementController, kitModel, this);
    m_decaTags = new FilteredDevicesModel(devicesModel, FilteredDevicesModel::PositioningTags,
                                          measurementController, kitModel, this);
    // The kit lookup makes both the belt view and the kit views, so without it neither kind is
    // created, even when a belt model was passed.
    if (!kitModel)
        return;
    m_unassignedBelts = kitModel->createBeltView(beltModel, kUnassignedBelts, this);
    m_kitsOnline = kitModel->createKitView(kOnlineKits, measurementController, devicesModel, this);
    m_kitsAvailable = kitModel->createKitView(kAvailableKits, measurementController, devicesModel, this);
    m_kitsFiltered = kitModel->createKitView(kChosenKits, measurementController, devicesModel, this);
}

DeviceManager::~DeviceManager() = default;

void DeviceManager::setInterfaceManager(InterfaceManager *interfaceManager)
{
    m_interfaceManager = interfaceManager;
}

// ---- Lookups -------------------------------------------------------------------------

PebbloDevice *DeviceManager::findDevice(quint64 serial) const
{
    // There is no early exit: when several records share a serial, the last one in the list is
    // returned. Serial 0 can be such a case, as records added by Bluetooth address alone start
    // with it.
    PebbloDevice *found = nullptr;
    const QList<PebbloDevice *> devices = m_devicesModel->devices();
    for (PebbloDevice *device : devices) {
        if (device->getSerial() == serial)
            found = device;
    }
    return found;
}

// Logs a miss, unlike findDevice, for callers that expect the device to be listed. The result can
// still be null.
PebbloDevice *DeviceManager::getDevice(quint64 serial) const
{
    PebbloDevice *device = findDevice(serial);
    if (!device)
        qDebug() << " DeviceManager was asked for non-existing device: " << idToHexString(serial);
    return device;
}

// The row counts in the full devices model, not in one of the filtered views, whose rows differ.
PebbloDevice *DeviceManager::getDeviceAt(int row) const
{
    PebbloDevice *device = m_devicesModel->getDeviceAt(row);
    if (!device)
        qDebug() << " DeviceManager was asked for non-existing device at index : " << row;
    return device;
}

QList<PebbloDevice *> DeviceManager::getAllDevices() const
{
    return m_devicesModel->devices();
}

bool DeviceManager::hasDevice(quint64 serial) const
{
    return findDevice(serial) != nullptr;
}

bool DeviceManager::isDeviceOnline(quint64 serial) const
{
    const PebbloDevice *device = findDevice(serial);
    return device && device->isOnline();
}

QList<quint64> DeviceManager::getConnectedDeviceSerials() const
{
    QList<quint64> serials;
    const QList<PebbloDevice *> devices = m_devicesModel->devices();
    for (const PebbloDevice *device : devices) {
        if (device->isOnline())
            serials.append(device->getSerial());
    }
    return serials;
}

QList<PebbloDevice *> DeviceManager::getConnectedEditionDevices() const
{
    QList<PebbloDevice *> result;
    const QList<quint64> serials = getConnectedDeviceSerials();
    for (quint64 serial : serials) {
        PebbloDevice *device = findDevice(serial);
        // A serial without a record is skipped, so the result holds no null pointers.
        if (!device)
            continue;
        const bool showAll =
            KorvanHelper::instance()->getSetting(QStringLiteral("ShowAllDeviceTypes")).toBool();
        const QString letter = KorvanHelper::instance()->getFirmwareVariant().left(1);
        // Compares the character at index 12 of the firmware text with the first letter of the
        // variant: "ABCDEFGHIJKLM" fits a variant that starts with "M". A text of 12 characters or
        // fewer yields an empty string, which does not equal any letter.
        if (showAll || device->getFirmware().mid(12, 1) == letter)
            result.append(device);
    }
    return result;
}

QString DeviceManager::deviceFirmware(quint64 serial) const
{
    const PebbloDevice *device = findDevice(serial);
    // An unknown serial gives an empty text and, unlike getDevice, leaves no line in the log.
    return device ? device->getFirmware() : QString();
}

bool DeviceManager::deviceIsCharging(quint64 serial) const
{
    const PebbloDevice *device = findDevice(serial);
    return device && device->isCharging();
}

// ---- Records made and matched ------------------------------------------------------------

bool DeviceManager::addDevice(PebbloDevice *device)
{
    // A record that is already listed is refused but left alive, because the model still uses it.
    if (!device || m_devicesModel->getItems().contains(device))
        return false;
    // Serial 0 means that the serial is not known yet. Such records are not matched with each
    // other, since two different devices may both carry it.
    if (device->getSerial() != 0) {
        if (PebbloDevice *existing = findDevice(device->getSerial())) {
            // Two files of one device (a stale copy, or one synchronised from
            // elsewhere): one row. A record in use stays; otherwise the file
            // read later, the newer one, wins.
            if (existing->isOnline()) {
                qDebug() << " Ignoring a second record of device " << device->getSerialString();
                // The record was handed over with the call, so it is disposed of here and the
                // caller must not keep it after this false. Deletion waits for the event loop, as
                // whoever announced the record may still be touching it.
                device->deleteLater();
                return false;
            }
            qDebug() << " Replacing an older record of device " << device->getSerialString();
            // The older row leaves before the new one is listed, so a lookup by this serial does
            // not meet both.
            dropDuplicate(existing);
        }
    }
    device->updateLastCalibration();
    m_devicesModel->addDevice(device);
    return true;
}

void DeviceManager::dropDuplicate(PebbloDevice *device)
{
    // Erasing is switched off around the removal, so the row goes without its file. That file may
    // be the very one the remaining record uses. The flag is set again at once for later removals.
    m_devicesModel->setEraseOnRemove(false);
    m_devicesModel->removeItem(device);
    m_devicesModel->setEraseOnRemove(true);
    // The record is taken over instead of deleted, so pointers to it held elsewhere stay valid for
    // as long as the manager lives.
    device->setParent(this);
}

bool DeviceManager::addDeviceByBluetoothAddress(const QString &btAddress)
{
    const QList<PebbloDevice *> devices = m_devicesModel->devices();
    for (const PebbloDevice *device : devices) {
        // The addresses are compared as exact text, so another letter case or added separators
        // would count as a different device.
        if (device->getBtAddress() == btAddress)
            return false;
    }
    // The serial stays 0 until addDeviceBySerial meets the same address together with a serial and
    // fills it in.
    auto *device = new PebbloDevice(0, btAddress);
    m_devicesModel->addDevice(device);
    device->saveToDisk();
    qDebug() << "Added device with BluetoothAddress: " << btAddress;
    // Emitted after the record is listed and saved, so a receiver can already look it up.
    emit deviceAdded(btAddress);
    return true;
}

// Returns true when a listed record matched and false when a new one was made. This is the reverse
// of addDeviceByBluetoothAddress, where true means a new record.
bool DeviceManager::addDeviceBySerial(quint64 serial, const QString &btAddress)
{
    const QList<PebbloDevice *> devices = m_devicesModel->devices();
    QList<PebbloDevice *> bySerial;
    QList<PebbloDevice *> byAddress;
    for (PebbloDevice *device : devices) {
        // A record that matches by serial is not tested for its address, so no record lands in
        // both lists and the merge sees each one once.
        if (device->getSerial() == serial)
            bySerial << device;
        else if (!btAddress.isEmpty() && device->getBtAddress() == btAddress)
            byAddress << device;
    }
    if (bySerial.isEmpty() && byAddress.isEmpty()) {
        auto *device = new PebbloDevice(serial, btAddress);
        m_devicesModel->addDevice(device);
        device->saveToDisk();
        qDebug() << "Added device with Serial: " << serial;
        emit deviceAdded(serial);
        return false;
    }
    if (serial == 0) {
        // Nothing to learn from serial 0: a record found by its address stays
        // as it is; records still without a serial take the address.
        if (!btAddress.isEmpty()) {
            for (PebbloDevice *device : qAsConst(bySerial))
                device->setBtAddress(btAddress);
        }
        return true;
    }
    // The order decides which record survives, as mergeRecords keeps the first. For serial 5 and
    // address X, a record with serial 5 stays and takes X, while one with serial 0 and address X
    // is dropped. If only the latter exists, it stays and takes serial 5.
    mergeRecords(bySerial + byAddress, serial, btAddress);
    return true;
}

void DeviceManager::mergeRecords(const QList<PebbloDevice *> &records, quint64 serial,
                                 const QString &btAddress)
{
    // One device met over several links: one row. The record that already
    // carries the serial (the first one, newest) keeps what the user set on
    // it and is the one saved; the others leave the model without writing,
    // and a file of theirs under another name goes, so a restart shows the
    // same row.
    PebbloDevice *keep = records.first();
    // An empty address brings no news, so it must not overwrite one learnt earlier.
    if (!btAddress.isEmpty())
        keep->setBtAddress(btAddress);
    keep->setSerial(serial);
    // Read after the serial is set, so the comparison below uses the name the surviving record has
    // under its final serial.
    const QString kept = keep->getAbsoluteFileName();
    for (PebbloDevice *other : records) {
        if (other == keep)
            continue;
        // Erasing a record whose file name equals the kept one would remove the survivor's own
        // file.
        if (other->getSerial() != 0 && other->getAbsoluteFileName() != kept)
            other->eraseFromDisk();
        dropDuplicate(other);
    }
}

void DeviceManager::setDeviceOnline(quint64 serial, bool online)
{
    PebbloDevice *device = findDevice(serial);
    // Signals go out on a change only, so a second report of the same state does not announce the
    // device twice.
    if (!device || device->isOnline() == online)
        return;
    // The state is stored before the signal, so a receiver that asks isDeviceOnline gets the new
    // answer.
    device->setOnline(online);
    if (online)
        emit deviceConnected(serial);
    else
        emit deviceDisconnected(serial);
}

void DeviceManager::setDeviceLinkConnected(quint64 serial, int interfaceType, bool connected)
{
    PebbloDevice *device = findDevice(serial);
    if (!device)
        return;
    // A device can be reachable over several links at once, so each type sets a flag of its own
    // and leaves the other two alone. An unknown type changes nothing.
    switch (interfaceType) {
    case RemoteInterface::UsbInterfaceType:
        device->setUsbConnected(connected);
        break;
    case RemoteInterface::BluetoothInterfaceType:
        device->setBtConnected(connected);
        break;
    case RemoteInterface::WifiInterfaceType:
        device->setWifiConnected(connected);
        break;
    default:
        break;
    }
}

void DeviceManager::setDeviceBtAddress(quint64 serial, const QString &btAddress)
{
    if (PebbloDevice *device = findDevice(serial))
        device->setBtAddress(btAddress);
}

void DeviceManager::connectLinkReports(quint64 serial, RemoteInterface *link)
{
    PebbloDevice *device = findDevice(serial);
    if (!device || !link)
        return;
    // The unique connection lets this run again for the same device and link without each report
    // arriving twice. It ends by itself when either object is destroyed.
    connect(link, &RemoteInterface::newLinkQuality, device, &PebbloDevice::newWifiLinkQuality,
            Qt::UniqueConnection);
    // Only WiFi-bridge links report ping times.
    if (link->metaObject()->indexOfSignal("newPingTime(double)") >= 0)
        connect(link, SIGNAL(newPingTime(double)), device, SLOT(newPingTime(double)), Qt::UniqueConnection);
}

// ---- Answers of device messages -------------------------------------------------------------

void DeviceManager::updateDeviceState(quint64 devserial, DeviceStates::DeviceState state)
{
    // This handler and the others of this section look the device up with getDevice: an answer for
    // a serial that is not listed is logged and dropped, and no record is made for it.
    if (PebbloDevice *device = getDevice(devserial))
        device->setState(int(state));
}

void DeviceManager::updateDeviceFirmware(quint64 devserial, QString firmware)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setFirmware(firmware);
}

void DeviceManager::updateDeviceBatVoltage(quint64 devserial, quint16 BatteryVoltage)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setBatteryVoltage(BatteryVoltage);
}

void DeviceManager::updateDeviceMemoryLevel(quint64 devserial, uint lastAddress)
{
    // The raw address is passed on; working out a level from it is left to the record.
    if (PebbloDevice *device = getDevice(devserial))
        device->setMemoryLevelFromAddress(quint32(lastAddress));
}

void DeviceManager::updateIsCharging(quint64 devserial, bool isCharging)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setCharging(isCharging);
}

void DeviceManager::updateDeviceLabel(quint64 devserial, QString DeviceLabel)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setLabel(DeviceLabel);
}

void DeviceManager::updateDecaEUI(quint64 devserial, quint64 decaEUI)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setDecaEUI(decaEUI);
}

void DeviceManager::updateDecaNID(quint64 devserial, quint64 decaNID)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setDecaNID(decaNID);
}

void DeviceManager::updateDeviceBTLEaddress(quint64 devserial, quint64 address)
{
    if (getDevice(devserial))
        qDebug() << "Set BTLE Address" << address;
}

void DeviceManager::updateDeviceFeatures(quint64 devserial, quint64 features)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setFeatures(features);
}

void DeviceManager::updateDeviceBtAddress(quint64 devserial, quint64 address)
{
    // The number becomes lower-case hex without separators or leading zeros: 0x00A0B1C2D3E4 is
    // stored as "a0b1c2d3e4". Lookups by address compare this text exactly.
    if (PebbloDevice *device = getDevice(devserial))
        device->setBtAddress(QString::number(address, 16));
}

void DeviceManager::updateChargingCurrent(quint64 devserial, quint8 chargingCurrent)
{
    if (PebbloDevice *device = getDevice(devserial))
        device->setChargingCurrent(chargingCurrent);
}

// ---- Link requests ------------------------------------------------------------------------------

void DeviceManager::writeToDevice(quint64 serial, const QByteArray &frame)
{
    // Nothing is returned, so the caller cannot tell a frame that was dropped for want of an
    // interface manager from one passed on.
    if (m_interfaceManager)
        m_interfaceManager->writeToDevice(serial, frame);
}

void DeviceManager::clearReceiveBuffersOfDevice(quint64 serial)
{
    if (m_interfaceManager)
        m_interfaceManager->clearReceiveBuffersOfDevice(serial);
}

void DeviceManager::tryConnectToDevice(quint64 serial)
{
    // Only the serial is given here; the form with three texts lets the caller name the Bluetooth
    // address and the USB port too.
    if (m_interfaceManager)
        m_interfaceManager->tryConnectToDevice(serial, QString(), QString());
}

void DeviceManager::tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress, QString UsbPort)
{
    if (m_interfaceManager)
        m_interfaceManager->tryConnectToDevice(DeviceSerialString, BluetoothAddress, UsbPort);
}

void DeviceManager::tryConnectAllDevices()
{
    // Walks a copy of the list, so a connection attempt that adds or drops rows does not disturb
    // the loop. Devices that are online already are asked for as well.
    const QList<PebbloDevice *> devices = m_devicesModel->devices();
    for (const PebbloDevice *device : devices)
        tryConnectToDevice(device->getSerial());
}

void DeviceManager::disconnectDeviceQml(QString deviceSerial)
{
    bool ok = false;
    const quint64 serial = idFromHexString(deviceSerial, &ok);
    // Text that does not parse is ignored. Passing it on as 0 would address the serial of records
    // whose real one is not known yet.
    if (ok)
        disconnectDevice(serial);
}

void DeviceManager::disconnectDevice(quint64 serial)
{
    // The interface manager takes the serial as hex text here, while writeToDevice hands it the
    // number.
    if (m_interfaceManager)
        m_interfaceManager->disconnectAllInterfacesOfDevice(idToHexString(serial));
}

// ---- Reload from the devices folder -----------------------------------------------------------------

void DeviceManager::reloadStorables()
{
    // Links are released before the list is emptied: one still up would find no record of its
    // device and could add it anew ahead of the scan.
    if (m_interfaceManager)
        m_interfaceManager->releaseAllConnectedInterfaces();
    m_devicesModel->clear();
    // Reloads may overlap (the start-up and the main window each ask for one): only the latest
    // scan fills the list and resumes the port scan, so no row is listed and then replaced while
    // the screens show it. What an earlier scan read goes once that scan has finished: the
    // scanning thread still marks each record loaded after announcing it.
    const quint64 generation = ++m_reloadGeneration;
    // Each reload has its own list, shared by its two handlers, so overlapping reloads cannot
    // delete each other's records.
    auto unlisted = std::make_shared<QList<PebbloDevice *>>();
    // This record serves to run the scan and carry its signals; it is not added to the model.
    auto *scanner = new PebbloDevice(0, QString());
    // With the manager as context, the handlers run in its thread even when the scan signals from
    // another, so the generation and the list need no lock.
    connect(scanner, &Storable::scanFinished, this, [this, generation, unlisted] {
        qDeleteAll(*unlisted);
        unlisted->clear();
        if (generation == m_reloadGeneration)
            reloadStorablesFinished();
    });
    connect(scanner, &PebbloDevice::loadedDeviceFromDisk, this,
            [this, generation, unlisted](PebbloDevice *device) {
                // Suppose reload 2 starts while scan 1 is running. What scan 1 had listed was
                // cleared, and the counter now stands at 2. Further records of scan 1 compare 1
                // with 2 and go to its unlisted, and its end does not start the port scan.
                if (generation == m_reloadGeneration)
                    addDevice(device);
                else if (device)
                    unlisted->append(device);
            });
    if (m_interfaceManager) {
        // The links of an earlier scan's records would find no listed device and make new ones.
        QPointer<InterfaceManager> links = m_interfaceManager;
        connect(scanner, &PebbloDevice::foundKnownBluetoothAddress, this,
                [this, generation, links](quint64 address, quint64 serial) {
                    // The registration runs in the interface manager's thread, which may be
                    // another one. The pointer is tested again inside, because the manager may be
                    // gone by the time a queued call is run.
                    if (generation == m_reloadGeneration && links)
                        QMetaObject::invokeMethod(links.data(), [links, address, serial] {
                            if (links)
                                links->registerBluetoothDevice(address, serial);
                        });
                });
    }
    // Started last, when every handler is connected, so no record or end of scan can be missed.
    scanner->startScan(true);
}

void DeviceManager::reloadStorablesFinished()
{
    // Stored records are listed by now, so a device found on a port meets its own record instead
    // of being added as new.
    if (m_interfaceManager)
        m_interfaceManager->startScan();
}
