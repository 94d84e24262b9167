/*
 * Turns the choices of a set-up screen into commands for each connected device, in two phases.
 * setupNembi() first makes the checks that can refuse the set-up, and only then changes the
 * measurement and queues features, tracks, measurement id and time device by device. It also arms
 * startNemba(), which runs later, finds its measurement through pendingSetupMeasurement() and
 * reads the serials back from the measurement's kits. The kit must therefore hold its device
 * records before the measurement takes its copy.
 */
#include "setupcontrollernemba.h"

#include "commands.h"
#include "devicemanager.h"
#include "devicerecordkit.h"
#include "edition.h"
#include "kit.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Seconds since the epoch as the device keeps them; an unset time counts as 0.
quint32 deviceSeconds(const QDateTime &time)
{
    return time.isValid() ? quint32(time.toSecsSinceEpoch()) : 0;
}

} // namespace

bool SetupControllerNemba::samplingPlan(quint16 frequency, bool use6xQuats, bool use9xQuats,
                                        bool highSensitivity, SamplingPlan *plan)
{
    // 0 Hz is no sampling rate for the measurement either, quaternions or not.
    if (frequency == 0)
        return false;
    // Quaternions override both the frequency and the sensitivity choice: 50 Hz with 6x gives
    // {200, 0, 0, 3}. With both kinds chosen, 9x decides and the configuration is 5.
    if (use6xQuats || use9xQuats) {
        *plan = {200, 0, 0, quint8(use9xQuats ? 5 : 3)};
        return true;
    }
    // The configuration changes above 200 Hz: with normal sensitivity 200 Hz gives 2 and 201 Hz
    // gives 4; with high sensitivity they give 0 and 1.
    const quint8 config = highSensitivity ? (frequency > 200 ? 1 : 0) : (frequency > 200 ? 4 : 2);
    // Below 20 Hz the base stays at 20 and the motion factor is a whole-number division: 5 Hz
    // gives 4, 7 Hz gives 2. Above 100 Hz the magnetometer factor is rounded up, which keeps its
    // rate at or below 100 Hz: 250 Hz gives 349 / 100 = 3, about 83 Hz.
    if (frequency < 20)
        *plan = {20, quint16(20 / frequency), 0, config};
    else if (frequency <= 100)
        *plan = {frequency, 0, 0, config};
    else
        *plan = {frequency, 0, quint16((frequency + 99) / 100), config};
    return true;
}

// Bits of the old word other than 1 and 19 are dropped, so the LED bits survive only if set again
// here. Old word 0x80802 with LEDs disabled and synchronisation on: the mask leaves 0x80002, and
// the result is 0x60080002.
quint64 SetupControllerNemba::featureWord(quint64 currentFeatures, bool ledsDisabled, bool doSync)
{
    // Keep the device's idle shutdown (1) and Bluetooth (19); charge animation (30) always.
    quint64 word = (currentFeatures & 0x80002) | 0x40000000;
    if (!ledsDisabled)
        word |= 0x7800; // 11 to 14: the LEDs
    if (doSync)
        word |= 0x20000000; // 29: synchronise on start
    return word;
}

