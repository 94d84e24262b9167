#include "livecontroller.h"

#include "commands.h"
#include "devicemanager.h"
#include "flashlayout.h"
#include "livestream.h"
#include "logcategories.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "queries.h"
#include "shiftedsamplesink.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// Orders a hand-over from another thread through the event queue in terms the race checker sees
// (the queue's own lock is inside Qt, where it cannot). The track leases do not make it redundant:
// what crosses here is the call itself, made in one thread and read in another (a released stream's
// stop with the stream's id taken in the releasing thread, a save job for a list's own thread, a
// save's report), while a lease orders only the track data read under it after the call was read.
std::mutex &handOverLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

LiveController::LiveController(DeviceManager *deviceManager, MeasurementController *measurementController,
                               QObject *processorController, QObject *parent)
    : AppController(deviceManager, nullptr, parent), m_devices(deviceManager),
      m_measurements(measurementController), m_processorController(processorController)
{
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &LiveController::sendStreamKeepAlive);
    connect(&m_saveTimer, &QTimer::timeout, this, &LiveController::saveStreamDataToMeasurement);
    // The dispatcher disposes a disconnected device's listeners.
    if (m_devices)
        connect(m_devices, &DeviceChannel::deviceDisconnected, this, &LiveController::forgetListeners);
}

LiveController::~LiveController()
{
    // Saves still running hold nothing of this controller; their end finds it gone.
    m_keepAliveTimer.stop();
    m_saveTimer.stop();
    m_gates->closeAll();
}

bool LiveController::queue(Message *message)
{
    if (scheduleMessage(message))
        return true;
    delete message;
    return false;
}

bool LiveController::stillListening(quint64 serial, Message *listener)
{
    return listener && listeningList(serial).contains(listener);
}

ParseLiveStream *LiveController::streamParser(quint64 serial)
{
    ParseLiveStream *stream = m_streamParsers.value(serial);
    return stillListening(serial, stream) ? stream : nullptr;
}

void LiveController::forgetListeners(quint64 serial)
{
    m_headerParsers.remove(serial);
    m_streamParsers.remove(serial);
    m_announced.remove(serial);
}

void LiveController::removeListeners(quint64 serial)
{
    // The parser writes no more, and a release of the tracks no longer concerns its stream.
    m_gates->close(serial);
    // By address under the device: a listener already disposed is not touched.
    if (Message *header = m_headerParsers.value(serial))
        removeListeningMessage(header, serial);
    if (Message *stream = m_streamParsers.value(serial))
        removeListeningMessage(stream, serial);
    forgetListeners(serial);
}

// ---- Start ----

void LiveController::startLiveStream(Measurement *measurement)
{
    startLiveStream(measurement, QString());
}

void LiveController::startLiveStreamAfterStored(Measurement *measurement, const QString &device)
{
    if (device.isEmpty())
        return;
    const quint64 serial = idFromHexString(device);
    if (m_streamingDevices.contains(serial))
        return;
    m_afterStored.insert(serial);
    startLiveStream(measurement, device);
    if (!m_streamingDevices.contains(serial))
        m_afterStored.remove(serial);
}

void LiveController::startLiveStream(Measurement *measurement, QString device)
{
    if (!measurement || !m_measurements)
        return;
    // One measurement at a time; more devices of it may join.
    if (isStreaming() && measurement != m_measurement)
        return;
    m_measurement = measurement;
    followReleases(measurement);
    QList<quint64> serials;
    if (device.isEmpty())
        serials = m_measurements->getDeviceSerialsOfMeasurement(measurement->getId());
    else
        serials << idFromHexString(device);
    for (quint64 serial : qAsConst(serials)) {
        if (!m_streamingDevices.contains(serial))
            setupLiveStreamOnDevice(serial, 1);
    }
    if (isStreaming()) {
        if (!m_saveTimer.isActive())
            m_saveTimer.start(TimeScale::scaled(SaveMs));
        if (!m_keepAliveTimer.isActive())
            m_keepAliveTimer.start(TimeScale::scaled(KeepAliveMs));
    }
}

