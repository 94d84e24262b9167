/*
 * Uploads recordings from the devices to this computer, one at a time on a device but on several
 * devices side by side. A request reads the device's table and queues a device and measurement
 * pair in m_pending. Once the table is read, the pair moves to m_active and gets a session, which
 * goes from the header page to the data pages and then to a commit or a discard. The end of a
 * session lets the device's next queued pair start. Results gather in m_round until nothing is
 * active, queued or waiting for a table; then one final report goes out.
 */
#include "uploadcontroller.h"

#include "allocationtable.h"
#include "commands.h"
#include "deleteflashblock.h"
#include "deviceupload.h"
#include "flashlayout.h"
#include "kit.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementsmodel.h"
#include "notificationhub.h"
#include "queries.h"
#include "timescale.h"
#include "uploaddatapages.h"
#include "uploadheader.h"
#include "uploadmat.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {
// The highest fraction an upload still in progress reports (the screens round it to 99%).
constexpr double kLastInProgressFraction = 0.995;

QString hex(quint64 value)
{
    return idToHexString(value);
}
} // namespace

UploadController::UploadController(DeviceChannel *deviceManager, MeasurementController *measurementController,
                                   RecordController *recordController, ProcessingService *processorController)
    : AppController(deviceManager), m_devices(deviceManager), m_measurements(measurementController),
      m_recordController(recordController), m_processorController(processorController),
      m_hub(NotificationHub::instance())
{
    // The timer repeats until finishRound() stops it; startProgressTimer() sets its interval.
    m_progressTimer.setSingleShot(false);
    connect(&m_progressTimer, &QTimer::timeout, this, &UploadController::reportProgressToGUI);
    if (m_devices)
        connect(m_devices, &DeviceChannel::deviceDisconnected, this, &UploadController::deviceGone);
}

UploadController::~UploadController()
{
    m_progressTimer.stop();
    // The last signals of the remaining messages must not reach this object any more. They are
    // disposed of here rather than by the base class: the data-page readers are deleted in their
    // own threads, where they still drop their connections to this controller and read its
    // address, so they all go, and their threads end, before this controller does.
    for (const QPointer<Message> &message : qAsConst(m_listenedTo)) {
        // The list holds guarded pointers, which turn null when their message is deleted
        // elsewhere.
        if (!message)
            continue;
        // Disconnected before the withdrawal: the handler of disposed takes entries out of
        // m_listenedTo, which this loop is still walking.
        QObject::disconnect(message, nullptr, this, nullptr);
        withdrawMessage(message);
    }
    m_readerThreads.joinAll();
}

// Takes the message over in both cases. When scheduling is refused the message is deleted here, so
// a caller that gets false must not touch it again; when it is accepted the message is also
// listened to, which lets the destructor withdraw it.
bool UploadController::scheduleOwn(Message *message)
{
    if (!scheduleMessage(message)) {
        delete message;
        return false;
    }
    listenTo(message);
    return true;
}

void UploadController::listenTo(Message *message)
{
    // Entries whose message has been deleted are swept out at each addition, so the list does not
    // grow with the number of uploads made.
    m_listenedTo.removeAll(nullptr);
    m_listenedTo.append(message);
    // A reader in a thread of its own may be destroyed there once disposed of: from then on this
    // thread neither keeps nor signals it.
    connect(message, &Message::disposed, this, [this, message] {
        // The direct connection runs this inside the emit, in the emitter's thread. By the time
        // the emitter goes on to destroy the message, abortAllUploadMessages can no longer call
        // into it.
        m_listenedTo.removeAll(message);
        disconnect(this, &UploadController::abortAllUploadMessages, message, &Message::abort);
    }, Qt::DirectConnection);
}

QString UploadController::stagingFolder() const
{
    return m_stagingFolder.isEmpty() ? KorvanHelper::instance()->getDataPath() : m_stagingFolder;
}

QString UploadController::deviceName(quint64 deviceSerial) const
{
    const QString label = KorvanHelper::instance()->getDeviceLabelBySerial(deviceSerial);
    // A label that is empty, a dash or just the serial in hex tells the user nothing more, so the
    // hex serial stands alone. Otherwise a label Left gives Left followed by the hex serial in
    // brackets.
    return label.isEmpty() || label == QLatin1String("-") || label == hex(deviceSerial)
               ? hex(deviceSerial)
               : label + " (" + hex(deviceSerial) + ")";
}

// Either record alone keeps a device busy, because they do not change together. A session is
// entered before m_active at the start, and a failed upload can leave m_active while its session
// is still ending. A session pointer that has turned null does not count.
bool UploadController::isBusy(quint64 deviceSerial) const
{
    return m_active.contains(deviceSerial) || m_sessions.value(deviceSerial);
}

void UploadController::startProgressTimer()
{
    // Set even when the timer is already ticking, since finishRound() reports nothing for a round
    // that is not marked as running.
    m_round.running = true;
    if (!m_progressTimer.isActive()) {
        m_progressTimer.setInterval(TimeScale::scaled(ProgressIntervalMs));
        m_progressTimer.start();
    }
}

// Adds one line to the round's final report. A single line is enough to make finishRound() report
// the round as incomplete, even if other uploads succeeded, unless the round was cancelled. No
// timer is started here: the report waits for the round's end.
void UploadController::noteFailure(quint64 deviceSerial, const QString &reason)
{
    m_round.failures << deviceName(deviceSerial) + ": " + reason;
    m_round.running = true;
}

