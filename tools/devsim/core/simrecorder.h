#pragma once

#include "recordingwriter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace devsim {

class SimDevice;
class SimFlash;

// A heart-rate belt the device finds when it scans.
struct SimBelt
{
    QByteArray address; // 12 upper-case hexadecimal digits
    QByteArray type;    // "t2" or "t3"
    int rssi = -60;
    QByteArray name;
};

// What a device does between set-up and upload, as its firmware does it:
//  - the clock: "<SetTime>" sets it, advanceClock moves it on (tests drive time instead of waiting);
//  - recording: feature 6 set starts recording now; feature 16 with "<SetRecStart>"/"<SetRecEnd>" arms
//    it when the settings are stored and the device waits (state 3) until the start time, then runs
//    (state 4) until the stop time; clearing 6 or 16 stops it. Stopping writes the recording into
//    the flash with one sample per base-frequency tick of the device clock, its allocation-table entry
//    closed;
//  - the live stream: feature 4 (USB) or 5 (Bluetooth) set streams the measurement header, then
//    packets AA 55 n <records> BB 66 at the base frequency; with feature 25 set the stream ends when
//    no "<StreamPing>" came for streamTimeoutMs;
//  - the belt scan: "<StartBtleScan>" is followed by one pushed "<PushBtleScan>" report of the belts;
//  - current values: "<GetCurVal>" + count (2) answers the first count set-up tracks' values.
// Installs its commands over the device's built-in ones; needs the device's SimFlash.
class SimRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int FeatureLiveUsb = 4;
    static constexpr int FeatureLiveBt = 5;
    static constexpr int FeatureRecord = 6;
    static constexpr int FeatureRecOnTime = 16;
    static constexpr int FeatureStreamTimeout = 25;
    static constexpr quint8 StateIdle = 2;
    static constexpr quint8 StateWaitRecord = 3;
    static constexpr quint8 StateRunning = 4;

    static SimRecorder *install(SimDevice *device);
    static SimRecorder *of(const SimDevice *device);

    // The device clock in seconds since the epoch.
    qint64 clock() const;
    // Moves the device clock on, applying what falls due (start or stop).
    void advanceClock(qint64 seconds);
    // Applies what the clock says now (start at the start time, stop at the stop time).
    void evaluate();

    void setBelts(const QList<SimBelt> &belts) { m_belts = belts; }
    QList<SimBelt> belts() const { return m_belts; }
    void setBeltScanDelayMs(int ms) { m_scanDelayMs = ms; }
    void setStreamTimeoutMs(int ms) { m_streamTimeoutMs = ms; }
    // Live stream packets are sent on a timer of this period, each carrying the samples due.
    void setStreamTickMs(int ms) { m_streamTimer.setInterval(ms); }
    // The magnetometer the device records and streams from now on (seeded noise while inactive);
    // the earth's field until set: noise over the whole 16-bit range would read as thousands of uT.
    void setMagnetometer(const SimMagnetometer &magnetometer) { m_magnetometer = magnetometer; }

    bool isStreaming() const { return m_streaming; }
    quint32 streamedSamples() const { return m_streamed; }
    // What the device streams or records: its set-up's tracks at its base frequency.
    RecordingSpec currentSpec() const;
    // The recordings this device wrote on stop.
    QList<RecordingInfo> recordings() const { return m_recorded; }
    // What each of them holds, in the same order.
    QList<RecordingSpec> recordingSpecs() const { return m_recordedSpecs; }

    // The record width the firmware uses for a track id.
    static quint8 trackWidth(quint16 trackId);

signals:
    void recordingStopped(const devsim::RecordingInfo &info);
    void streamStopped();

private:
    explicit SimRecorder(SimDevice *device);
    void registerCommands();
    void featureChanged(int index, bool on);
    void storeSettings();
    void startRecording(qint64 at);
    void stopRecording(qint64 at);
    void startStream();
    void stopStream();
    void streamTick();
    void pushBeltScan();

    SimDevice *m_device;
    SimFlash *m_flash;
    qint64 m_clockOffset = 0; // device clock - host clock
    bool m_recording = false;
    qint64 m_recordStart = 0;
    QList<RecordingInfo> m_recorded;
    QList<RecordingSpec> m_recordedSpecs;

    QTimer m_streamTimer;
    QElapsedTimer m_streamClock;
    bool m_streaming = false;
    quint32 m_streamed = 0;
    qint64 m_lastPing = 0;
    int m_streamTimeoutMs = 30000;
    RecordingSpec m_streamSpec;

    SimMagnetometer m_magnetometer = SimMagnetometer::earthField();
    QList<SimBelt> m_belts;
    int m_scanDelayMs = 20;
    quint32 m_currentValueRequests = 0;
};

} // namespace devsim
