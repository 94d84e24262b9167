/*
 * Gives a place's anchors their roles and follows the answers until the outcome is known. The
 * checks come first and send nothing; then each anchor gets a fixed set of messages, and m_pending
 * holds those not yet ended. Answers and failures strike entries from it and update the progress
 * per anchor. When the last entry goes, placeSetupFinished reports success only if m_failed was
 * never set on the way.
 */
#include "setupcontrollerdeca.h"

#include "commands.h"
#include "decaplace.h"
#include "decaplacesmodel.h"
#include "devicemanager.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "queries.h"
#include "utils.h"

// Returns false so that a caller can report and leave in one statement.
bool SetupControllerDeca::fail(const QString &placeId, const QString &why)
{
    qCWarning(lcSetup).noquote() << "Place set-up: " + why;
    emit NotificationHub::instance()->warning(why);
    emit placeSetupFinished(placeId, false);
    return false;
}

bool SetupControllerDeca::placeAnchors(const QString &placeId, QList<Anchor> *anchors)
{
    // Entries in m_pending are what marks a set-up as running. A second one would overwrite the
    // place id and progress that the first still reports with.
    if (!m_pending.isEmpty())
        return fail(placeId, tr("A place is still being set up."));
    DecaPlace *place = m_places ? m_places->placeById(placeId) : nullptr;
    if (!place)
        return fail(placeId, tr("The place to set up is not known."));
    for (int position = DecaPlace::FirstPosition; position <= DecaPlace::LastPosition; ++position) {
        // A serial of 0 means that no anchor is assigned to the position, so it is skipped.
        if (const quint64 serial = place->anchorAt(position))
            anchors->append(Anchor{position, serial});
    }
    if (anchors->isEmpty())
        return fail(placeId,
                    tr("The place %1 has no anchors: assign them on the field first.").arg(place->name()));
    // All anchors are checked before the first message is queued, so one offline anchor leaves the
    // others untouched.
    for (const Anchor &anchor : qAsConst(*anchors)) {
        if (!deviceManager()->isDeviceOnline(anchor.serial))
            return fail(placeId, tr("Anchor %1 (%2) is not connected.")
                                     .arg(anchor.position)
                                     .arg(idToHexString(anchor.serial)));
    }
    return true;
}

bool SetupControllerDeca::setupPlace(QString placeID)
{
    QList<Anchor> anchors;
    return placeAnchors(placeID, &anchors) && queueAnchorRoles(placeID, anchors);
}

bool SetupControllerDeca::queueAnchorRoles(const QString &placeId, const QList<Anchor> &anchors)
{
    // The state of the previous set-up is cleared before anything is queued, because the answer
    // handlers write to it.
    m_placeId = placeId;
    m_failed = false;
    m_progress.clear();
    for (const Anchor &anchor : anchors)
        m_progress.append(AnchorProgress{anchor.position, anchor.serial, 0, 0, false});
    emit placeSetupProgress();
    for (const Anchor &anchor : anchors) {
        const quint64 serial = anchor.serial;
        auto *eui = new GetDecaEUI(serial);
        connect(eui, &GetDecaEUI::gotDecaEUI, deviceManager(), &DeviceChannel::updateDecaEUI);
        auto *nid = new GetDecaNID(serial);
        connect(nid, &GetDecaNID::gotDecaNID, deviceManager(), &DeviceChannel::updateDecaNID);
        // The time master feature is also sent as 0 to the other anchors, so one that held it at
        // another position gives it up.
        const QList<Message *> messages{
            new SetFeature(serial, FeatureDecaRole, 1),
            new SetFeature(serial, FeatureDecaTimeMaster, anchor.position == TimeMasterPosition ? 1 : 0),
            new SetFeature(serial, FeatureDecaAlwaysActive, 1), eui, nid};
        for (AnchorProgress &progress : m_progress)
            if (progress.serial == serial)
                progress.total = messages.size();
        for (Message *message : messages) {
            connect(message, &Message::messageDone, this, [this, message] { messageEnded(message, true); });
            connect(message, &Message::messageFailed, this,
                    [this, message] { messageEnded(message, false); });
            connect(message, &Message::messageAborted, this,
                    [this, message] { messageEnded(message, false); });
            // Entered before queueing, so that a message ending inside queue() already finds its
            // entry; a refused one is taken out again.
            m_pending.insert(message, serial);
            if (!queue(message)) {
                m_pending.remove(message);
                // The remaining messages still go out, but the set-up can now only finish as
                // failed.
                m_failed = true;
                noteAnswer(serial, false);
            }
        }
    }
    // With nothing left to wait for, no later answer would report the end, so it is reported here.
    if (m_pending.isEmpty()) {
        emit placeSetupFinished(m_placeId, false);
        return false;
    }
    return true;
}