// ---------------------------------------------------------------- asking for uploads

void UploadController::uploadMATfromAllDevices()
{
    // This reads the tables without queueing an upload, so unless others are queued,
    // deviceMATcomplete() just records what the devices hold.
    for (quint64 serial : m_devices->getConnectedDeviceSerials())
        uploadMatFromDevice(serial);
}

void UploadController::deleteAllDataBlocks()
{
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        // Every block but the first of LUN 0 (which holds nothing of the recordings).
        auto *erase = new DeleteFlashBlock(serial, FlashAddress(0, 1, 0), FlashAddress(1, 4095, 0));
        // A refused message still belongs to the caller. An accepted one is not entered in
        // m_listenedTo, so the destructor's loop does not cover it.
        if (!scheduleMessage(erase))
            delete erase;
    }
}

void UploadController::getLastAddress()
{
    for (quint64 serial : m_devices->getConnectedDeviceSerials()) {
        auto *query = new GetLastAddress(serial);
        if (!scheduleMessage(query))
            delete query;
    }
}

void UploadController::uploadMeasurement(Measurement *measurement)
{
    if (!measurement)
        return;
    qCDebug(lcUpload).noquote() << " Uploading measurement: " + hex(measurement->getId());
    QList<quint64> accepted;
    QList<quint64> offline;
    for (quint64 serial : measurement->getDeviceSerials()) {
        if (m_devices->isDeviceOnline(serial))
            accepted << serial;
        else
            offline << serial;
    }
    // This return comes before the offline devices are noted, so a request that finds no device
    // online leaves the m_round of uploads already under way as it was.
    if (accepted.isEmpty()) {
        // Nothing was uploaded: never reported as done.
        m_hub->sendProgressMeasurementNotFound();
        emit uploadsFinished(NothingToUpload,
                             tr("No data to upload. Measurement not found or all devices offline."));
        return;
    }
    for (quint64 serial : qAsConst(offline))
        noteFailure(serial, tr("offline"));
    for (quint64 serial : qAsConst(accepted)) {
        // The device's table is read anew for each request, because the upload takes its address
        // range from it. The pair queued next waits until deviceMATcomplete() calls
        // CheckPendingUploads().
        uploadMatFromDevice(serial);
        scheduleUpload(serial, measurement->getId());
    }
}

void UploadController::uploadKitMeasurement(Measurement *measurement, bool forceUpload)
{
    if (!measurement)
        return;
    QList<QPair<quint64, quint64>> accepted; // device, measurement
    QStringList incompleteLines;
    for (quint64 kitId : measurement->getKitIds()) {
        Kit *kit = measurement->getKit(kitId);
        if (!kit) {
            qCritical() << " Kit assigned to measurement was returned as NULL";
            continue;
        }
        // Without forceUpload a kit that is still uploading or being processed is passed over
        // without a failure line, so a request made only of such kits ends as nothing to upload.
        if (!forceUpload && kit->isUploadingOrProcessing())
            continue;
        QString missing;
        const QList<QPair<quint64, QString>> sensors = kit->uploadSensors();
        for (const auto &sensor : sensors) {
            // A serial of 0 is skipped in silence: it is neither uploaded nor listed as missing.
            if (sensor.first == 0)
                continue;
            if (m_devices->isDeviceOnline(sensor.first)) {
                accepted.append({sensor.first, measurement->getId()});
            } else {
                // Missing sensors of one kit are joined with slashes: with A and B offline in kit
                // K, missing becomes A/B and the kit's line reads K: A/B.
                missing += (missing.isEmpty() ? QString() : QStringLiteral("/")) + sensor.second;
                noteFailure(sensor.first, kit->getKitName() + " " + sensor.second + ": " + tr("offline"));
            }
        }
        if (!missing.isEmpty())
            incompleteLines << kit->getKitName() + ": " + missing + "\n";
    }
    if (accepted.isEmpty()) {
        // The loop above has already put the offline sensors into m_round. If nothing else is
        // under way they are dropped here, as the message below covers them; otherwise the round
        // goes on and its final report names them.
        if (m_active.isEmpty() && m_pending.isEmpty() && m_tablesOutstanding.isEmpty())
            m_round = Round();
        m_hub->sendProgressMeasurementNotFound();
        emit uploadsFinished(NothingToUpload,
                             tr("No data to upload. Measurement not found or all devices offline."));
        return;
    }
    // This early notice goes out once it is certain that something will be uploaded. The same
    // sensors come up again in the final report, through the failures noted above.
    if (!incompleteLines.isEmpty())
        m_hub->sendProgressUploadIncomplete(incompleteLines.join(QString()));
    for (const auto &upload : qAsConst(accepted)) {
        uploadMatFromDevice(upload.first);
        scheduleUpload(upload.first, upload.second);
    }
}

void UploadController::uploadKit(quint64 measurementID, Kit *kit)
{
    if (!kit)
        return;
    bool any = false;
    for (quint64 serial : kit->deviceSerials()) {
        if (!m_devices->isDeviceOnline(serial)) {
            noteFailure(serial, kit->getKitName() + ": " + tr("offline"));
            continue;
        }
        // One online device is enough to make this a real round, in which the offline ones appear
        // as failures in the final report.
        any = true;
        uploadMatFromDevice(serial);
        scheduleUpload(serial, measurementID);
    }
    // While other uploads are under way nothing is sent here: the offline lines stay in m_round
    // and come out with that round's report. With nothing under way they are dropped in favour of
    // the message below.
    if (!any && m_active.isEmpty() && m_pending.isEmpty() && m_tablesOutstanding.isEmpty()) {
        m_round = Round();
        m_hub->sendProgressMeasurementNotFound();
        emit uploadsFinished(NothingToUpload,
                             tr("No data to upload. Measurement not found or all devices offline."));
    }
}

