/*
 * Turns a measurement into command sequences for the sensors of its kits and tracks the answers.
 * setupVELOR checks a kit first, then lets setupKitDevice queue everything for each sensor, ending
 * in StoreSettings, and records the sensor in m_kitOfDevice and m_storePending. The
 * acknowledgement of that last command leads to kitStoreAcknowledged, which marks the kit
 * initialised when none of its sensors is pending any more; a failure reported for a tracked
 * sensor drops all tracked sensors of its kit. The belt test reuses the same sequence with a
 * temporary kit but stays out of both containers.
 */
#include "setupcontrollervelor.h"

#include "commands.h"
#include "devicemanager.h"
#include "flashlayout.h"
#include "helper.h"
#include "kitmodel.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "track.h"
#include "utils.h"
#include "velorkit.h"
#include "velortracks.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

namespace {

// Seconds since 1970 do not depend on the time zone of the argument, so local and UTC times may
// both be passed. The 32-bit result holds times up to January 2038.
qint32 epochSeconds(const QDateTime &time)
{
    return qint32(time.toSecsSinceEpoch());
}

// Only the low byte of a stored number is kept, so 300 becomes 44. A setting that does not read as
// an unsigned number gives the fallback.
quint8 lowByteSetting(const char *name, quint8 fallback)
{
    bool ok = false;
    const uint value = Helper::instance()->getSetting(QLatin1String(name)).toUInt(&ok);
    return ok ? quint8(value & 0xFF) : fallback;
}

} // namespace

// The texts keep the context of the generic controller, where the catalogue has them.

SetupControllerVelor::SetupControllerVelor(DeviceManager *deviceManager,
                                           MeasurementController *measurementController, QObject *parent)
    : SetupController(deviceManager, measurementController, parent)
{
    // Read once here, so a changed setting takes effect only with a new controller. The four
    // values are used for long runs; other runs send fixed times.
    m_burstWait = lowByteSetting("VELOR/BtleWaitInBurst", 60);
    m_burstTries = lowByteSetting("VELOR/BtleBurstTries", 2);
    m_burstGap = lowByteSetting("VELOR/BtleWaitBetweenBursts", 120);
    m_timeoutAfter = lowByteSetting("VELOR/BtleTimeoutAfter", 20);
}

