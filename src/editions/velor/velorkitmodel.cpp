/*
 * Moves kits through their lifecycle and maps their attributes to list roles. Device changes reach
 * updateKitState, which repeats stepKitState for as long as a step moves the kit on by itself.
 * Uploads and processing are requested by signal, after the kit's state has been set, and
 * kitUploaded takes the kit on from a finished upload. checkIfStateRevert puts kits back to a
 * state from which the lifecycle can continue, and m_stopRequested remembers which devices a stop
 * request has reached.
 */
#include "velorkitmodel.h"

#include "devicesmodel.h"
#include "edition.h"
#include "heartratebelt.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "utils.h"
#include "velorkit.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaMethod>

#include <algorithm>

namespace {

constexpr int kStateAttribute = VelorKit::ATTR_KIT_STATE;
// How many lifecycle steps one trigger may take (one per state at most).
constexpr int kMaxStepsPerTrigger = 8;

} // namespace

VelorKitModel::VelorKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                             int kitsOfMeasurement)
    : KitModel(devicesModel, measurementController, kitsOfMeasurement)
{
    // Read once: a change takes effect at the next start. An edition that only shows these kits runs
    // no automatic mode: nothing there would upload, process or stop what it asks for.
    const QVariant automatic = KorvanHelper::instance()->getSetting(QStringLiteral("VELOR/AutomaticMode"));
    // A setting that was never stored counts as on. An edition that does not run automatic mode
    // keeps it off even when the setting is true.
    m_automaticMode =
        Edition::current().runsAutomaticMode() && (automatic.isValid() ? automatic.toBool() : true);
    using R = KitRole;
    // A device that is not listed shows the number 0 here.
    const QVariant unlisted(0);
    // Writing the name also reorders the list, because reorder sorts by name. The state role has
    // no canWrite, which keeps lifecycle changes out of the edits made through roles.
    setRoles(
        &VelorKit::staticMetaObject,
        {R::kitId(KitIDRole, "KitID"),
         R::text(KitNameRole, "KitName", VelorKit::ATTR_KIT_NAME).canWrite().savesOnWrite().reordersOnWrite(),
         R::number(KitStateRole, "KitCurrentState", kStateAttribute),
         R::text(HipDeviceRole, "KitHipDevice", VelorKit::ATTR_HIP_SERIAL).canWrite().savesOnWrite(),
         R::text(BackpackDeviceRole, "KitBackpackDevice", VelorKit::ATTR_BACKPACK_SERIAL)
             .canWrite()
             .savesOnWrite(),
         R::text(HrAddressRole, "KitHrAddress", VelorKit::ATTR_HR_ADDRESS).canWrite().savesOnWrite(),
         R::text(HrNameRole, "KitHrName", VelorKit::ATTR_HR_NAME).canWrite().savesOnWrite(),
         R::text(HrTypeRole, "KitHrType", VelorKit::ATTR_HR_TYPE).canWrite().savesOnWrite(),
         R::device(BackpackOnlineRole, "KitBackpackOnline", VelorKit::ATTR_BACKPACK_SERIAL,
                   DevicesModel::OnlineRole, unlisted),
         R::device(HipOnlineRole, "KitHipOnline", VelorKit::ATTR_HIP_SERIAL, DevicesModel::OnlineRole,
                   unlisted),
         R::device(HipBatteryRole, "KitHipBattery", VelorKit::ATTR_HIP_SERIAL,
                   DevicesModel::BatteryVoltageRole, unlisted),
         R::device(BackpackBatteryRole, "KitBackpackBattery", VelorKit::ATTR_BACKPACK_SERIAL,
                   DevicesModel::BatteryVoltageRole, unlisted),
         R::device(HipChargingRole, "KitHipCharging", VelorKit::ATTR_HIP_SERIAL, DevicesModel::IsChargingRole,
                   unlisted),
         R::device(BackpackChargingRole, "KitBackpackCharging", VelorKit::ATTR_BACKPACK_SERIAL,
                   DevicesModel::IsChargingRole, unlisted),
         R::selected(SelectedRole, "KitSelected").canWrite(),
         R::computed(RestingEnergyRole, "REE",
                     [](Kit *kit) {
                         // The cast gives null for another kit type, and the role then yields an
                         // invalid QVariant instead of a number.
                         auto *velorKit = qobject_cast<VelorKit *>(kit);
                         return velorKit ? QVariant(velorKit->getRee()) : QVariant();
                     }),
         R::computed(KitStatsRole, "KitStats", [this](Kit *kit) { return QVariant(getKitStats(kit)); })});
}

