/*
 * Keeps the device copies inside the listed data-logger kits in step with the live devices and
 * derives each kit's state from its devices. A changed row of the devices model reaches update(),
 * which turns it into a serial, has updateKitDevice() copy the live values, then re-evaluates and
 * refreshes each row whose kit holds that serial. Inserted or reset rows go through
 * updateAllDevices() instead, which refreshes the copies but leaves the kit states alone. The
 * state is a kit attribute that goes from configured to running to stopped, and to uploaded
 * through kitUploaded().
 */
#include "nembakitmodel.h"

#include "devicesmodel.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "nembakit.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QDebug>

namespace {

constexpr int kNembaStateAttribute = NembaKit::ATTR_KIT_STATE;

} // namespace

NembaKitModel::NembaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                             int kitsOfMeasurement)
    : KitModel(devicesModel, measurementController, kitsOfMeasurement)
{
    // The count follows the rows: a screen bound to it learns of every kit added or taken away.
    connect(this, &QAbstractItemModel::rowsInserted, this, &NembaKitModel::deviceCountChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &NembaKitModel::deviceCountChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &NembaKitModel::deviceCountChanged);
    // A kit read from disk holds its devices as they were stored; the rows show them as they are.
    connect(this, &QAbstractItemModel::rowsInserted, this, &NembaKitModel::updateAllDevices);
    connect(this, &QAbstractItemModel::modelReset, this, &NembaKitModel::updateAllDevices);
    using R = KitRole;
    setRoles(&NembaKit::staticMetaObject,
             {R::kitId(KitIDRole, "KitID"),
              // The kit alone is selected: this model keeps no count of selected kits.
              R::selected(SelectedRole, "KitSelected").writtenBy([](Kit *kit, const QVariant &value) {
                  if (qobject_cast<NembaKit *>(kit))
                      kit->setSelected(value.toBool());
              }),
              R::computed(RangeConfig, "SensorRange", [](Kit *kit) {
                  auto *nembaKit = qobject_cast<NembaKit *>(kit);
                  return nembaKit ? QVariant(nembaKit->isHighSensitivity()) : QVariant();
              }).writtenBy([](Kit *kit, const QVariant &value) {
                  if (auto *nembaKit = qobject_cast<NembaKit *>(kit))
                      nembaKit->setHighSensitivity(value.toBool());
              })});
}

void NembaKitModel::reorder()
{
    qCInfo(lcData()) << " Before ordering nemba Kits Model";
    // By the id as text, not as a number ("10" before "9").
    sortKits([](Kit *a, Kit *b) { return a->getKitIdString() < b->getKitIdString(); });
    qCInfo(lcData()) << " After ordering nemba Kits Model";
}

// ---------------------------------------------------------------- state machine

void NembaKitModel::updateKitState(Kit *kit)
{
    if (!kit)
        return;
    const auto allIn = [this, kit](int deviceState) {
        return isKitInDeviceState(kit, deviceState) == KIT_FULLY;
    };
    // An invalid or non-numeric value converts to 0, which is STATE_CONFIGURED, so such a kit
    // counts as configured.
    switch (kit->getKitAttribute(kNembaStateAttribute).toInt()) {
    case NembaKit::STATE_CONFIGURED:
        // Idle devices do not move a configured kit, because they are idle before the recording
        // too; idle means stopped only once the kit has been seen running. The two device states
        // are asked for separately, and only KIT_FULLY for one of them counts.
        if (allIn(PebbloDevice::STATE_RUNNING) || allIn(PebbloDevice::STATE_WAIT_RECORD))
            setKitStateIfChanged(kit, kNembaStateAttribute, NembaKit::STATE_RUNNING);
        break;
    case NembaKit::STATE_RUNNING:
        if (allIn(PebbloDevice::STATE_IDLE) || allIn(PebbloDevice::STATE_LOW_BATTERY))
            setKitStateIfChanged(kit, kNembaStateAttribute, NembaKit::STATE_STOPPED);
        break;
    // Device states do not move a stopped, uploaded or exported kit: a stopped one stays stopped
    // even if its devices record again.
    default:
        break;
    }
}