// The text parts add up to 12 + 3 + 1 = 16 hexadecimal digits, which fill the 64 bits exactly. For
// example 00000000001F with type t2 gives 0x1F0002. When the address or type is rejected, *value
// is left untouched, so the caller has to initialise it.
bool SetupControllerVelor::beltAddressValue(const QString &address, const QString &type, quint64 *value)
{
    static const QRegularExpression twelveHex(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (!twelveHex.match(address).hasMatch() || (type != QLatin1String("t2") && type != QLatin1String("t3")))
        return false;
    bool ok = false;
    *value = (address + QStringLiteral("000") + type.right(1)).toULongLong(&ok, 16);
    return ok;
}

// An empty address means a kit without a belt and is no error: the result is true with a value of
// 0. Only an address that is present but malformed, or has an unknown type, is reported and
// refused.
bool SetupControllerVelor::kitBeltValue(VelorKit *kit, quint64 *value)
{
    *value = 0;
    const QString address = kit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString();
    if (address.isEmpty() ||
        beltAddressValue(address, kit->getKitAttribute(VelorKit::ATTR_HR_TYPE).toString(), value))
        return true;
    // Sending 0 would leave the sensor looking for a belt that does not exist.
    qCWarning(lcSetup).noquote() << "Kit" << kit->getKitName() << "has an invalid belt address" << address;
    emit hub()->error(
        SetupController::tr(
            "The heart-rate belt address \"%1\" of kit %2 is not valid. Enter the belt's 12-digit "
            "address and type (t2 or t3) and start again.")
            .arg(address, kit->getKitName()));
    return false;
}

// All the checks come before the first queue call, so a refused sensor has received nothing and is
// not yet added to the measurement. Once queueing has begun, the return value is that of queueing
// the final StoreSettings.
bool SetupControllerVelor::setupKitDevice(Measurement *measurement, Kit *kit, int position, bool wipeDevices,
                                          bool btleLongRun, bool useStatusLEDs, bool recordRawData,
                                          bool recordPressure)
{
    auto *velorKit = qobject_cast<VelorKit *>(kit);
    if (!measurement || !velorKit)
        return false;
    // Any position other than 0 is treated as the backpack. A serial of 0 stands for a sensor the
    // kit does not have.
    const quint64 serial = position == 0 ? velorKit->getHipSerial() : velorKit->getBackpackSerial();
    if (serial == 0)
        return false;
    const bool hip = position == 0;
    const QString beltAddress = velorKit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString();
    quint64 beltValue = 0;
    // The belt belongs to the hip sensor alone, so a bad belt address does not stop a backpack
    // sensor at this point; setupVELOR therefore checks it for the whole kit beforehand.
    if (hip && !kitBeltValue(velorKit, &beltValue))
        return false;

    queue(new SetDeviceColor(serial, int(hip ? HipColour : BackpackColour)));
    measurement->addDevice(serial);
    queue(new SetFeatures(serial, useStatusLEDs ? FeaturesWithLeds : FeaturesWithoutLeds));
    if (wipeDevices)
        queue(new DeleteMeasurements(serial));
    queue(new ResetTracks(serial));
    queue(new SetMeasurementId(serial, measurement->getId()));
    queue(new SetPowerMan(serial, 0));
    // The three raw tracks are added whether or not raw data is wanted; recordRawData only
    // switches their fourth argument between 1 and 0.
    for (int id : {0x110, 0x111, 0x112}) // MPU9250_ACC_X_RAW, _Y_RAW, _Z_RAW
        scheduleTrack(measurement, new AddTrack(serial, id, 1, recordRawData ? 1 : 0, 2));
    for (int id : {int(VelorTracks::DSP_VELOR_COUNTS_X_TARGET), int(VelorTracks::DSP_VELOR_STEPS_TARGET)})
        scheduleTrack(measurement, new AddTrack(serial, id, 1, 1, 0));
    // Belt and pressure tracks go to the hip sensor only. For the backpack, btleLongRun and
    // recordPressure have no effect.
    if (hip) {
        if (!beltAddress.isEmpty()) {
            queue(new SetBtleAddress(serial, beltValue));
            if (btleLongRun)
                queue(new SetHrTimes(serial, m_burstWait, m_burstTries, m_burstGap, m_timeoutAfter));
            else
                queue(new SetHrTimes(serial, 10, 5, 3, 20));
            scheduleTrack(measurement, new AddTrack(serial, Track::BLE_HEARTRATE, 0, 1, 0));
            // The R-R track is left out when the firmware cannot be looked up, because the device
            // manager is missing or does not know the device. The comparison is strict: revision
            // 180926000000 itself does not get the track.
            if (deviceManager() && deviceManager()->hasDevice(serial) &&
                FlashLayout::firmwareRevision(deviceManager()->deviceFirmware(serial)) >
                    RrIntervalAfterRevision)
                scheduleTrack(measurement, new AddTrack(serial, Track::BLE_RR_INTERVAL, 0, 1, 0));
        }
        if (recordPressure) {
            scheduleTrack(measurement, new AddTrack(serial, Track::MS5637_PRESS, 128, 1, 0));
            scheduleTrack(measurement, new AddTrack(serial, Track::MS5637_TEMP, 128, 1, 0));
        }
    }
    queue(new SetInactVal(serial, 0x000400B4));
    queue(new SetMotionIRQ(serial, 0x00308003));
    queue(new SetTime(serial, epochSeconds(QDateTime::currentDateTimeUtc())));
    queueFeature(serial, FEATURE_REC_ON_TIME, 1);
    queue(new SetRecStop(serial, epochSeconds(measurement->getStopTime())));
    queue(new SetRecStart(serial, epochSeconds(measurement->getStartTime())));
    // StoreSettings goes last because its acknowledgement stands for the whole sequence. The
    // signal is connected before the message is queued, so no answer can arrive unheard, and the
    // pointer is not used after that.
    auto *store = new StoreSettings(serial);
    connect(store, &Message::messageDone, this, &SetupControllerVelor::kitStoreAcknowledged);
    return queue(store);
}

// Kits that are of another type or not in the configured state are passed over without a message
// and appear in neither list of the report.
void SetupControllerVelor::setupVELOR(Measurement *measurement, bool wipeDevices, bool btleLongRun,
                                      bool useStatusLEDs, bool recordRawData, bool recordPressure)
{
    qDebug() << " Run setup for VELOR Measurement " << measurement;
    if (!measurement)
        return;
    // The refresh stays disconnected while the commands are being queued and is connected again
    // after the loop.
    disconnectRefresh();
    QStringList started;
    QStringList refused;
    for (quint64 kitId : measurement->getKitIds()) {
        auto *kit = qobject_cast<VelorKit *>(measurement->getKit(kitId));
        if (!kit || kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_CONFIGURED)
            continue;
        const QList<quint64> serials = kit->deviceSerials();
        bool inFlight = false;
        QStringList offline;
        // The loop runs through all sensors instead of stopping at the first one offline, so the
        // error can name every missing sensor at once. Without a device manager each sensor counts
        // as offline.
        for (quint64 serial : serials) {
            inFlight = inFlight || m_storePending.contains(serial);
            if (!deviceManager() || !deviceManager()->isDeviceOnline(serial))
                offline << idToHexString(serial).toUpper();
        }
        // Starting again before the answers are in must not queue a second sequence, so such a kit
        // is skipped and counts as neither started nor refused.
        if (inFlight)
            continue; // its set-up is still being answered
        if (serials.isEmpty() || !offline.isEmpty()) {
            qDebug().noquote() << " Kit Offline, could not initialize! " + kit->getKitName();
            emit hub()->error(
                serials.isEmpty()
                    ? SetupController::tr("Kit %1 was not started: it has no sensor. Add its sensors and "
                                          "start again.")
                          .arg(kit->getKitName())
                    : SetupController::tr("Kit %1 was not started: its sensor %2 is not connected. Connect "
                                          "it and start again.")
                          .arg(kit->getKitName(), offline.join(QStringLiteral(", "))));
            refused << kit->getKitName();
            continue;
        }
        // Checked here because the backpack is set up before the hip sensor: setupKitDevice would
        // find a bad belt only after the backpack had its whole sequence. The value itself is not
        // used; setupKitDevice works it out again.
        quint64 beltValue = 0;
        if (!kitBeltValue(kit, &beltValue)) {
            refused << kit->getKitName(); // refused before anything reaches its sensors
            continue;
        }
        bool queued = true;
        for (int position : {1, 0}) {
            const quint64 serial = position == 0 ? kit->getHipSerial() : kit->getBackpackSerial();
            // A kit may have just one of the two sensors. Kits with none were already refused
            // above.
            if (serial == 0)
                continue;
            if (!setupKitDevice(measurement, kit, position, wipeDevices, btleLongRun, useStatusLEDs,
                                recordRawData, recordPressure)) {
                queued = false;
                break;
            }
            // Both entries are needed: the set tells whether an answer is still expected, the hash
            // leads from the serial back to the kit whose state has to change.
            m_kitOfDevice.insert(serial, kit);
            m_storePending.insert(serial);
        }
        if (queued) {
            started << kit->getKitName();
        } else {
            kitSetupFailed(kit->getHipSerial());
            emit hub()->error(
                SetupController::tr("Kit %1 was not started: its sensors could not be sent the set-up. "
                                    "Check that they are connected and start again.")
                    .arg(kit->getKitName()));
            refused << kit->getKitName();
        }
    }
    // The refresh waits a full 3 s from here, counted from the end of the queueing. This and the
    // steps below also run when no kit was started.
    refreshTimer()->setInterval(VelorRefreshDelayMs);
    refreshTimer()->start();
    connectRefresh();
    beginProgress();
    measurement->saveToDisk();
    emit velorStartReported(startReport(measurement->getLabelText(), started, refused));
}

// Picks one of four sentences by which lists are empty. With A and B started and C refused, the
// text ends in "started with A, B; not started: C."
QString SetupControllerVelor::startReport(const QString &measurement, const QStringList &started,
                                          const QStringList &refused)
{
    const QString separator = QStringLiteral(", ");
    // Both lists are also empty when every configured kit is still waiting for answers from an
    // earlier start.
    if (started.isEmpty() && refused.isEmpty())
        return SetupController::tr("Measurement %1: no kit was waiting to be started.").arg(measurement);
    if (started.isEmpty())
        return SetupController::tr("Measurement %1 was not started: no kit could be set up.")
            .arg(measurement);
    // The names are passed in one arg call, which fills all places in a single pass. With chained
    // calls a measurement name containing "%2" would be taken for a place to fill.
    if (refused.isEmpty())
        return SetupController::tr("Measurement %1 started with %2.")
            .arg(measurement, started.join(separator));
    return SetupController::tr("Measurement %1 started with %2; not started: %3.")
        .arg(measurement, started.join(separator), refused.join(separator));
}

// Takes the sensor out of both containers before looking at the rest of its kit. With a hip and a
// backpack sensor, the first answer finds the other one pending and returns; the second finds none
// and sets the state.
void SetupControllerVelor::kitStoreAcknowledged(quint64 serial)
{
    // Answers nobody waits for end here: those of the belt test, which registers no sensor, and
    // late ones after kitSetupFailed dropped the kit.
    if (!m_storePending.remove(serial))
        return;
    QPointer<Kit> kit = m_kitOfDevice.take(serial);
    // The pointer is null when the kit was deleted while its sensors were answering.
    if (!kit)
        return;
    for (auto it = m_kitOfDevice.cbegin(); it != m_kitOfDevice.cend(); ++it) {
        if (it.value() == kit && m_storePending.contains(it.key()))
            return; // another sensor of the kit still has to confirm
    }
    kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_INITIALIZED);
}