void LiveController::setupLiveStreamOnDevice(quint64 serial, int streamTimeout)
{
    PebbloDevice *record = m_devices && m_devices->hasDevice(serial) ? m_devices->getDevice(serial) : nullptr;
    if (!record) {
        qDebug().noquote() << "Did not find device for live setup: " + idToHexString(serial) + ", aborting.";
        return;
    }
    auto *header = new LiveStreamParseHeader(serial);
    auto *stream = new ParseLiveStream(serial, m_measurement->getId());
    stream->setRecordsCarryCrc(
        FlashLayout::recordsCarryCrc(FlashLayout::firmwareRevision(m_devices->deviceFirmware(serial))));
    qDebug() << " headerParser generated: " << header;
    qDebug() << " Parse livestream generated " << stream;
    // The stream feeds the measurement it was started for, whatever id the device still holds.
    const quint64 liveId = m_measurement->getId();
    connect(header, &ParseHeader::DeviceTrackFound, this,
            [this, liveId](quint64 device, quint64, quint16 track, quint8 width, quint16 ds, quint8 config) {
                m_measurements->DeviceTrackFound(device, liveId, track, width, ds, config);
                AddLiveTrack(device, liveId, track, width, ds, config);
            });
    connect(header, &ParseHeader::deviceTracksComplete, this,
            [this, liveId, serial, header](quint64 device, quint64) {
                // Done once complete, and then disposed by the listening list: forgotten here.
                if (m_headerParsers.value(serial) == header)
                    m_headerParsers.remove(serial);
                m_measurements->trackListComplete(device, liveId);
                connectTracks(device, liveId);
            });
    connect(header, &ParseHeader::BaseFrequencyFound, this,
            [this, liveId](quint64 device, quint64, quint16 rate) {
                m_measurements->BaseFrequencyFound(device, liveId, rate);
            });

    removeListeners(serial);
    m_streamIds.insert(serial, ++m_lastStreamId);
    addListeningMessage(header);
    addListeningMessage(stream);
    m_headerParsers.insert(serial, header);
    m_streamParsers.insert(serial, stream);
    m_streamingDevices.insert(serial);

    if (record->isWifiConnected()) {
        auto *query = new GetConnectedInterfaces(serial);
        connect(query, &GetConnectedInterfaces::gotConnectedInterfaces, this,
                &LiveController::chooseWifiLivestreamSource);
        queue(query);
        return;
    }
    if (record->isUsbConnected())
        queue(new SetFeature(serial, FeatureLiveUsb, 1));
    else if (record->isBtConnected())
        queue(new SetFeature(serial, FeatureLiveBt, 1));
    else
        qCCritical(lcData).noquote() << "Livecontroller can not start any live stream on device " +
                                            idToHexString(serial);
    queue(new SetFeature(serial, FeatureStreamTimeout, streamTimeout));
}

void LiveController::chooseWifiLivestreamSource(quint64 dev, quint8 connectedInterfaces)
{
    if (connectedInterfaces & 0x01)
        queue(new SetFeature(dev, FeatureLiveUsb, 1));
    else if (connectedInterfaces & 0x02)
        queue(new SetFeature(dev, FeatureLiveBt, 1));
    else
        qCCritical(lcData).noquote() << "Livecontroller can not start any live stream on device " +
                                            idToHexString(dev);
}

// ---- Tracks ----

void LiveController::AddLiveTrack(quint64 deviceSerial, quint64 measurementID, quint16 trackID,
                                  quint8 dataWidth, quint16 downSampling, quint8 configIndex)
{
    Q_UNUSED(downSampling)
    Q_UNUSED(configIndex)
    if (dataWidth > 0)
        m_announced[deviceSerial].append(qMakePair(trackID, dataWidth));
    Measurement *measurement = m_measurements->getMeasurement(measurementID);
    TrackList *list = measurement ? measurement->findTrackList(deviceSerial) : nullptr;
    if (!list) {
        qCCritical(lcData).noquote() << " TrackList for device :" + idToHexString(deviceSerial) +
                                            " not found in measurement: " + idToHexString(measurementID);
        return;
    }
    if (dataWidth > 0 && !list->containsTrack(trackID)) {
        qCCritical(lcData).noquote() << " Track:" + QString::number(trackID, 16) +
                                            "  for device :" + idToHexString(deviceSerial) +
                                            " not found in measurement: " + idToHexString(measurementID);
        return;
    }
    list->saveToDisk();
    measurement->saveToDisk();
}