void UploadController::uploadMatFromDevice(quint64 deviceSerial)
{
    if (deviceSerial == 0)
        return;
    // The recordings found by an earlier read are dropped, so that a recording since erased from
    // the device is not found again through an old entry.
    if (MeasurementsModel *found = m_measurements->getMeasurementsModelForDevice(deviceSerial))
        found->clear();
    // Cleared before the table is asked for; done after scheduling, it could throw away part of
    // the answer.
    m_devices->clearReceiveBuffersOfDevice(deviceSerial);
    auto *table = new UploadMAT(deviceSerial);
    connect(table, &UploadMAT::deviceMATcomplete, this, &UploadController::deviceMATcomplete,
            Qt::UniqueConnection);
    // A table that cannot be read must not leave the device's uploads waiting.
    connect(table, &Message::messageAborted, this, &UploadController::tableFailed);
    table->resetMessage();
    table->setDeviceSerial(deviceSerial);
    if (!scheduleOwn(table))
        return;
    // Entered only once the table is scheduled, because an entry here holds the round open until
    // deviceMATcomplete() or tableFailed() takes it out.
    m_tablesOutstanding.insert(deviceSerial);
    startProgressTimer();
}

// Queues the pair and sends nothing. The start comes from CheckPendingUploads(), when the device's
// table has been read or an earlier upload of the device has ended.
void UploadController::scheduleUpload(quint64 deviceId, quint64 measurementId)
{
    if (deviceId == 0)
        return;
    m_pending.insert(deviceId, measurementId); // goes before the device's earlier entries
    qCDebug(lcUpload).noquote() << "scheduled upload for device: " + hex(deviceId) +
                                       " and measuerement: " + hex(measurementId);
    startProgressTimer();
}

// ---------------------------------------------------------------- table and start

void UploadController::deviceMATcomplete(quint64 deviceSerial,
                                         QMap<quint64, QPair<quint32, quint32>> measurementsOnDevice)
{
    // The table counts as settled from here on, so an abort signalled for it later is ignored by
    // tableFailed().
    m_tablesOutstanding.remove(deviceSerial);
    // The recordings have to be registered before the queue is checked below:
    // uploadMeasurementFromDevice() looks them up there and fails an upload whose recording it
    // does not find.
    for (auto it = measurementsOnDevice.constBegin(); it != measurementsOnDevice.constEnd(); ++it)
        m_measurements->foundCompleteMeasurement(deviceSerial, it.key(), it->first, it->second);
    const MeasurementsModel *found = m_measurements->getMeasurementsModelForDevice(deviceSerial);
    qCDebug(lcUpload).noquote() << " Device MAT is complete for device: " + hex(deviceSerial) +
                                       " Number of measurements on device : " +
                                       QString::number(found ? found->rowCount() : 0);
    CheckPendingUploads(deviceSerial);
}

void UploadController::tableFailed(quint64 deviceSerial)
{
    // Only an outstanding table can fail. An abort that follows a complete table, or a second
    // abort, finds no entry and leaves the queued uploads alone.
    if (!m_tablesOutstanding.remove(deviceSerial))
        return;
    const QList<quint64> ids = m_pending.values(deviceSerial);
    if (ids.isEmpty())
        return;
    m_pending.remove(deviceSerial);
    // None of the device's queued uploads can start without the table, so all of them go and share
    // one failure line, however many there were.
    noteFailure(deviceSerial, m_devices->isDeviceOnline(deviceSerial)
                                  ? tr("the device's table of recordings could not be read")
                                  : tr("the device was disconnected"));
}

// Starts the device's next queued upload if the device is free. The result tells whether anything
// was queued at the time of the call and not whether an upload started: it is also true when the
// device is busy or when every queued entry failed to start.
bool UploadController::CheckPendingUploads(quint64 deviceSerial)
{
    QStringList ids;
    for (quint64 id : m_pending.values(deviceSerial))
        ids << hex(id);
    qCDebug(lcUpload).noquote() << "UploadController, check PendingUploads for device: " + hex(deviceSerial);
    qCDebug(lcUpload).noquote() << "Device " + hex(deviceSerial) +
                                       " active upload: " + hex(m_active.value(deviceSerial).first) +
                                       " pending uploads? " + (m_pending.contains(deviceSerial) ? "1" : "0") +
                                       ":" + ids.join(",");
    if (!m_pending.contains(deviceSerial))
        return false;
    qCDebug(lcUpload).noquote() << "Device " + hex(deviceSerial) + " has pending uploads: ";
    // The entries stay queued; sessionFinished() checks again when the running upload has ended.
    if (isBusy(deviceSerial))
        return true;
    // An upload that cannot start has been reported; the next one is tried at once, since no later
    // check would come for it while nothing runs on the device.
    while (m_pending.contains(deviceSerial)) {
        const QList<quint64> pending = m_pending.values(deviceSerial);
        qCDebug(lcUpload).noquote() << " Uploads remaining for device " + hex(deviceSerial) + " : " +
                                           QString::number(pending.size());
        // The newest request comes first: with A queued and then B, values() gives B, A, and B is
        // tried before A.
        const quint64 id = pending.first();
        qCDebug(lcUpload).noquote() << "PendingUpload found, try to upload measurement " + hex(id) +
                                           " for device: " + hex(deviceSerial);
        const bool started = uploadMeasurementFromDevice(deviceSerial, id);
        // The entry goes whether or not the upload started, or the loop would try a failing one
        // for ever. All copies of the pair go with it, so a recording requested twice before its
        // start is uploaded once.
        m_pending.remove(deviceSerial, id);
        if (started) {
            // Starts at progress 0, which uploadPageDone() then raises. The break leaves the
            // remaining entries for the end of this upload.
            m_active.insert(deviceSerial, qMakePair(id, 0.0f));
            break;
        }
    }
    return true;
}