VelorKitModel::~VelorKitModel() = default;

void VelorKitModel::reorder()
{
    qCDebug(lcData()) << " Before ordering Velor Kits Model";
    sortKits(&KitModel::kitNameLess);
    qCDebug(lcData()) << " After ordering Velor Kits Model";
}

// ---------------------------------------------------------------- kits

quint64 VelorKitModel::createKit(QString name, QString hip, QString backpack, QString hrAddress,
                                 QString hrName, QString hrType)
{
    auto *kit = new VelorKit(random64());
    // The belt address is widened before it is stored, so a new kit holds the same form that
    // readFromStream gives to older ones.
    const QList<QPair<int, QString>> texts = {
        {VelorKit::ATTR_KIT_NAME, name},
        {VelorKit::ATTR_HIP_SERIAL, hip},
        {VelorKit::ATTR_BACKPACK_SERIAL, backpack},
        {VelorKit::ATTR_HR_ADDRESS, HrBeltDevice::widenAddressText(hrAddress)},
        {VelorKit::ATTR_HR_NAME, hrName},
        {VelorKit::ATTR_HR_TYPE, hrType}};
    for (const auto &entry : texts)
        kit->setKitAttribute(entry.first, entry.second);
    kit->setKitAttribute(kStateAttribute, int(VelorKit::STATE_CONFIGURED));
    // All attributes must be set by now: the saved file has to hold them, and addKit reads the
    // belt's address, type and name to announce it.
    kit->saveToDisk();
    addKit(kit);
    reorder();
    return kit->getId();
}

QString VelorKitModel::createKitQML(QString kitName, QString sensorHip, QString sensorBackpack,
                                    QString hrAddress, QString hrName, QString hrType)
{
    return idToHexString(createKit(kitName, sensorHip, sensorBackpack, hrAddress, hrName, hrType));
}

// The belt is announced before the base class takes the kit in, so during the signal the kit has
// not yet been added to this model.
void VelorKitModel::addKit(Kit *kit)
{
    if (!kit)
        return;
    const QString address = kit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString();
    // The receiver owns the record; without one (the kits of a measurement) none is made.
    static const QMetaMethod foundBelt = QMetaMethod::fromSignal(&VelorKitModel::foundKitHrBelt);
    if (!address.isEmpty() && isSignalConnected(foundBelt)) {
        auto *belt = new HrBeltDevice(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), idFromHexString(address),
                                      -127, kit->getKitAttribute(VelorKit::ATTR_HR_TYPE).toString(),
                                      kit->getKitAttribute(VelorKit::ATTR_HR_NAME).toString());
        emit foundKitHrBelt(belt);
    }
    KitModel::addKit(kit);
}

// The comparison is on the exact text, letter case included. The address must come in the widened
// form; one passed without its leading zeros finds no match.
bool VelorKitModel::isHrBeltAssigned(const QString &address)
{
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (kit && kit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString() == address)
            return true;
    }
    return false;
}

// The copy starts at CONFIGURED whatever state the source kit is in, and the source keeps its own
// state. The result is null when the measurement made no copy.
Kit *VelorKitModel::copyKitInto(Measurement *measurement, Kit *kit)
{
    Kit *copy = measurement->addKitCopy(kit);
    if (copy) {
        copy->setKitState(kStateAttribute, VelorKit::STATE_CONFIGURED);
        qCDebug(lcData()).noquote() << "added kit " + kit->getKitName() + " to measurement";
    }
    return copy;
}