void LiveController::connectTracks(quint64 serial, quint64 measurementId)
{
    ParseLiveStream *stream = streamParser(serial);
    Measurement *measurement = m_measurements->getMeasurement(measurementId);
    const QVector<QPair<quint16, quint8>> announced = m_announced.take(serial);
    if (!stream || !measurement)
        return;
    // The parser of the device's earlier stream left the listening list before this one joined it.
    std::vector<std::unique_ptr<SampleSink>> &sinks = m_sinks[serial];
    sinks.clear();
    QVector<SampleSink *> sinkOfSlot(announced.size(), nullptr);
    bool listed = false;
    // The parser writes under the stream's lease on the device's tracks: a release withdraws it and
    // waits for the write under way. The tracks are looked up under a read of that lease. Its
    // withdrawal stops the stream whenever the release comes, also one that announced itself
    // before the gate below was open (it then found no stream to stop).
    const quint64 streamId = m_streamIds.value(serial);
    const QPointer<LiveController> self(this);
    TrackLease lease = measurement->leaseTracks(serial, [self, serial, streamId] {
        queueReleasedStop(self, serial, streamId, ReleaseKind::Released);
    });
    const TrackLease::Read read = lease.read();
    m_gates->open(serial, streamId, std::move(lease), [&](const std::shared_ptr<LiveSinkGate> &gate) {
        TrackList *list = read.list(serial);
        if (!list)
            return;
        listed = true;
        // A stream that continues after what is stored starts one past the device's newest sample.
        quint32 offset = 0;
        if (m_afterStored.contains(serial)) {
            for (Track *track : list->getTracks()) {
                if (track && track->getNumberOfSamples() > 0)
                    offset = qMax(offset, track->getMaxSampleNumber() + 1);
            }
            // Its samples go on from there now, not from the wall-clock time since the start:
            // a view that follows the live samples looks there.
            measurement->setLiveOrigin(offset, QDateTime::currentDateTime());
        }
        for (int slot = 0; slot < announced.size() && slot < SampleRecordParser::kSlotCount; ++slot) {
            Track *track = list->getTrack(announced[slot].first);
            // A track that reads another width than the device sends would read beside its samples.
            if (!track || track->getTrackWidth() != announced[slot].second)
                continue;
            SampleSink *target = track;
            if (offset != 0) {
                sinks.push_back(std::make_unique<ShiftedSampleSink>(track, offset));
                target = sinks.back().get();
            }
            sinks.push_back(LiveSinkGate::guard(gate, target));
            sinkOfSlot[slot] = sinks.back().get();
        }
    });
    if (!listed) {
        // The tracks went before the stream got to them: it would run and store nothing.
        m_gates->close(serial);
        stopReleasedStream(serial, streamId, ReleaseKind::Released);
        return;
    }
    QVector<quint8> widths;
    for (const auto &t : announced)
        widths.append(t.second);
    stream->setMeasurementId(measurementId);
    stream->setSlotWidths(widths);
    for (int slot = 0; slot < sinkOfSlot.size(); ++slot) {
        if (sinkOfSlot[slot])
            stream->setSlotSink(slot, sinkOfSlot[slot]);
    }
}

void LiveController::followReleases(Measurement *measurement)
{
    if (m_followed == measurement)
        return;
    if (m_followed)
        disconnect(m_followed, &Measurement::deviceTracksReleasing, this, nullptr);
    m_followed = measurement;
    // Runs in the releasing thread, before the tracks go: the release withdraws the stream's lease
    // and waits for a write under way itself, so this only hands the stop over to this thread
    // (closing the gate here would wait for a write that may wait for this thread).
    // The announcement says what kind of release it is; the stream's lease, withdrawn right after
    // it, stops the stream too (in case the announcement came before the gate was open): the
    // first stop to arrive is the one made, the other finds the stream stopped.
    const std::shared_ptr<LiveSinkGates> gates = m_gates;
    const QPointer<LiveController> self(this);
    connect(
        measurement, &Measurement::deviceTracksReleasing, this,
        [gates, self](quint64 serial, bool replaced) {
            const quint64 stream = gates->streamOf(serial);
            if (stream)
                queueReleasedStop(self, serial, stream,
                                  replaced ? ReleaseKind::Replaced : ReleaseKind::Unloaded);
        },
        Qt::DirectConnection);
}