// Checks the recording and its address range, makes sure the measurement exists on this computer,
// and then schedules the messages that lead to the header page. Each return of false comes after a
// failure line has been noted and leaves no session in m_sessions, so the caller can go straight
// on to the next entry.
bool UploadController::uploadMeasurementFromDevice(quint64 deviceSerial, quint64 measurementID)
{
    qCDebug(lcUpload).noquote() << "Measurementcontroller uploads measuerement: " + hex(measurementID) +
                                       " from device" + hex(deviceSerial);
    const Measurement *onDevice = m_measurements->getMeasurementOnDevice(deviceSerial, measurementID);
    if (!onDevice) {
        qCDebug(lcUpload).noquote() << " Upload for measurement and device" + hex(measurementID) + " / " +
                                           hex(deviceSerial) + " has no data!!!";
        m_pending.remove(deviceSerial, measurementID);
        // Nothing was uploaded, so the device is not marked uploaded; the final report names it.
        noteFailure(deviceSerial, tr("the recording %1 is not on the device").arg(hex(measurementID)));
        return false;
    }
    const quint32 start = onDevice->getDeviceStartAddress(deviceSerial);
    const quint32 stop = onDevice->getDeviceStopAddress(deviceSerial);
    QString why;
    // Checked before a measurement is made on this computer, so a damaged table entry does not
    // leave an empty measurement behind.
    if (!AllocationTable::checkRange(start, stop, &why)) {
        m_pending.remove(deviceSerial, measurementID);
        noteFailure(deviceSerial, tr("the device's table of recordings is damaged (%1)").arg(why));
        return false;
    }
    Measurement *host = m_measurements->getMeasurement(measurementID);
    if (!host) {
        m_measurements->addMeasurementOnHost(measurementID);
        // Looked up again, as the call above hands nothing back here; a null result now means that
        // the measurement could not be made.
        host = m_measurements->getMeasurement(measurementID);
    }
    if (!host) {
        m_pending.remove(deviceSerial, measurementID);
        noteFailure(deviceSerial,
                    tr("the measurement %1 could not be made on this computer").arg(hex(measurementID)));
        return false;
    }
    qCDebug(lcThreading) << " current thread is: " << QThread::currentThread()
                         << " gui thread is: " << QCoreApplication::instance()->thread();

    // Refused scheduling means the device went away: the upload is reported, not kept pending.
    const QString gone = tr("the device was disconnected");
    auto *comTest = new SetFeature(deviceSerial, FeatureComTest, 0);
    if (!scheduleMessage(comTest)) {
        delete comTest;
        noteFailure(deviceSerial, gone);
        return false;
    }
    // The record layout depends on the firmware revision: ask for it when it is not known yet. The
    // answer comes before the header's, as the device's messages are sent in order.
    if (FlashLayout::firmwareRevision(m_devices->deviceFirmware(deviceSerial)) == 0) {
        auto *firmware = new GetFirmware(deviceSerial);
        // The answer goes to m_devices, from where headerAccepted() reads the revision again
        // before it chooses how to read the records.
        connect(firmware, &GetFirmware::gotFirmwareRevision, m_devices, &DeviceChannel::updateDeviceFirmware);
        if (!scheduleMessage(firmware)) {
            delete firmware;
            noteFailure(deviceSerial, gone);
            return false;
        }
    }
    auto *session = new DeviceUpload(deviceSerial, measurementID, start, stop, stagingFolder(), this);
    auto *header = new UploadHeader(deviceSerial, FlashAddress::fromPacked(start), measurementID);
    session->setHeaderReader(header);
    // Being direct, the abort runs inside the emit, so the header is aborted before
    // cancelAllUploads() goes on to its next step.
    connect(this, &UploadController::abortAllUploadMessages, header, &Message::abort, Qt::DirectConnection);
    // The session may have been deleted by the time a signal reaches one of these handlers. The
    // guarded pointer is null then and the handler does nothing.
    const QPointer<DeviceUpload> guard(session);
    connect(header, &Message::messageDone, this, [this, guard]() {
        if (guard)
            headerAccepted(guard);
    });
    connect(header, &UploadHeader::uploadAborted, this, [this, guard]() {
        if (guard)
            headerAborted(guard);
    });
    connect(session, &DeviceUpload::finished, this, &UploadController::sessionFinished);
    if (!scheduleOwn(header)) {
        // The refused header has already been deleted by scheduleOwn(), which leaves just the
        // session to delete.
        delete session;
        noteFailure(deviceSerial, gone);
        return false;
    }
    // One session per device is enough for a map by serial, because CheckPendingUploads() starts
    // nothing on a busy device. sessionFinished() finds the session here and takes it out.
    m_sessions.insert(deviceSerial, session);
    m_hub->sendProgressUpload(tr("Upload Started"), 0, 0);
    // One stopwatch serves all devices, so the time logged at an upload's end counts from the
    // latest start on any device.
    m_stopwatch.restart();
    startProgressTimer();
    return true;
}