void NembaKitModel::kitUploaded(Kit *kit)
{
    setKitStateIfChanged(kit, kNembaStateAttribute, NembaKit::STATE_UPLOADED);
}

// ---------------------------------------------------------------- devices

void NembaKitModel::update(QModelIndex indexStart, QModelIndex indexEnd, QVector<int> foo)
{
    Q_UNUSED(indexEnd)
    Q_UNUSED(foo)
    DevicesModel *devices = devicesModel();
    if (!indexStart.isValid() || !devices)
        return;
    bool isSerial = false;
    const quint64 serial =
        idFromHexString(devices->data(indexStart, DevicesModel::DeviceSerialRole).toString(), &isSerial);
    if (!isSerial)
        return;
    // Called once, outside the loop, as it walks the rows itself; it comes first so that a
    // refreshed row finds its copies up to date.
    updateKitDevice(serial);
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (!kit || !kit->deviceSerials().contains(serial))
            continue;
        updateKitState(kit);
        refreshRow(row);
    }
}

void NembaKitModel::updateKitDevice(quint64 serial)
{
    DevicesModel *devices = devicesModel();
    // With no live device of that serial the copies keep the values they have, such as those read
    // from the kit's file.
    const PebbloDevice *live = devices ? devices->getDeviceBySerial(serial) : nullptr;
    if (!live)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        auto *kit = qobject_cast<NembaKit *>(getKitAt(row));
        // getDevice() logs a critical message for a serial the kit lacks, so membership is checked
        // first.
        if (!kit || !kit->deviceSerials().contains(serial))
            continue;
        PebbloDevice *copy = kit->getDevice(serial);
        if (!copy)
            continue;
        // adopt() has cut the copy's own saves, so these setters do not overwrite the live
        // record's file. The body position is not copied: it belongs to the kit and comes from
        // addDevice().
        copy->setState(live->getState());
        copy->setOnline(live->isOnline());
        copy->setUsbConnected(live->isUsbConnected());
        copy->setBtConnected(live->isBtConnected());
        copy->setBatteryVoltage(live->getBatteryVoltage());
        copy->setWifiConnected(live->isWifiConnected());
        copy->newWifiLinkQuality(live->getWifiQuality());
        copy->newPingTime(live->getPingTime());
        copy->setFeatures(live->getFeatures());
        copy->setMemoryLevel(live->getMemoryLevel());
    }
}

// Devices shared between kits are handled repeatedly with the same result: a serial held by 3 kits
// is met 3 times, and each time all 3 copies are updated.
void NembaKitModel::updateAllDevices()
{
    for (int row = 0; row < rowCount(); ++row) {
        if (Kit *kit = getKitAt(row)) {
            for (quint64 serial : kit->deviceSerials())
                updateKitDevice(serial);
        }
    }
}

// Counts records, not distinct devices: kits of 3 and 2 records give 5 even when one serial is in
// both.
int NembaKitModel::getDevicesCount()
{
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (Kit *kit = getKitAt(row))
            count += kit->deviceSerials().size();
    }
    return count;
}

// ---------------------------------------------------------------- QML

QString NembaKitModel::addKitToMeasurement(QString kitID, QString measurementID)
{
    Kit *kit = getKitById(idFromHexString(kitID));
    MeasurementController *controller = measurementController();
    Measurement *measurement =
        controller ? controller->getMeasurement(idFromHexString(measurementID)) : nullptr;
    if (!kit || !measurement)
        return QString();
    Kit *copy = measurement->addKitCopy(kit);
    return copy ? copy->getKitIdString() : QString();
}

QString NembaKitModel::getFirstKitID()
{
    Kit *kit = getKitAt(0);
    return kit ? kit->getKitIdString() : QStringLiteral("0");
}