void LiveController::queueReleasedStop(const QPointer<LiveController> &self, quint64 serial, quint64 stream,
                                       ReleaseKind kind)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    std::lock_guard<std::mutex> made(handOverLock());
    QMetaObject::invokeMethod(
        application,
        [self, serial, stream, kind] {
            std::unique_lock<std::mutex> read(handOverLock());
            LiveController *controller = self.data();
            read.unlock();
            if (controller)
                controller->stopReleasedStream(serial, stream, kind);
        },
        Qt::QueuedConnection);
}

void LiveController::stopReleasedStream(quint64 serial, quint64 stream, ReleaseKind kind)
{
    // Stopped meanwhile, or started afresh since: not the stream whose tracks went.
    if (!m_streamingDevices.contains(serial) || m_streamIds.value(serial) != stream)
        return;
    m_streamingDevices.remove(serial);
    m_afterStored.remove(serial);
    if (!isStreaming()) {
        m_keepAliveTimer.stop();
        m_saveTimer.stop();
    }
    stopStreamOnDevice(serial);
    const QString device = idToHexString(serial);
    QString text;
    switch (kind) {
    case ReleaseKind::Replaced:
        text = tr("The live stream of device %1 was stopped because its data in this measurement is "
                  "being replaced (by an upload, or read from disk again); the measurement holds the "
                  "new data instead.")
                   .arg(device);
        break;
    case ReleaseKind::Unloaded:
        text = tr("The live stream of device %1 was stopped because its data in this measurement was "
                  "unloaded.")
                   .arg(device);
        break;
    case ReleaseKind::Released:
        text = tr("The live stream of device %1 was stopped because its data in this measurement was "
                  "unloaded or replaced; start it again to store its samples.")
                   .arg(device);
        break;
    }
    qCWarning(lcLive).noquote() << text;
    NotificationHub::instance()->warning(text);
    emit streamLostItsTracks(serial, text);
}

// ---- Keep-alive and saving ----

void LiveController::sendStreamKeepAlive()
{
    if (!m_measurement)
        return;
    for (quint64 serial : m_measurements->getDeviceSerialsOfMeasurement(m_measurement->getId()))
        queue(new StreamPing(serial));
}

void LiveController::saveStreamDataToMeasurement()
{
    if (!m_measurement)
        return;
    // A periodic save still writing: the next tick takes what came meanwhile.
    if (m_savesRunning > 0)
        return;
    saveInBackground(false);
}

namespace {

// One save of the streamed data, shared by its pieces in the threads that write them; it ends when
// the last piece has run or was dropped with the object it belonged to.
struct SaveRound
{
    std::mutex lock;
    QStringList problems;
    std::function<void(const QStringList &problems)> ended;

    void fail(const QString &what)
    {
        std::lock_guard<std::mutex> guard(lock);
        problems << what;
    }
    ~SaveRound() { ended(problems); }
};

// The save of one device's list, run in the list's thread. A list released (unloaded or deleted)
// before its turn had its newest chunks saved by the release, but not the records that list them:
// that is reported, whether the list is still there empty or gone with the job never run.
struct ListSave
{
    // Runs as a queued call to the list itself, which Qt drops when the list goes first: when run()
    // runs, the list is there.
    TrackList *list = nullptr;
    quint64 serial = 0;
    bool hadTracks = false;
    bool ran = false;
    std::shared_ptr<SaveRound> round;

    void run()
    {
        ran = true;
        std::lock_guard<Storable> lock(*list);
        const QList<Track *> tracks = list->getTracks();
        if (tracks.isEmpty())
            return released();
        bool ok = list->saveToDisk();
        for (Track *track : tracks)
            ok = track->saveToDisk() && ok;
        if (!ok)
            round->fail(QStringLiteral("the data of device ") + idToHexString(serial) +
                        QStringLiteral(" could not be saved"));
    }
    void released()
    {
        if (hadTracks)
            round->fail(QStringLiteral("the data of device ") + idToHexString(serial) +
                        QStringLiteral(" was released before it was saved"));
    }
    ~ListSave()
    {
        if (!ran)
            released();
    }
};

} // namespace

