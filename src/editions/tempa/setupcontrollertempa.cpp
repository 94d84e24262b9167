/*
 * Configures the sensors of a run and then starts their recording. setupTempa() writes the run's
 * data into the measurement, lets setupSensor() queue the commands sensor by sensor, and arms
 * startTempa() as the step that follows the queue. startTempa() takes the measurement back from
 * the base class as the pending one, so it depends on armStart() having come first, and disarms
 * when it is through.
 */
#include "setupcontrollertempa.h"

#include "commands.h"
#include "edition.h"
#include "kit.h"
#include "measurement.h"
#include "track.h"
#include "utils.h"

#include <QDebug>

namespace {

quint64 footSerial(Kit *kit, int attribute)
{
    return idFromHexString(kit->getKitAttribute(attribute).toString());
}

} // namespace

void SetupControllerTempa::setupTempa(Measurement *measurement, QString runNumber, QString runDescription,
                                      bool rawData)
{
    qDebug() << " Run setup for tempa Measurement " << measurement;
    if (!measurement)
        return;
    measurement->setMeasurementType(Edition::Tempa);
    measurement->setSamplingRate(BaseFrequency);
    measurement->setAttribute(QStringLiteral("0"), runNumber);
    measurement->setAttribute(QStringLiteral("1"), runDescription);

    bool anySensor = false;
    // A kit id without a loaded kit is passed over, and the other kits are still set up.
    for (quint64 kitId : measurement->getKitIds()) {
        Kit *kit = measurement->getKit(kitId);
        if (!kit)
            continue;
        // Offline sensors are refused by the queue itself.
        for (quint64 serial : kit->deviceSerials()) {
            setupSensor(measurement, kit, serial, rawData);
            anySensor = true;
        }
    }
    // A run without any foot sensor has nothing to start.
    if (anySensor)
        armStart(measurement, [this]() { startTempa(); });
}

void SetupControllerTempa::setupSensor(Measurement *measurement, Kit *kit, quint64 serial, bool rawData)
{
    // The colour tells left from right. A device of the kit that neither attribute names gets no
    // colour but the same configuration otherwise.
    if (serial == footSerial(kit, ATTR_LEFT_SERIAL))
        queue(new SetDeviceColor(serial, int(LeftColour)));
    else if (serial == footSerial(kit, ATTR_RIGHT_SERIAL))
        queue(new SetDeviceColor(serial, int(RightColour)));
    qDebug().noquote() << "about to setup tempa device " + idToHexString(serial);
    queue(new SetFeatures(serial, Features));
    // The old tracks have to go before the AddTrack commands below, or the reset would wipe the
    // new ones; StoreSettings comes last so that it covers everything queued before it.
    queue(new ResetTracks(serial));
    queue(new SetMeasurementId(serial, measurement->getId()));
    queue(new SetBaseFreq(serial, BaseFrequency));
    queue(new SetIdleOffTime(serial, IdleOffTime));
    measurement->addDevice(serial);
    const quint8 raw = rawData ? 1 : 0;
    for (int id : {0x110, 0x111, 0x112, 0x120, 0x121, 0x122}) // accelerometer and gyroscope
        scheduleTrack(measurement, new AddTrack(serial, id, 1, raw, 4));
    for (int id : {0x130, 0x131, 0x132}) // magnetometer
        scheduleTrack(measurement, new AddTrack(serial, id, 5, raw, 4));
    // The contact tracks pass 1 where the motion tracks pass the caller's raw choice, so rawData
    // does not affect them.
    for (int id : {int(Track::DSP_GROUND_CONTACT_TIME), int(Track::DSP_GROUND_CONTACT_TIME_TIME),
                   int(Track::DSP_GROUND_CONTACT_STATE)})
        scheduleTrack(measurement, new AddTrack(serial, id, 1, 1, 0));
    queue(new StoreSettings(serial));
}

// Without a pending measurement there is nothing to record into, so the start is just disarmed.
// Otherwise the record command bypasses the queue with sendNow(), and disarming waits until the
// measurement is saved.
void SetupControllerTempa::startTempa()
{
    Measurement *measurement = pendingSetupMeasurement();
    if (!measurement) {
        disarmStart();
        return;
    }
    for (quint64 kitId : measurement->getKitIds()) {
        if (Kit *kit = measurement->getKit(kitId)) {
            for (quint64 serial : kit->deviceSerials())
                sendNow(new SetFeature(serial, FEATURE_RECORD, 1));
        }
    }
    requestAllDeviceState(500);
    measurement->saveToDisk();
    disarmStart();
}