QString SetupControllerNemba::setupNembi(Measurement *measurement, bool useAccel, bool useGyr, bool useMag,
                                         bool use6xQuats, bool use9xQuats, bool usePress, bool useTemp,
                                         bool highSensitivity, bool wipeDevice, bool doSync,
                                         bool ledsDisabled, quint16 frequency)
{
    qDebug() << " Run setup for nemba Measurement " << measurement;
    if (!measurement)
        return QString();
    SamplingPlan plan;
    if (!samplingPlan(frequency, use6xQuats, use9xQuats, highSensitivity, &plan)) {
        // 0 Hz has no down-sampling; nothing is sent and the measurement is left as it was.
        qCWarning(lcSetup) << "Data-logger set-up refused: sampling frequency 0";
        emit NotificationHub::instance()->error(tr("Choose a sampling frequency above 0 Hz."));
        return QString();
    }
    Kit *kit = Kit::createForEdition(Edition::fromIndex(Edition::Nemba), random64());
    // The cast gives null for a null kit as well as for one that keeps no device records, so one
    // check covers both; deleting a null kit does nothing.
    auto *records = dynamic_cast<DeviceRecordKit *>(kit);
    if (!records) {
        qCWarning(lcSetup) << "Data-logger set-up refused: no data-logger kit in this build";
        emit NotificationHub::instance()->error(
            tr("Data-logger recordings are not available in this build."));
        delete kit;
        return QString();
    }
    // The measurement keeps a copy; the original (whose device copies the copy shares) lives as long.
    kit->setParent(measurement);

    measurement->setMeasurementType(Edition::Nemba);
    measurement->setSamplingRate(frequency);
    const bool quaternions = use6xQuats || use9xQuats;
    const QList<PebbloDevice *> devices =
        deviceManager() ? deviceManager()->getConnectedEditionDevices() : QList<PebbloDevice *>();
    for (PebbloDevice *device : devices) {
        const quint64 serial = device->getSerial();
        records->addDevice(device, HUMAN_POS_LEFT_HAND);
        queue(new SetFeatures(serial, featureWord(device->getFeatures(), ledsDisabled, doSync)));
        // Queued ahead of the AddTrack commands, so that the reset cannot hit the tracks of this
        // set-up.
        queue(new ResetTracks(serial));
        if (wipeDevice)
            queue(new DeleteMeasurements(serial));
        queue(new SetBaseFreq(serial, plan.baseFrequency));
        const quint16 motionDs = plan.accelGyroDownSampling;
        // Six-axis fusion needs accelerometer and gyroscope, nine-axis the magnetometer too, so
        // those tracks are added even if not chosen, with 0 where a chosen track carries 1.
        if (useAccel || quaternions) {
            for (int id : {0x110, 0x111, 0x112})
                scheduleTrack(measurement,
                              new AddTrack(serial, id, motionDs, useAccel ? 1 : 0, plan.configId));
        }
        if (useGyr || quaternions) {
            for (int id : {0x120, 0x121, 0x122})
                scheduleTrack(measurement, new AddTrack(serial, id, motionDs, useGyr ? 1 : 0, plan.configId));
        }
        if (useMag || use9xQuats) {
            for (int id : {0x130, 0x131, 0x132})
                scheduleTrack(measurement, new AddTrack(serial, id, plan.magnetoDownSampling, useMag ? 1 : 0,
                                                        plan.configId));
        }
        // Pressure and temperature once a second.
        if (usePress) {
            for (int id : {0x210, 0x212}) // MS5637_PRESS, MS5637_ASL
                scheduleTrack(measurement, new AddTrack(serial, id, plan.baseFrequency, 1, 0));
        }
        if (useTemp)
            scheduleTrack(measurement, new AddTrack(serial, 0x211, plan.baseFrequency, 1, 0)); // MS5637_TEMP
        if (use6xQuats)
            scheduleTrack(measurement, new AddTrack(serial, 0x140, 0, 1, plan.configId)); // MPU9250_FUS_Q_DMP
        if (use9xQuats)
            scheduleTrack(measurement, new AddTrack(serial, 0x141, 0, 1, plan.configId)); // MPU9250_FUS_Q_FUS
        queue(new SetMeasurementId(serial, measurement->getId()));
        measurement->addDevice(serial);
        // startNemba() may arm the recording by the device's own clock, so the clock is set as
        // part of the configuration.
        queue(new SetTime(serial, int(deviceSeconds(QDateTime::currentDateTimeUtc()))));
    }
    armStart(measurement, [this]() { startNemba(); });
    Kit *copy = measurement->addKitCopy(kit);
    return copy ? idToHexString(copy->getId()) : QString();
}

void SetupControllerNemba::startNemba()
{
    Measurement *measurement = pendingSetupMeasurement();
    if (!measurement) {
        disarmStart();
        return;
    }
    const quint32 start = deviceSeconds(measurement->getStartTime());
    const quint32 stop = deviceSeconds(measurement->getStopTime());
    QList<quint64> serials;
    for (quint64 kitId : measurement->getKitIds()) {
        if (Kit *kit = measurement->getKit(kitId))
            serials += kit->deviceSerials();
    }
    for (quint64 serial : qAsConst(serials)) {
        // An unset stop time is 0 and so never later than the start: the recording then begins at
        // once, as it does when both times are equal.
        if (stop > start) {
            // Armed: the device records from the start to the stop time by its own clock.
            queueFeature(serial, FEATURE_REC_ON_TIME, 1);
            queue(new SetRecStop(serial, int(stop)));
            queue(new SetRecStart(serial, int(start)));
        } else {
            sendNow(new SetFeature(serial, FEATURE_RECORD, 1));
        }
    }
    // A separate pass: the start or arming commands of all devices are issued before the first
    // request to store settings is queued.
    for (quint64 serial : qAsConst(serials)) {
        queue(new StoreSettings(serial));
        requestDeviceState(serial);
    }
    measurement->saveToDisk();
    disarmStart();
}