void LiveController::saveInBackground(bool atStop)
{
    Measurement *measurement = m_measurement.data();
    ++m_savesRunning;
    const QPointer<LiveController> self(this);
    auto round = std::make_shared<SaveRound>();
    round->ended = [self, atStop](const QStringList &problems) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // The report is made in a saving thread and read here; the lock orders the two where the
        // event queue's own lock cannot be seen by the race checker (likewise for the jobs below).
        std::lock_guard<std::mutex> made(handOverLock());
        QMetaObject::invokeMethod(
            application,
            [self, atStop, problems] {
                std::unique_lock<std::mutex> read(handOverLock());
                LiveController *controller = self.data();
                const QString text = problems.join(QStringLiteral("; "));
                read.unlock();
                if (controller)
                    controller->saveEnded(text.isEmpty(), atStop, text);
            },
            Qt::QueuedConnection);
    };
    // The record is made here, where its fields change (a device's base frequency can arrive at any
    // time), and written by the background writer.
    const QString recordPath = measurement->getAbsoluteFileName();
    measurement->queueSave([round, recordPath](bool saved) {
        if (!saved)
            round->fail(QStringLiteral("the measurement record could not be saved to ") + recordPath);
    });
    // Each device's list, tracks and chunks are saved in the list's own thread, which is also where
    // they are deleted: one that is there when its turn comes stays until its save has ended, and
    // under the list's lock a release (which empties it) cannot interleave.
    for (quint64 serial : measurement->getTrackListSerials()) {
        TrackList *list = measurement->findTrackList(serial);
        if (!list)
            continue;
        auto job = std::make_shared<ListSave>();
        job->list = list;
        job->serial = serial;
        job->hadTracks = list->getNumberOfTracks() > 0;
        job->round = round;
        std::lock_guard<std::mutex> made(handOverLock());
        QMetaObject::invokeMethod(
            list,
            [job] {
                std::unique_lock<std::mutex> read(handOverLock());
                const std::shared_ptr<ListSave> mine = job;
                read.unlock();
                mine->run();
            },
            Qt::QueuedConnection);
    }
}

void LiveController::saveEnded(bool ok, bool atStop, const QString &problems)
{
    --m_savesRunning;
    if (!ok) {
        qCCritical(lcData).noquote() << "Live stream: " + problems;
        NotificationHub::instance()->warning(tr("The live data could not be saved: %1").arg(problems));
    }
    emit streamSaved(ok, atStop);
}

// ---- Stop ----

void LiveController::stopLiveStream()
{
    stopLiveStream(QString());
}

void LiveController::stopLiveStream(QString device)
{
    if (!m_measurement)
        return;
    QList<quint64> serials;
    if (device.isEmpty())
        serials = m_measurements->getDeviceSerialsOfMeasurement(m_measurement->getId());
    else
        serials << idFromHexString(device);
    for (quint64 serial : qAsConst(serials)) {
        m_streamingDevices.remove(serial);
        m_afterStored.remove(serial);
    }
    if (!isStreaming()) {
        m_keepAliveTimer.stop();
        m_saveTimer.stop();
    }
    // Queued behind a periodic save that may still write, in the same threads: nothing to wait for.
    saveInBackground(true);
    for (quint64 serial : qAsConst(serials))
        stopStreamOnDevice(serial);
}

void LiveController::stopStreamOnDevice(quint64 serial)
{
    // Taken out of the listening lists now: no more samples reach the tracks after the stop.
    removeListeners(serial);
    auto *usbOff = new SetFeature(serial, FeatureLiveUsb, 0);
    connect(usbOff, &Message::messageDone, this, &LiveController::streamStopped);
    queue(usbOff);
    queue(new SetFeature(serial, FeatureLiveBt, 0));
}

void LiveController::streamStopped(quint64 devSerial)
{
    qDebug() << " LiveController, stream stopped, clearing buffers...";
    if (m_devices)
        m_devices->clearReceiveBuffersOfDevice(devSerial);
}