void UploadController::uploadMeasurementNoData(quint64 deviceSerial, quint64 measurementID)
{
    qCDebug(lcUpload).noquote() << " Upload for measurement and device" + hex(measurementID) + " / " +
                                       hex(deviceSerial) + " has no data!!!";
    m_pending.remove(deviceSerial, measurementID);
    if (Measurement *host = m_measurements->getMeasurement(measurementID))
        host->setDeviceUploaded(deviceSerial);
}

// ---------------------------------------------------------------- the readers' results

void UploadController::headerAccepted(DeviceUpload *session)
{
    UploadHeader *header = session->headerReader();
    // A cancel marks the session before it stops the readers, so a header answer that still comes
    // through must not start a data reader.
    if (!header || session->isCancelled())
        return;
    QString why;
    // A header that prepare() rejects ends the upload before a data page is asked for, and the
    // reason goes into the report.
    if (!session->prepare(header->header(), &why)) {
        failUpload(session, why);
        return;
    }
    // Read now and not when the upload was started, because the answer to a GetFirmware sent ahead
    // of the header may have filled it in since.
    const quint64 revision =
        FlashLayout::firmwareRevision(m_devices->deviceFirmware(session->deviceSerial()));
    if (revision == 0) {
        // Records read with the wrong layout would be lost without notice.
        failUpload(session, tr("the device's firmware revision is unknown, so its records cannot be read"));
        return;
    }
    UploadDataPages *reader = session->makeDataReader(revision, m_readerThreads);
    if (!reader) {
        // A recording without data pages is complete at once.
        Measurement *host = m_measurements->getMeasurement(session->measurementId());
        if (host)
            session->commit(host);
        else
            failUpload(session, tr("the measurement was removed during the upload"));
        return;
    }
    // The abort runs at once in the emitting thread. A queued call would wait for the event loop
    // of the reader's thread, which may be occupied with a page.
    connect(this, &UploadController::abortAllUploadMessages, reader, &Message::abort, Qt::DirectConnection);
    connect(reader, &UploadDataPages::uploadPageDone, m_measurements, &MeasurementController::uploadPageDone);
    // This has to stay a signal connection: uploadPageDone() finds the reader through sender() to
    // get its data rate.
    connect(reader, &UploadDataPages::uploadPageDone, this, &UploadController::uploadPageDone);
    const QPointer<DeviceUpload> guard(session);
    // With this controller as the context the lambda runs in the controller's thread even when the
    // reader emits from its own, so the session is not changed from the reader's thread.
    connect(reader, &UploadDataPages::uploadTally, this,
            [guard](quint64, quint64, qint64 pages, qint64 dropped, qint64 undecoded) {
                if (guard)
                    guard->setTally(pages, dropped, undecoded);
            });
    connect(reader, &UploadDataPages::uploadRetry, this,
            [this, guard](quint64 serial, quint64, qint64 page, int attempt, int maxAttempts) {
                // A device that stays connected but does not answer: show the stall as it happens.
                if (guard && !guard->isCancelled())
                    m_hub->warning(
                        tr("Device %1 does not answer: asking again for page %2 (attempt %3 of %4)")
                            .arg(deviceName(serial))
                            .arg(page)
                            .arg(attempt)
                            .arg(maxAttempts));
            });
    // A refusal is read where the answer is parsed (this thread), while the reader still exists;
    // the abort that follows may come after it has gone.
    connect(reader, &Message::messageFailed, this, [reader, guard]() {
        // The stored code is what lets dataAborted() report a refusal instead of a device that
        // stopped delivering pages.
        if (guard && reader->hasNokCode())
            guard->setRefusedWith(reader->nokCode());
    });
    connect(reader, &UploadDataPages::uploadDone, this, [this, guard]() {
        if (guard)
            dataDone(guard);
    });
    connect(reader, &UploadDataPages::uploadAborted, this, [this, guard]() {
        if (guard)
            dataAborted(guard);
    });
    if (Measurement *host = m_measurements->getMeasurement(session->measurementId())) {
        // The session is the context of this connection, so it ends with the session and a
        // measurement deleted later has no effect here.
        connect(host, &QObject::destroyed, session, [this, guard]() {
            if (guard)
                measurementGone(guard);
        });
    }
    // Not scheduleOwn(), which would delete a refused reader on the spot. The session has to let
    // go of the reader first, and deleteLater() then leaves the deletion to the thread the reader
    // lives in.
    if (!scheduleMessage(reader)) {
        session->dropDataReader();
        reader->deleteLater();
        failUpload(session, tr("the device was disconnected"));
        return;
    }
    // Set once the reader is really scheduled. From now on deviceGone() and cancelAllUploads() end
    // the session themselves; up to this point a lost device is reported through the abort of the
    // header.
    session->setReadsDataPages();
    listenTo(reader);
}