// One failing sensor fails its whole kit, since a kit may count as initialised only with all its
// sensors set up.
void SetupControllerVelor::deviceSetupFailed(quint64 serial)
{
    kitSetupFailed(serial);
}

void SetupControllerVelor::kitSetupFailed(quint64 serial)
{
    // Copied out of the hash because the loop below erases the entry. An unknown serial gives a
    // null pointer, so a repeated failure of the same kit has no further effect.
    QPointer<Kit> kit = m_kitOfDevice.value(serial);
    if (!kit)
        return;
    // Every sensor of the kit is set up again on the next try.
    for (auto it = m_kitOfDevice.begin(); it != m_kitOfDevice.end();) {
        if (it.value() == kit) {
            m_storePending.remove(it.key());
            // erase returns the next valid iterator, so the loop must advance only in the other
            // branch.
            it = m_kitOfDevice.erase(it);
        } else {
            ++it;
        }
    }
    // The state is written only if it differs; usually the kit never left the configured state, as
    // it becomes initialised only after the last answer.
    if (kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_CONFIGURED)
        kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_CONFIGURED);
}

// Decides by the kit state which sensors get a stop. Running kits do, and so do initialised ones
// whose start time is still ahead; a kit that is merely configured gets no command.
void SetupControllerVelor::stopVELORRecording(Measurement *measurement)
{
    if (!measurement)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const KitUse &use : measurement->useKits()) {
        auto *kit = qobject_cast<VelorKit *>(use.get());
        if (!kit)
            continue;
        const int state = kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
        // An armed kit would start recording at its start time if left alone.
        const bool armed =
            state == VelorKit::STATE_INITIALIZED && measurement->getStartTime().toSecsSinceEpoch() > now;
        if (state == VelorKit::STATE_RUNNING || armed) {
            for (quint64 serial : kit->deviceSerials())
                stopDeviceRecording(serial);
        } else if (lcSetup().isDebugEnabled()) {
            qCDebug(lcSetup).noquote() << "Kit " + kit->getKitName() + " already stopped.";
        }
    }
}

