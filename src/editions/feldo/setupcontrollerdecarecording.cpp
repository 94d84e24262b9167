// A team-sport measurement: the place's anchors get their roles, the players' shin sensors record as
// tags, the anchors their statistics when the place asks for them; the recording starts once all of
// it was answered and stops on request.

#include "commands.h"
#include "decakit.h"
#include "devicemanager.h"
#include "edition.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "queries.h"
#include "setupcontrollerdeca.h"
#include "track.h"
#include "utils.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

namespace {

// The kits' shin sensors, each once.
QList<quint64> shinSensors(Measurement *measurement)
{
    QList<quint64> serials;
    for (quint64 kitId : measurement->getKitIds()) {
        auto *kit = qobject_cast<DecaKit *>(measurement->getKit(kitId));
        if (!kit)
            continue;
        for (quint64 serial : kit->deviceSerials()) {
            if (!serials.contains(serial))
                serials << serial;
        }
    }
    return serials;
}

} // namespace

bool SetupControllerDeca::setupPlace(Measurement *measurement)
{
    if (!measurement)
        return fail(QString(), tr("There is no measurement to set up."));
    const QString placeId = measurement->getAttribute(QStringLiteral("PlaceID"), QString()).toString();
    QList<Anchor> anchors;
    if (!placeAnchors(placeId, &anchors))
        return false;
    const QList<quint64> tags = shinSensors(measurement);
    if (tags.isEmpty())
        return fail(placeId, tr("No player of the measurement wears a shin sensor: add players with "
                                "sensors to the measurement."));
    for (quint64 serial : tags) {
        if (!deviceManager()->isDeviceOnline(serial))
            return fail(placeId, tr("The shin sensor %1 is not connected.").arg(idToHexString(serial)));
        for (const Anchor &anchor : qAsConst(anchors)) {
            if (anchor.serial == serial)
                return fail(placeId, tr("The device %1 is both an anchor of the place and a player's "
                                        "shin sensor.")
                                         .arg(idToHexString(serial)));
        }
    }

    measurement->setMeasurementType(Edition::Feldo);
    measurement->setSamplingRate(BaseFrequency);
    if (!queueAnchorRoles(placeId, anchors))
        return false;
    bool queued = true;
    for (quint64 serial : tags) {
        queued = setupRecording(measurement, serial,
                                {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                                 Track::DW1000_3DPOSITION},
                                true) &&
                 queued;
    }
    if (measurement->getAttribute(QStringLiteral("PlaceRecordUWBStats"), false).toBool()) {
        for (const Anchor &anchor : qAsConst(anchors))
            queued = setupRecording(measurement, anchor.serial, {Track::DW1000_DECA_STATS}, false) && queued;
    }
    if (!queued) {
        // A refused message means a device will not be ready: nothing starts.
        emit setupFailed();
        return fail(placeId, tr("The set-up of the measurement %1 could not be sent to every device.")
                                 .arg(measurement->getLabelText()));
    }
    // Unstored, the measurement would be unknown after a restart and its recordings lost: the start
    // waits for the outcome of the save, which the GUI thread does not wait for.
    m_storing = true;
    m_startDue = false;
    m_storeFailed = false;
    armStart(measurement, [this]() {
        if (m_storing)
            m_startDue = true;
        else
            startDeca();
    });
    measurement->saveThen(this, [this, measurement = QPointer<Measurement>(measurement), placeId](
                                    bool saved) { measurementStored(measurement.data(), placeId, saved); });
    return !m_storeFailed;
}

void SetupControllerDeca::measurementStored(Measurement *measurement, const QString &placeId, bool saved)
{
    m_storing = false;
    const bool due = m_startDue;
    m_startDue = false;
    // A set-up given up or replaced meanwhile has nothing left to start.
    if (!measurement || pendingSetupMeasurement() != measurement)
        return;
    if (!saved) {
        m_storeFailed = true;
        // Messages still under way must not end the set-up as a success once they are answered.
        m_failed = true;
        disarmStart();
        emit setupFailed();
        fail(placeId, tr("The measurement %1 could not be stored. Check the free space and the rights of "
                         "the session folder.")
                          .arg(measurement->getLabelText()));
        return;
    }
    if (due)
        startDeca();
}