void UploadController::headerAborted(DeviceUpload *session)
{
    const UploadHeader *header = session->headerReader();
    // The first cause that applies is named: a cancelled upload reads as cancelled even if its
    // device has gone as well, and the header's own reason counts only when the device is still
    // online.
    const QString reason = session->isCancelled() ? tr("cancelled")
                           : !m_devices->isDeviceOnline(session->deviceSerial())
                               ? tr("the device was disconnected")
                               : (header ? header->failureReason() : tr("the header page could not be read"));
    failUpload(session, reason);
    // The session can still be read after failUpload(), since sessionFinished() disposes of it
    // with deleteLater().
    emit uploadAborted(session->deviceSerial(), session->measurementId());
}

void UploadController::dataDone(DeviceUpload *session)
{
    // Looked up afresh, because the measurement may have been removed while the pages were being
    // read.
    Measurement *host = m_measurements->getMeasurement(session->measurementId());
    if (!host) {
        failUpload(session, tr("the measurement was removed during the upload"));
        return;
    }
    // Success is not counted yet: storing can still fail, and sessionFinished() receives the
    // outcome.
    session->commit(host);
}

void UploadController::dataAborted(DeviceUpload *session)
{
    QString reason;
    // The order matters, as an abort can have several causes at once. A cancel comes before a lost
    // device, and a refusal code counts only while the device is online; the last text is for when
    // nothing more exact is known.
    if (session->isCancelled())
        reason = tr("cancelled");
    else if (!m_devices->isDeviceOnline(session->deviceSerial()))
        reason = tr("the device was disconnected during the upload");
    else if (session->wasRefused())
        reason = tr("the device refused the request for its data pages (error %1, %2)")
                     .arg(session->refusalCode())
                     .arg(KorvanHelper::commandResultToString(session->refusalCode()));
    else
        reason = tr("the device stopped delivering pages");
    failUpload(session, reason);
}

void UploadController::deviceGone(quint64 deviceSerial)
{
    DeviceUpload *session = m_sessions.value(deviceSerial);
    // While the header is still being read, its own abort reports the lost device through
    // headerAborted(). An upload that is reading data pages is ended here, without waiting for its
    // reader to give up.
    if (!session || !session->readsDataPages())
        return;
    failUpload(session, session->isCancelled() ? tr("cancelled")
                                               : tr("the device was disconnected during the upload"));
}

// Runs from the measurement's destroyed signal, so the measurement itself must not be used here;
// the session supplies the ids. A session that is already finishing is left to its own end.
void UploadController::measurementGone(DeviceUpload *session)
{
    if (session->isFinishing())
        return;
    stopReader(session->dataReader());
    failUpload(session, tr("the measurement was removed during the upload"));
}

void UploadController::stopReader(Message *reader)
{
    if (!reader)
        return;
    // Aborted first, because the withdrawal may dispose of the reader. Callers must not use the
    // pointer after this method.
    reader->abort();
    // A device that does not answer would keep an aborted reader waiting for its time-outs.
    withdrawMessage(reader);
}

// The common end of uploads that fail before they are stored. Several signals can report the same
// trouble, such as a lost device followed by the reader's abort; once the session is finishing,
// later calls are ignored and the first reason stands.
void UploadController::failUpload(DeviceUpload *session, const QString &reason)
{
    if (session->isFinishing())
        return;
    // A cancelled upload gets no failure line and no warning, since finishRound() reports the
    // cancel for the whole round.
    if (!session->isCancelled()) {
        noteFailure(session->deviceSerial(), reason);
        m_hub->warning(
            tr("Upload from device %1 failed: %2").arg(deviceName(session->deviceSerial()), reason));
    }
    session->discard(reason);
    cleanupAbortedUpload(session->deviceSerial(), session->measurementId());
    // The session may stay in m_sessions for a while after the discard. The device's next upload
    // then waits, because isBusy() still sees the session, until sessionFinished() checks the
    // queue again.
    removeFromActiveUploads(session->deviceSerial(), session->measurementId());
}

void UploadController::sessionFinished(quint64 deviceSerial, quint64 measurementId, bool ok)
{
    DeviceUpload *session = m_sessions.value(deviceSerial);
    // A signal for a session that has been dealt with, or whose place another recording has taken,
    // changes nothing.
    if (!session || session->measurementId() != measurementId)
        return;
    // Taken out before the queue is checked below, as isBusy() would otherwise hold back the
    // device's next upload.
    m_sessions.remove(deviceSerial);
    // The session is still inside its own signal, so it cannot be deleted on the spot.
    session->deleteLater();
    // Kits that gave up their results for this upload are processed again whether the new data
    // took the old one's place or a failed move left the old one there.
    if ((ok && session->replacedEarlierData()) || !session->withdrawnKits().isEmpty())
        m_round.replaced.append({deviceSerial, measurementId});
    // The names are kept for the text shown after a cancel, which speaks of replaced data. Kits
    // whose earlier data stayed in place after a failed move are processed again too, but are not
    // named there.
    if (ok && session->replacedEarlierData()) {
        for (const QString &kit : session->withdrawnKits()) {
            // Several devices can belong to one kit: the first upload of kit K adds its name, and
            // the second finds it there.
            if (!m_round.replacedKits.contains(kit))
                m_round.replacedKits << kit;
        }
    }
    if (ok) {
        // An upload with losses counts as succeeded as well, but the failure line noted below
        // makes the whole round incomplete.
        ++m_round.succeeded;
        // Stored, but not all of it: never reported as a complete upload.
        if (session->hasLoss())
            noteFailure(deviceSerial, session->lossText());
        emit uploadDone(deviceSerial, measurementId);
        removeFromActiveUploads(deviceSerial, measurementId);
        refreshDeviceState(deviceSerial, measurementId);
    } else if (m_active.value(deviceSerial).first == measurementId && m_active.contains(deviceSerial)) {
        // A write that failed at the end.
        if (!session->isCancelled()) {
            // The device is still in m_active for this recording, so failUpload() has not dealt
            // with it and the failure has not been reported yet.
            noteFailure(deviceSerial, session->failureReason());
            m_hub->warning(tr("Upload from device %1 failed: %2")
                               .arg(deviceName(deviceSerial), session->failureReason()));
        }
        removeFromActiveUploads(deviceSerial, measurementId);
    }
    // After a success removeFromActiveUploads() has already made this check. The call is needed
    // when a failure or a cancel took the device out of m_active earlier, while the session still
    // kept it busy.
    CheckPendingUploads(deviceSerial);
}