void VelorKitModel::addSelectedKitsToMeasurement(QString measurementID)
{
    addSelectedKitsTo(measurementID, [this](Measurement *measurement, Kit *kit) {
        if (!copyKitInto(measurement, kit))
            qCDebug(lcData()) << "ERROR: kit already in measurment!!!";
    });
}

// The selection is cleared on every kit, even when it is not online or the measurement is not
// found. Only kits that are fully online are copied.
void VelorKitModel::addOnlineKitsToMeasurement(quint64 measurementId)
{
    MeasurementController *controller = measurementController();
    Measurement *measurement = controller ? controller->getMeasurement(measurementId) : nullptr;
    for (int row = 0; row < rowCount(); ++row) {
        Kit *kit = getKitAt(row);
        if (!kit)
            continue;
        kit->setSelected(false);
        if (measurement && isKitOnline(kit) == KIT_FULLY)
            copyKitInto(measurement, kit);
    }
}

bool VelorKitModel::isKitReady(Kit *kit)
{
    if (!kit)
        return false;
    const bool devicesReady = isKitOnline(kit) == KIT_FULLY &&
                              isKitInDeviceState(kit, PebbloDevice::STATE_IDLE) == KIT_FULLY &&
                              isKitCharged(kit) == KIT_FULLY;
    if (!devicesReady)
        return false;
    // A kit of a measurement must also still be CONFIGURED, which is stored as 0 and compared here
    // as text. In the general kit list the state plays no part.
    return !isKitsOfMeasurement() || getKitAttributeById(kit->getId(), kStateAttribute) == QLatin1String("0");
}

// A kit without a stored state converts to 0, which is CONFIGURED, and so counts as not started.
bool VelorKitModel::isKitStarted(Kit *kit)
{
    return kit && kit->getKitAttribute(kStateAttribute).toInt() != VelorKit::STATE_CONFIGURED;
}

QString VelorKitModel::kitStateToString(int state)
{
    switch (state) {
    case VelorKit::STATE_CONFIGURED:
        return tr("Idle");
    case VelorKit::STATE_INITIALIZED:
        return tr("Initializing");
    case VelorKit::STATE_RUNNING:
        return tr("Running");
    case VelorKit::STATE_STOPPED:
        return tr("Stopped");
    case VelorKit::STATE_UPLOADED:
        return tr("Uploaded");
    case VelorKit::STATE_PROCESSED:
        return tr("Processed");
    case VelorKit::STATE_UPLOADING:
        return tr("Uploading");
    case VelorKit::STATE_PROCESSING:
        return tr("Processing");
    default:
        return tr("Unknown Kit State");
    }
}

quint8 VelorKitModel::getKitsProcessed()
{
    return quint8(getKitNumberInState(kStateAttribute, VelorKit::STATE_PROCESSED));
}

// ---------------------------------------------------------------- lifecycle

bool VelorKitModel::isKitQuiet(Kit *kit)
{
    // One device in any of these states is enough to keep the kit from being quiet. NOT_CONNECTED
    // is among them because a device out of reach may still be recording, so its silence is not
    // taken as a stop.
    for (int deviceState : {PebbloDevice::STATE_WAIT_RECORD, PebbloDevice::STATE_RUNNING,
                            PebbloDevice::STATE_INIT, PebbloDevice::STATE_NOT_CONNECTED}) {
        if (isKitInDeviceState(kit, deviceState) != KIT_NONE)
            return false;
    }
    return true;
}

// Gives false outside automatic mode and without a current measurement, which holds back both the
// stop request and the upload.
bool VelorKitModel::stopTimePassed() const
{
    Measurement *measurement = currentMeasurement();
    return m_automaticMode && measurement && measurement->getStopTime() < QDateTime::currentDateTime();
}