// Stops the sensors without looking at the kit state, unlike stopVELORRecording.
void SetupControllerVelor::stopVELORKit(Kit *kit)
{
    if (!kit)
        return;
    for (quint64 serial : kit->deviceSerials())
        stopDeviceRecording(serial);
}

// Looks the measurement's kits up by id in the given model and goes by the state found there. Kits
// the model does not hold are skipped, and only those in the configured state have their sensors
// stopped.
void SetupControllerVelor::stopRunningVelorKitsOtherMeasurement(Measurement *measurement,
                                                                KitModel *kitInMeasurementModel)
{
    if (!measurement || !kitInMeasurementModel)
        return;
    for (quint64 kitId : measurement->getKitIds()) {
        Kit *kit = kitInMeasurementModel->getKitById(kitId);
        if (!kit || kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_CONFIGURED)
            continue;
        for (quint64 serial : kit->deviceSerials())
            stopDeviceRecording(serial);
    }
}

// Goes by the selection in the model alone; the kit state is not considered, and each sensor of a
// selected kit is wiped.
void SetupControllerVelor::deleteSelectedVelorKitsMemory(KitModel *model)
{
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *kit = qobject_cast<VelorKit *>(model->getKitAt(row));
        if (!kit || !kit->isSelected())
            continue;
        for (quint64 serial : kit->deviceSerials())
            deleteMeasurementsOnDevice(idToHexString(serial));
    }
}

