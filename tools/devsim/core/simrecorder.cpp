/*
 * Gives a simulated device its recording, live streaming and belt scan behaviour. Command handlers
 * change the device's state and feature bits; a changed bit goes to featureChanged(), which starts
 * or stops a recording or the stream. Timed recordings advance when evaluate() compares the
 * adjustable clock with the stored start and stop, not by a timer. A recording is merely a start
 * time until it stops, when its whole content is written to the flash. The stream, by contrast,
 * runs on a timer and sends the records that have fallen due.
 */
#include "simrecorder.h"

#include "devicepipe.h"
#include "flashimage.h"
#include "pitchwalk.h"
#include "simdevice.h"
#include "simflash.h"
#include "simrunner.h"

#include <QDateTime>

namespace devsim {

namespace {

bool featureOn(quint64 features, int index)
{
    return (features >> index) & 1;
}

} // namespace

// Installing the flash here means a recorder always has somewhere to write; a flash already on the
// device is reused. The device, as QObject parent, owns the recorder.
SimRecorder::SimRecorder(SimDevice *device)
    : QObject(device), m_device(device), m_flash(SimFlash::install(device))
{
    setObjectName(QStringLiteral("SimRecorder"));
    m_streamTimer.setInterval(10);
    connect(&m_streamTimer, &QTimer::timeout, this, &SimRecorder::streamTick);
    registerCommands();
}

SimRecorder *SimRecorder::of(const SimDevice *device)
{
    return device
               ? device->findChild<SimRecorder *>(QStringLiteral("SimRecorder"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

SimRecorder *SimRecorder::install(SimDevice *device)
{
    if (SimRecorder *existing = of(device))
        return existing;
    return new SimRecorder(device);
}

// Bytes per sample of a track. An id not listed counts as 2 bytes wide, so a wider new track needs
// its own case.
quint8 SimRecorder::trackWidth(quint16 trackId)
{
    switch (trackId) {
    case 0x113: // three raw axes in one sample
        return 6;
    case 0x210: // pressure
        return 4;
    case PitchWalk::PositionTrack:
        return PitchWalk::PositionWidth;
    case PitchWalk::StatsTrack:
        return PitchWalk::StatsWidth;
    case SimRunner::ContactAtTrack:
    case SimRunner::ContactAtTrackV2:
        return SimRunner::ContactAtWidth;
    case 0x901: // ECG channels: 24-bit readings
    case 0x902:
    case 0x903:
    case 0x904:
    case 0x905:
        return 3;
    default:
        return 2;
    }
}

// The device's time in seconds: the host's clock plus an offset that SetTime and advanceClock()
// change.
qint64 SimRecorder::clock() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

// Lets time pass without waiting, and evaluates at once so that a start or stop that was skipped
// over takes effect.
void SimRecorder::advanceClock(qint64 seconds)
{
    m_clockOffset += seconds;
    evaluate();
}

// Builds the recording description from the device's present settings; the sample range is left to
// the caller. The seed depends on serial and measurement id alone, so the same pair gives the same
// seed again.
RecordingSpec SimRecorder::currentSpec() const
{
    const SimDeviceState &s = m_device->state();
    RecordingSpec spec;
    spec.measurementId = s.measurementId;
    spec.baseFrequency = s.baseFrequency ? s.baseFrequency : 64;
    spec.seed = s.serial ^ s.measurementId;
    spec.recordCrc = SimFlash::firmwareWritesRecordCrc(s.firmwareRevision);
    spec.magnetometer = m_magnetometer;
    // A down-sampling of 0 is raised to 1.
    for (const SimTrack &t : s.tracks)
        spec.tracks.append(RecordedTrack{t.trackId, trackWidth(t.trackId),
                                         quint16(qMax<int>(1, t.downSampling)), t.configId});
    if (spec.tracks.isEmpty()) // a device never set up records its accelerometer
        spec.tracks.append(RecordedTrack{0x113, 6, 1, 0});
    return spec;
}

void SimRecorder::registerCommands()
{
    m_device->registerCommand("<SetFeature>", 2, [this](SimDevice &d, const Request &r) {
        const int index = quint8(r.payload.at(0));
        // An index of 64 or more would shift past the width of the feature word.
        if (index >= 64)
            return SimDevice::nok(SimDevice::ErrorCommandNotImplemented);
        const quint64 bit = quint64(1) << index;
        const bool on = r.payload.at(1) != 0;
        const bool was = d.state().features & bit;
        // The firmware refuses a second start of a recording in progress.
        if (index == FeatureRecord && on && m_recording)
            return SimDevice::nok(SimDevice::ErrorAlreadyRecording);
        if (on)
            d.mutableState().features |= bit;
        else
            d.mutableState().features &= ~bit;
        // The bit is already stored at this point, because featureChanged() reads the live bits
        // back. Setting a bit to the value it has does nothing more.
        if (was != on)
            featureChanged(index, on);
        return SimDevice::ok();
    });
    m_device->registerCommand("<StoreSettings>", 0, [this](SimDevice &d, const Request &) {
        ++d.mutableState().settingsStored;
        storeSettings();
        return SimDevice::ok();
    });
    m_device->registerCommand("<GetState>", 0, [this](SimDevice &d, const Request &) {
        // Brings a scheduled recording up to date first, so the answer reflects the time that has
        // passed.
        evaluate();
        return SimDevice::answer("<SndState>", bigEndianBytes(d.state().state, 1));
    });
    m_device->registerCommand("<SetTime>", 4, [this](SimDevice &, const Request &r) {
        // If the host's clock reads 1000 and the request says 5000, the offset becomes 4000 and
        // clock() goes on from 5000. A scheduled start or stop is acted on at the next evaluate(),
        // not here.
        m_clockOffset = qint64(qint32(readBigEndian(r.payload, 0, 4))) - QDateTime::currentSecsSinceEpoch();
        m_device->mutableState().time = qint32(readBigEndian(r.payload, 0, 4));
        return SimDevice::ok();
    });
    m_device->registerCommand("<DelMeas>", 0, [this](SimDevice &d, const Request &) {
        ++d.mutableState().measurementsDeleted;
        // A recording in progress is not ended by this and is still written when it stops.
        m_flash->flash().deleteRecordings();
        d.mutableState().lastAddress = 0;
        return SimDevice::ok();
    });
    m_device->registerCommand("<StreamPing>", 0, [this](SimDevice &d, const Request &) {
        ++d.mutableState().streamPings;
        // Pings are timed on the stream's own clock, which streamTick() compares them with; before
        // the first stream there is none, hence 0.
        m_lastPing = m_streamClock.isValid() ? m_streamClock.elapsed() : 0;
        return SimDevice::ok();
    });
    // The current values of the first count set-up tracks: the sample number, then per value the
    // track id and 4 bytes (the track's deterministic sample, widened); ids 0 and value 0 where the
    // set-up has fewer tracks.
    m_device->registerCommand("<GetCurVal>", 2, [this](SimDevice &d, const Request &r) {
        const int count = int(readBigEndian(r.payload, 0, 2));
        if (count > 255)
            return SimDevice::nok(SimDevice::ErrorIncorrectArgumentLength);
        const RecordingSpec spec = currentSpec();
        // Counts accepted requests, not time, so successive answers step by one sample. For a
        // count of 2 the answer is 4 + 2 * 6 = 16 bytes.
        const quint32 sampleNumber = m_currentValueRequests++;
        QByteArray out = bigEndianBytes(sampleNumber, 4);
        for (int k = 0; k < count; ++k) {
            const bool present = k < d.state().tracks.size();
            const quint16 id = present ? d.state().tracks.at(k).trackId : 0;
            const QByteArray sample =
                present ? RecordingWriter::sampleBytes(spec.seed, id, sampleNumber, 4, spec.baseFrequency)
                        : QByteArray(4, '\0');
            out += bigEndianBytes(id, 2) + sample;
        }
        return SimDevice::answer("<SndCurVal>", out);
    });
    m_device->registerCommand("<StartBtleScan>", 0, [this](SimDevice &d, const Request &) {
        d.mutableState().btleScanning = true;
        // The request is acknowledged now, and the scan result follows by itself after the delay.
        QTimer::singleShot(m_scanDelayMs, this, &SimRecorder::pushBeltScan);
        return SimDevice::ok();
    });
}

void SimRecorder::featureChanged(int index, bool on)
{
    if (index == FeatureRecord) {
        if (on)
            startRecording(clock());
        else
            stopRecording(clock());
    } else if (index == FeatureRecOnTime && !on) {
        // Clearing the schedule ends a running recording at the present time, or disarms a device
        // that is still waiting for its start.
        stopRecording(clock());
        if (m_device->state().state == StateWaitRecord)
            m_device->mutableState().state = StateIdle;
    } else if (index == FeatureLiveUsb || index == FeatureLiveBt) {
        // The stream is shared by both live features: it runs while either bit is set, and
        // switching on the second does not restart it.
        const quint64 features = m_device->state().features;
        if (featureOn(features, FeatureLiveUsb) || featureOn(features, FeatureLiveBt))
            startStream();
        else
            stopStream();
    }
}

// Arms a timed recording when the schedule feature is on and nothing is being recorded. A window
// that has already ended is not armed. One that has begun is started at once by evaluate().
void SimRecorder::storeSettings()
{
    const SimDeviceState &s = m_device->state();
    if (!featureOn(s.features, FeatureRecOnTime) || m_recording)
        return;
    if (s.recordingStop > clock() && s.recordingStart > 0)
        m_device->mutableState().state = StateWaitRecord;
    evaluate();
}

// Uses the scheduled times rather than now, so late calls do not change the length. The start is
// tested before the stop, which lets one call run a whole window: with start 1000, stop 1060 and
// the clock at 2000, a 60 s recording is made.
void SimRecorder::evaluate()
{
    const SimDeviceState &s = m_device->state();
    const qint64 now = clock();
    if (s.state == StateWaitRecord && now >= s.recordingStart)
        startRecording(s.recordingStart);
    if (m_recording && featureOn(s.features, FeatureRecOnTime) && now >= s.recordingStop)
        stopRecording(s.recordingStop);
}

// Notes the start time only; at may lie in the past.
void SimRecorder::startRecording(qint64 at)
{
    if (m_recording)
        return;
    m_recording = true;
    m_recordStart = at;
    m_device->mutableState().state = StateRunning;
}

void SimRecorder::stopRecording(qint64 at)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_device->mutableState().state = StateIdle;
    // The settings are read at the stop, so changes made during the recording apply to all of it.
    // At 64 Hz, 60 s give 3840 samples, and a recording of no length still gets one.
    RecordingSpec spec = currentSpec();
    spec.firstSampleNumber = 0;
    spec.sampleCount = quint32(qMax<qint64>(1, (at - m_recordStart) * spec.baseFrequency));
    const RecordingInfo info = m_flash->addRecording(spec);
    // Both lists grow together, so equal indexes belong to the same recording. This and the signal
    // happen even when the write failed; info.ok tells.
    m_recorded.append(info);
    m_recordedSpecs.append(spec);
    emit recordingStopped(info);
}

void SimRecorder::startStream()
{
    if (m_streaming)
        return;
    m_streaming = true;
    // The stream keeps this copy, so later set-up changes cannot make its records disagree with
    // the header sent below.
    m_streamSpec = currentSpec();
    m_streamed = 0;
    m_streamClock.start();
    m_lastPing = 0;
    m_device->sendRaw(RecordingWriter::headerBytes(m_streamSpec, m_device->serial()));
    m_streamTimer.start();
}

void SimRecorder::stopStream()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    m_streamTimer.stop();
    emit streamStopped();
}

void SimRecorder::streamTick()
{
    const qint64 elapsed = m_streamClock.elapsed();
    if (featureOn(m_device->state().features, FeatureStreamTimeout) &&
        elapsed - m_lastPing > m_streamTimeoutMs) {
        // The host went quiet: the firmware ends the stream on its own.
        m_device->mutableState().features &=
            ~((quint64(1) << FeatureLiveUsb) | (quint64(1) << FeatureLiveBt));
        stopStream();
        return;
    }
    // Derived from the elapsed time, not from the number of ticks, so a late tick catches up and
    // rounding does not add up. At 64 Hz, 250 ms make 16 records due, numbers 0 to 15.
    const quint32 due = quint32(elapsed * m_streamSpec.baseFrequency / 1000);
    QByteArray out;
    for (; m_streamed < due; ++m_streamed) {
        const QByteArray record = RecordingWriter::recordBytes(m_streamSpec, m_streamed);
        // A record without any track due, or too long for the one-byte length, is passed over, but
        // its sample number is still used up.
        if (RecordingWriter::flagsAt(m_streamSpec, m_streamed) == 0 || record.size() > 127)
            continue;
        // Each record is framed as AA 55, its length, its bytes, then BB 66, so 10 bytes of record
        // take 15 on the wire.
        out.append(char(0xAA));
        out.append(char(0x55));
        out.append(char(record.size()));
        out.append(record);
        out.append(char(0xBB));
        out.append(char(0x66));
    }
    if (!out.isEmpty())
        m_device->sendRaw(out);
}

// Sends one text line per belt in a message the host did not directly request, with the text's
// length in two bytes before it. With no belts the message still goes out, with length 0.
void SimRecorder::pushBeltScan()
{
    QByteArray text;
    for (const SimBelt &b : qAsConst(m_belts))
        text += b.address + ',' + b.type + " RSSI:" + QByteArray::number(b.rssi) +
                " TYPE:CONN NAME:" + b.name + '\n';
    QByteArray frame = QByteArrayLiteral("<msg>");
    frame.append(char(0));
    frame += QByteArrayLiteral("<PushBtleScan>") + bigEndianBytes(quint64(text.size()), 2) + text +
             QByteArrayLiteral("</msg>\r\n");
    m_device->sendRaw(frame);
    m_device->mutableState().btleScanning = false;
}

} // namespace devsim