// Suppose only the hip is online at first: its serial is recorded and the stop is asked for. When
// the backpack connects, the online set minus the recorded one leaves the backpack, so the kit is
// asked again. With no device online the first call still emits and records an empty set, and the
// first device to appear triggers another request.
void VelorKitModel::requestStop(VelorKit *kit)
{
    QSet<quint64> online;
    for (quint64 serial : kit->deviceSerials()) {
        if (getDeviceData(serial, DevicesModel::OnlineRole).toBool())
            online.insert(serial);
    }
    // Every device change of a running kit comes here; the devices already asked are not asked again.
    auto asked = m_stopRequested.find(kit->getId());
    if (asked != m_stopRequested.end() && (online - asked.value()).isEmpty())
        return;
    // Recorded before the signal, so that a device change handled during the emit finds these
    // devices already asked and does not repeat the request.
    m_stopRequested[kit->getId()].unite(online);
    emit stopKit(kit);
}

bool VelorKitModel::stepKitState(VelorKit *kit)
{
    const int state = kit->getKitAttribute(kStateAttribute).toInt();
    qCDebug(lcData()).noquote() << "Kit " + kit->getKitName() + "is in state" + kitStateToString(state);
    // However the kit left RUNNING, its record is dropped, so that a later run can be asked to
    // stop again.
    if (state != VelorKit::STATE_RUNNING)
        m_stopRequested.remove(kit->getId());
    Measurement *measurement = currentMeasurement();
    switch (state) {
    case VelorKit::STATE_INITIALIZED:
        if (isKitInDeviceState(kit, PebbloDevice::STATE_RUNNING) == KIT_FULLY ||
            isKitInDeviceState(kit, PebbloDevice::STATE_WAIT_RECORD) == KIT_FULLY) {
            setKitStateIfChanged(kit, kStateAttribute, VelorKit::STATE_RUNNING);
            return true;
        }
        return false;
    case VelorKit::STATE_RUNNING:
        // Quiet devices end the run in either mode and at any time. The stop time matters only for
        // asking devices that are still busy.
        if (isKitQuiet(kit)) {
            m_stopRequested.remove(kit->getId());
            setKitStateIfChanged(kit, kStateAttribute, VelorKit::STATE_STOPPED);
            return true;
        }
        if (stopTimePassed())
            requestStop(kit);
        return false;
    case VelorKit::STATE_STOPPED:
        // Outside automatic mode, or before the stop time, the kit rests in STOPPED. Quietness is
        // tested again because a device may have changed state or lost its connection since the
        // kit stopped.
        if (measurement && stopTimePassed() && isKitQuiet(kit)) {
            const quint64 measurementId = measurement->getId();
            // The state changes before the signal goes out: UPLOADING has no step of its own, so a
            // device change arriving during the upload cannot request it a second time.
            kit->setKitState(kStateAttribute, VelorKit::STATE_UPLOADING);
            emit startUploadKit(measurementId, kit);
        }
        return false;
    case VelorKit::STATE_UPLOADED:
        // Without automatic mode the kit stays UPLOADED. With it, the move to PROCESSING again
        // comes before the request and keeps it from being repeated.
        if (measurement && m_automaticMode) {
            kit->setKitState(kStateAttribute, VelorKit::STATE_PROCESSING);
            emit startProcessKit(measurement->getId(), kit, VelorProcessorId);
        }
        return false;
    case VelorKit::STATE_PROCESSED:
        // Only in automatic mode: without it nobody receives the request and the kit would stay
        // PROCESSING until the measurement is loaded again.
        if (measurement && m_automaticMode && kit->needsReprocessing(VelorProcessorId)) {
            kit->setKitState(kStateAttribute, VelorKit::STATE_PROCESSING);
            emit startProcessKit(measurement->getId(), kit, VelorProcessorId);
        }
        return false;
    default:
        return false;
    }
}

// Takes a RUNNING kit with quiet devices after the stop time: the first step sets STOPPED and
// returns true, the second sets UPLOADING, emits the request and returns false, which ends the
// loop. The step limit guards against a cycle if further transitions are added.
void VelorKitModel::updateKitState(Kit *kit)
{
    auto *velorKit = qobject_cast<VelorKit *>(kit);
    if (!velorKit)
        return;
    // A step that moved the kit on is followed by the step of its new state: a kit whose devices
    // stopped on their own at the stop time asks for its upload at once, not at some later device change.
    for (int step = 0; step < kMaxStepsPerTrigger && stepKitState(velorKit); ++step) {
    }
}