void UploadController::uploadPageDone(quint64 deviceSerial, quint64 measurementID, quint32 address,
                                      float progress)
{
    Q_UNUSED(address)
    if (auto *reader = qobject_cast<UploadDataPages *>(sender())) {
        // Pages and rates are added up over all devices, for the mean rate that
        // reportProgressToGUI() works out.
        ++m_pageCount;
        m_rateSum += reader->answerDataRate();
        // A page can arrive after its upload has left m_active. Without this test the index
        // operator would enter the device again, and the round would not come to its end.
        if (m_active.contains(deviceSerial))
            m_active[deviceSerial] = qMakePair(measurementID, progress);
    }
    startProgressTimer();
}

void UploadController::removeFromActiveUploads(quint64 deviceSerial, quint64 measurementID)
{
    qCDebug(lcTiming).noquote() << "Upload took " +
                                       QString::number(m_stopwatch.isValid() ? m_stopwatch.elapsed() : 0) +
                                       " ms";
    // The id protects a newer upload of the same device from the late end of an earlier one. A
    // second call for the same upload stops here too.
    if (!m_active.contains(deviceSerial) || m_active.value(deviceSerial).first != measurementID)
        return;
    // Failed and cancelled uploads are entered at 1.0 as well, since they have nothing left to do
    // and would otherwise hold the mean progress down.
    m_completed.insert(deviceSerial, qMakePair(measurementID, 1.0f));
    // Has to come before the check of the queue, which starts nothing while the device is in
    // m_active.
    m_active.remove(deviceSerial);
    CheckPendingUploads(deviceSerial);
    // Comes after the check, so an upload that has just been started keeps the round open.
    reportSoonWhenIdle();
}

// Tests the same three containers as reportProgressToGUI(), so the queued call ends in
// finishRound() unless new work arrives first. If two calls are queued, the second finds a round
// that is not running and reports nothing.
void UploadController::reportSoonWhenIdle()
{
    // The last upload of a round is reported as soon as the event loop is free, not at the next
    // progress tick: a short upload would otherwise wait up to a whole interval for its end.
    if (m_active.isEmpty() && m_pending.isEmpty() && m_tablesOutstanding.isEmpty() &&
        m_progressTimer.isActive())
        QMetaObject::invokeMethod(this, &UploadController::reportProgressToGUI, Qt::QueuedConnection);
}

void UploadController::refreshDeviceState(quint64 deviceSerial, quint64 measurementID)
{
    Q_UNUSED(measurementID)
    requestDeviceState(deviceSerial);
}

void UploadController::cleanupAbortedUpload(quint64 deviceSerial, quint64 measurementID)
{
    // The device's stored data was never touched by the failed upload (it fills a list of its own),
    // so there is nothing to clear; a list the measurement holds in memory stays as it is.
    qCDebug(lcUpload).noquote() << "upload of " + hex(measurementID) + " from " + hex(deviceSerial) +
                                       " ended early; the data stored before is kept";
}

// ---------------------------------------------------------------- cancel and progress

void UploadController::cancelAllUploads(Measurement *measurement)
{
    // A null measurement cancels the uploads of all measurements. The round is marked as running
    // too, so that the cancel is reported even if nothing was under way.
    m_round.cancelled = true;
    m_round.running = true;
    // Only this measurement's uploads: those of others go on untouched.
    QList<QPointer<DeviceUpload>> cancelled;
    for (const QPointer<DeviceUpload> &session : qAsConst(m_sessions)) {
        if (session && (!measurement || session->measurementId() == measurement->getId())) {
            // Marked before a reader is stopped: the abort handlers ask isCancelled() to choose
            // their text and to keep quiet about a failure.
            session->setCancelled();
            // The sessions are collected first, as stopping them can end them and change
            // m_sessions. The guarded pointers show which of them are still there at each later
            // step.
            cancelled << session;
        }
    }
    // The signal reaches the readers of all uploads, so it is sent only when everything is
    // cancelled. For a single measurement the loop below stops just the collected sessions.
    if (!measurement)
        emit abortAllUploadMessages();
    for (const QPointer<DeviceUpload> &session : qAsConst(cancelled)) {
        if (session)
            stopReader(session->headerReader());
        // Asked for only now: withdrawing the header reader may have ended the data reader.
        if (session)
            stopReader(session->dataReader());
    }
    if (!measurement) {
        m_pending.clear();
    } else {
        // erase() returns the next entry, so the iterator moves on by itself only when nothing was
        // removed.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it.value() == measurement->getId())
                it = m_pending.erase(it);
            else
                ++it;
        }
    }
    // Pages still queued for storing are not waited for: the fresh lists go now.
    for (const QPointer<DeviceUpload> &session : cancelled) {
        if (session && session->readsDataPages())
            failUpload(session, tr("cancelled"));
    }
    // An upload already being stored goes on to take the earlier data's place: the round ends
    // with its end, so that the data it replaced is announced and the end reports what is stored.
    const QList<quint64> devices = m_active.keys();
    // Walks a copy of the keys, because removeFromActiveUploads() changes m_active.
    for (quint64 serial : devices) {
        const quint64 id = m_active.value(serial).first;
        const DeviceUpload *session = m_sessions.value(serial);
        if (session && session->measurementId() == id && session->isFinishing())
            continue;
        // When one measurement is cancelled, this also lets the device's queued uploads of other
        // measurements start. After a cancel of everything the queue is already empty.
        if (!measurement || id == measurement->getId())
            removeFromActiveUploads(serial, id);
    }
    // The next tick finds nothing left and reports the cancel; if an upload is still being stored,
    // or others go on, the report waits for their end.
    startProgressTimer();
}