// These messages are not entered in m_pending, so their answers never count towards a place
// set-up.
void SetupControllerDeca::queryInitialState(quint64 DeviceSerial)
{
    SetupController::queryInitialState(DeviceSerial);
    auto *eui = new GetDecaEUI(DeviceSerial);
    connect(eui, &GetDecaEUI::gotDecaEUI, deviceManager(), &DeviceChannel::updateDecaEUI);
    queue(eui);
    auto *nid = new GetDecaNID(DeviceSerial);
    connect(nid, &GetDecaNID::gotDecaNID, deviceManager(), &DeviceChannel::updateDecaNID);
    queue(nid);
}

void SetupControllerDeca::messageFailed(quint64 DeviceSerial)
{
    SetupController::messageFailed(DeviceSerial);
    deviceFailed(DeviceSerial);
}

void SetupControllerDeca::messageAborted(quint64 DeviceSerial)
{
    SetupController::messageAborted(DeviceSerial);
    deviceFailed(DeviceSerial);
}

// Strikes all pending messages of one device at once and notes a single failure; the other anchors
// carry on. For a device with nothing pending it does nothing, so a repeated report has no effect.
void SetupControllerDeca::deviceFailed(quint64 serial)
{
    // The base gives up the device's other messages with a failed one; they will not answer.
    bool any = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it.value() == serial) {
            // Erasing returns the next entry, so the iterator advances by itself only when the
            // entry stays.
            it = m_pending.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (!any)
        return;
    m_failed = true;
    noteAnswer(serial, false);
    if (m_pending.isEmpty())
        emit placeSetupFinished(m_placeId, false);
}

void SetupControllerDeca::messageEnded(Message *message, bool ok)
{
    // A message that already ended, or was struck by deviceFailed, is no longer in the hash.
    // Leaving here keeps it from being counted twice.
    if (!m_pending.remove(message))
        return;
    noteAnswer(message->getDeviceSerial(), ok);
    if (!ok) {
        m_failed = true;
        qCWarning(lcSetup).noquote() << "Place set-up: " + message->commandTag() + " failed on " +
                                            idToHexString(message->getDeviceSerial());
    }
    // With two anchors and ten messages, nine good answers and one failure still finish as false,
    // whichever came last.
    if (m_pending.isEmpty())
        emit placeSetupFinished(m_placeId, !m_failed);
}

// A failure sticks to the anchor until the next set-up rebuilds the list; later good answers only
// raise its count.
void SetupControllerDeca::noteAnswer(quint64 serial, bool ok)
{
    for (AnchorProgress &anchor : m_progress) {
        if (anchor.serial != serial)
            continue;
        if (ok)
            ++anchor.answered;
        else
            anchor.failed = true;
    }
    emit placeSetupProgress();
}

QVariantList SetupControllerDeca::placeSetupAnchors() const
{
    QVariantList out;
    for (const AnchorProgress &anchor : m_progress) {
        // Failure is tested first: an anchor with four of five answers and one failure is
        // "failed", while four of five without a failure is "waiting".
        const QString state = anchor.failed                     ? QStringLiteral("failed")
                              : anchor.answered >= anchor.total ? QStringLiteral("ok")
                                                                : QStringLiteral("waiting");
        out.append(QVariantMap{{QStringLiteral("position"), anchor.position},
                               {QStringLiteral("serial"), idToHexString(anchor.serial)},
                               {QStringLiteral("answered"), anchor.answered},
                               {QStringLiteral("total"), anchor.total},
                               {QStringLiteral("state"), state}});
    }
    return out;
}