// The step that follows at once lets automatic mode go straight on to processing, without waiting
// for a device change.
void VelorKitModel::kitUploaded(Kit *kit)
{
    if (!kit)
        return;
    setKitStateIfChanged(kit, kStateAttribute, VelorKit::STATE_UPLOADED);
    updateKitState(kit);
}

// Acts only on a PROCESSED kit. Going back to UPLOADED makes the next step request processing
// without asking needsReprocessing; outside automatic mode the kit stays UPLOADED.
void VelorKitModel::resetKitProcessed(QString kitID)
{
    Kit *kit = getKitById(idFromHexString(kitID));
    if (!kit || kit->getKitAttribute(kStateAttribute).toInt() != VelorKit::STATE_PROCESSED)
        return;
    kit->setKitState(kStateAttribute, VelorKit::STATE_UPLOADED);
    updateKitState(kit);
}

void VelorKitModel::addMissingKitDevices(Measurement *measurement)
{
    // Older measurement files did not record which devices were uploaded. A measurement not read from
    // a file (version 0) keeps its own record.
    const quint64 version = measurement->getFileVersion();
    if (version == 0 || version >= 20170706)
        return;
    const QList<Storable *> kits = *measurement->getKits();
    for (Storable *item : kits) {
        auto *kit = qobject_cast<VelorKit *>(item);
        // The test goes by rank, so a kit still UPLOADING is passed over although its stored
        // number is higher than that of UPLOADED.
        if (!kit ||
            !kit->isStateAtLeast(kit->getKitAttribute(kStateAttribute).toInt(), VelorKit::STATE_UPLOADED))
            continue;
        for (quint64 serial : {kit->getHipSerial(), kit->getBackpackSerial()}) {
            if (serial != 0 && !measurement->isDeviceUploaded(serial))
                measurement->setDeviceUploaded(serial);
        }
    }
}

void VelorKitModel::checkIfStateRevert(Measurement *measurement)
{
    if (!measurement)
        return;
    // Forgetting earlier requests lets devices that are still running be asked to stop again.
    m_stopRequested.clear();
    // The marks are added before the removal that follows, so those derived from a kit's state go
    // through the same check for data as the recorded ones.
    addMissingKitDevices(measurement);
    measurement->removeUploadedDevicesWithoutData();
    for (int row = 0; row < rowCount(); ++row) {
        auto *kit = qobject_cast<VelorKit *>(getKitAt(row));
        if (!kit)
            continue;
        const int state = kit->getKitAttribute(kStateAttribute).toInt();
        bool missing = false;
        for (quint64 serial : {kit->getHipSerial(), kit->getBackpackSerial()})
            missing = missing || (serial != 0 && !measurement->isDeviceUploaded(serial));
        // A kit whose device data is gone goes back to STOPPED; only otherwise is an interrupted
        // processing taken back to UPLOADED.
        if (missing && kit->isStateAtLeast(state, VelorKit::STATE_UPLOADED)) {
            kit->setKitState(kStateAttribute, VelorKit::STATE_STOPPED);
            // Needed because state still holds the old value: a PROCESSING kit would otherwise
            // reach its case below and be set to UPLOADED despite its missing data.
            continue;
        }
        // Each case picks a state that stepKitState can act on. From INITIALIZED, devices that
        // have already finished would never lead on, whereas RUNNING turns into STOPPED once they
        // are quiet. UPLOADING and PROCESSING have no step, so they go back to the state that
        // issues their request. No step is taken here; that is left to the next updateKitState.
        switch (state) {
        case VelorKit::STATE_INITIALIZED:
            kit->setKitState(kStateAttribute, VelorKit::STATE_RUNNING);
            break;
        case VelorKit::STATE_UPLOADING:
            kit->setKitState(kStateAttribute, VelorKit::STATE_STOPPED);
            break;
        case VelorKit::STATE_PROCESSING:
            kit->setKitState(kStateAttribute, VelorKit::STATE_UPLOADED);
            break;
        default:
            break;
        }
    }
}