// Sets up a short-lived measurement on the single connected sensor, which takes the hip role so
// that it gets the belt. The checks come first, so a refused call leaves an earlier test
// untouched.
void SetupControllerVelor::startHrTest(QString hrAddress)
{
    const QList<quint64> online =
        deviceManager() ? deviceManager()->getConnectedDeviceSerials() : QList<quint64>();
    // With several devices connected it would be unclear which one to test, so exactly one is
    // required.
    if (online.size() != 1) {
        qDebug() << "startHrTest(): Fail, no or more than one devices connected!";
        return;
    }
    // Only the validity counts here; setupKitDevice computes the value again from the kit
    // attributes.
    quint64 unused = 0;
    if (!beltAddressValue(hrAddress, QStringLiteral("t2"), &unused)) {
        qDebug() << "startHrTest(): Fail, HR address invalid";
        return;
    }
    if (!measurementController())
        return;
    // A second test replaces the first one's measurement.
    if (Measurement *earlier = pendingSetupMeasurement())
        earlier->deleteLater();
    Measurement *measurement = measurementController()->generateMeasurementOnHost();
    setPendingSetupMeasurement(measurement);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One day is just an upper limit, as stopHrTest normally ends the recording earlier.
    measurement->setStopTime(now.addDays(1));
    measurement->setStartTime(now);

    // A kit for this one call: it must never be stored beside the user's kits.
    VelorKit kit(0);
    // Has to come before the attributes are set, since each change could otherwise save the kit.
    disconnect(&kit, &Storable::persistentChanged, &kit, &Storable::saveToDisk);
    kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(online.first()));
    kit.setKitAttribute(VelorKit::ATTR_HR_ADDRESS, hrAddress);
    kit.setKitAttribute(VelorKit::ATTR_HR_NAME, QStringLiteral("Polar H7"));
    kit.setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t2"));
    kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, 0);
    // The kit lives on the stack and is gone when this returns. That works because only setupVELOR
    // fills m_kitOfDevice, so no pointer to it is kept there. The flags ask for no wipe, long-run
    // belt times and LEDs, without raw data or pressure.
    setupKitDevice(measurement, &kit, 0, false, true, true, false, false);
}

void SetupControllerVelor::stopHrTest()
{
    Measurement *measurement = pendingSetupMeasurement();
    if (!measurement) {
        qDebug() << "stopHrTest(): Fail, not started any test measurement";
        return;
    }
    // The test uses one sensor, so the first serial is the only one. The list is empty if
    // setupKitDevice refused before adding the device; the measurement is still removed then.
    const QList<quint64> serials = measurement->getDeviceSerials();
    if (!serials.isEmpty())
        stopDeviceRecording(serials.first());
    // Only the test's own recording goes: a wipe would also take recordings not uploaded yet.
    measurement->eraseFromDisk();
    // Cleared before the deletion is requested, so a following startHrTest does not find this
    // measurement and delete it again.
    setPendingSetupMeasurement(nullptr);
    measurement->deleteLater();
}