bool SetupControllerDeca::setupRecording(Measurement *measurement, quint64 serial,
                                         std::initializer_list<int> tracks, bool tag)
{
    bool queued = true;
    auto send = [&](Message *message) { queued = queue(message) && queued; };
    if (tag) {
        // A sensor that was an anchor before positions itself as a tag now, and tells the player's
        // tag id (its EUI) the player list shows.
        send(new SetFeature(serial, FeatureDecaRole, 0));
        send(new SetFeature(serial, FeatureDecaTimeMaster, 0));
        auto *eui = new GetDecaEUI(serial);
        connect(eui, &GetDecaEUI::gotDecaEUI, deviceManager(), &DeviceChannel::updateDecaEUI);
        send(eui);
    }
    send(new ResetTracks(serial));
    send(new SetMeasurementId(serial, measurement->getId()));
    send(new SetBaseFreq(serial, BaseFrequency));
    measurement->addDevice(serial);
    for (int id : tracks) {
        const quint16 downSampling = id == Track::DW1000_3DPOSITION || id == Track::DW1000_DECA_STATS
                                         ? quint16(PositionDownSampling)
                                         : quint16(1);
        measurement->addTrackForDevice(serial, quint16(id), 0);
        send(new AddTrack(serial, id, downSampling, 1, 0));
    }
    send(new StoreSettings(serial));
    return queued;
}

void SetupControllerDeca::startDeca()
{
    Measurement *measurement = pendingSetupMeasurement();
    if (!measurement) {
        disarmStart();
        return;
    }
    bool all = true;
    for (quint64 serial : measurement->getDeviceSerials())
        all = sendNow(new SetFeature(serial, FEATURE_RECORD, 1)) && all;
    measurement->setStartTime(QDateTime::currentDateTime());
    measurement->setStopTime(measurement->getStartTime());
    const QString startFailed =
        tr("The start time of the measurement %1 could not be stored.").arg(measurement->getLabelText());
    measurement->saveThen(this, [startFailed](bool saved) {
        if (!saved)
            emit NotificationHub::instance()->error(startFailed);
    });
    requestAllDeviceState(500);
    disarmStart();
    if (!all) {
        emit NotificationHub::instance()->error(
            tr("Not every device of the measurement %1 could be started. Check that all are connected.")
                .arg(measurement->getLabelText()));
        return;
    }
    emit decaRecordingStarted(measurement);
}

bool SetupControllerDeca::stopDecaRecording(Measurement *measurement)
{
    if (!measurement)
        return false;
    QStringList missed;
    // Sent whatever state the registry last saw: a recording just started may not be reported yet.
    for (quint64 serial : measurement->getDeviceSerials()) {
        if (!deviceManager()->isDeviceOnline(serial)) {
            missed << idToHexString(serial);
            continue;
        }
        queueFeature(serial, FEATURE_RECORD, 0);
        requestDeviceState(serial);
    }
    measurement->setStopTime(QDateTime::currentDateTime());
    const QString stopFailed =
        tr("The stop time of the measurement %1 could not be stored.").arg(measurement->getLabelText());
    // Known at once where the save is written here, later where it is queued.
    const auto failed = std::make_shared<bool>(false);
    measurement->saveThen(this, [stopFailed, failed](bool saved) {
        *failed = !saved;
        if (!saved)
            emit NotificationHub::instance()->error(stopFailed);
    });
    if (*failed)
        return false;
    if (!missed.isEmpty()) {
        emit NotificationHub::instance()->warning(
            tr("These devices are not connected and go on recording: %1. Connect them and stop again.")
                .arg(missed.join(", ")));
        return false;
    }
    return true;
}