void UploadController::reportProgressToGUI()
{
    double sum = 0;
    for (const auto &entry : qAsConst(m_active))
        sum += double(entry.second);
    for (const auto &entry : qAsConst(m_completed))
        sum += double(entry.second);
    const int pending = m_pending.size();
    const int active = m_active.size();
    const int total = m_completed.size() + pending + active;
    // Each upload weighs the same, whatever its size, and a queued one counts as 0. Two active at
    // 0.5 and 0.3, one completed and one queued give 1.8 / 4 = 0.45.
    const double mean = total > 0 ? sum / total : 0.0;
    // The mean rate per page times the number of active uploads: a sum of 400 over 2 pages with 3
    // active gives 600. Before the first page there is nothing to divide by, so the speed is 0.
    m_speed = m_pageCount ? m_rateSum * active / m_pageCount : 0.0;
    if (pending || active || !m_tablesOutstanding.isEmpty()) {
        qCDebug(lcProgress).noquote()
            << "progress: " + QString::number(mean) + "  total : " + QString::number(total) +
                   "  pending: " + QString::number(pending) + " active: " + QString::number(active) +
                   " complete: " + QString::number(m_completed.size());
        // 1 means done to the screens: with every page read the round may still be storing and
        // waiting for its tables, so it shows just below until it is done.
        m_hub->sendProgressUpload(tr("Upload in Progress"), qMin(mean, kLastInProgressFraction), m_speed);
        return;
    }
    finishRound();
}

void UploadController::announceReplacedData(const QList<QPair<quint64, quint64>> &replaced)
{
    for (const auto &entry : replaced) {
        // Looked up by its id at this late point, since the measurement may have been removed
        // after its upload; there is nobody to tell then.
        if (Measurement *measurement = m_measurements->getMeasurement(entry.second))
            measurement->announceDeviceDataReplaced(entry.first);
    }
}

void UploadController::finishRound()
{
    m_progressTimer.stop();
    // Copied and cleared before anything is announced, so that an upload requested by a receiver
    // of the signals below belongs to a new round and is not wiped out with this one.
    const Round round = m_round;
    m_round = Round();
    m_completed.clear();
    m_pageCount = 0;
    m_rateSum = 0;
    // Ends a second report that was queued while the first was still to come.
    if (!round.running)
        return;
    // With nothing uploading any more, the kits whose data was replaced are told, so that they go
    // back to uploaded and are processed again: their earlier results went with the old data.
    announceReplacedData(round.replaced);
    const QStringList &reset = round.replacedKits;
    // The first case that applies decides: a cancel comes before failures, and failures before
    // success. With two uploads stored and one device offline, the round is reported as incomplete
    // and the offline device is named.
    if (round.cancelled) {
        QString text = tr("Upload cancelled");
        if (!reset.isEmpty())
            text +=
                QLatin1Char('\n') + tr("Data uploaded before the cancel replaced the earlier data of: %1. "
                                       "These kits have to be processed again.")
                                        .arg(reset.join(QStringLiteral(", ")));
        m_hub->sendProgressUpload(text, -1, 0);
        emit uploadsFinished(UploadCancelled, text);
    } else if (!round.failures.isEmpty()) {
        const QString text = round.failures.join(QStringLiteral("\n")) + QStringLiteral("\n");
        m_hub->sendProgressUploadIncomplete(text);
        emit uploadsFinished(UploadIncomplete, text);
    } else if (round.succeeded == 0) {
        // Reached, for example, when uploadMATfromAllDevices() has read the tables with no upload
        // queued: the round ran, but nothing succeeded or failed.
        m_hub->sendProgressMeasurementNotFound();
        emit uploadsFinished(NothingToUpload,
                             tr("No data to upload. Measurement not found or all devices offline."));
    } else {
        qCDebug(lcUpload) << " ++++++++++++++++++++++++UPLOAD COMPLETE!++++++++++++++++++++++++++1";
        m_hub->sendProgressUpload(tr("all uploads done"), 1.0, m_speed);
        emit uploadsFinished(UploadComplete, tr("all uploads done"));
    }
}
