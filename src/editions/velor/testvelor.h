#pragma once

#include "devicemessagetest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

class Measurement;

// The field kits' recording road in a loop: per iteration a new measurement
// with the online kits, a set-up that starts the kit devices a few seconds
// later for a set time, the check that every kit device is idle afterwards,
// the upload of every kit device and the check of its raw acceleration. The
// devices start and stop by themselves, so the test follows the clock. It
// passes once the uploads of the last iteration are checked.
class TestVELOR : public DeviceMessageTest
{
    Q_OBJECT
public:
    TestVELOR(QObject *parent, TestController *controller);

    bool checkPreconditions() override { return checkConnectedDevice(); }
    TestType testType() const override { return TcKitCycle; }
    int timeoutMs() const override;

    // Waiting times of an iteration (scaled by the project time scale).
    static constexpr int StartDelaySeconds = 10;
    static constexpr int UploadDelayMs = 10;
    static constexpr int StateRequestDelaySeconds = 10;
    static constexpr int IdleCheckDelaySeconds = 10;
    // How long one kit upload may take before the test's time-out counts it as hung.
    static constexpr int UploadAllowanceMs = 10 * 60 * 1000;
    // Raw acceleration samples each uploaded axis must hold at least.
    static constexpr quint32 MinimumSamples = 64;

    int recordTimeSeconds() const { return m_recordTime; }
    bool stopWhileRecording() const { return m_stopWhileRecording; }
    int iterations() const { return m_iterations; }
    Measurement *measurement() const;

public slots:
    void run() override;
    void disconnectFail(quint64 DeviceSerial);
    void Part1();
    void Part2();
    void StopRecording();
    void checkResult(quint64 DeviceSerial, quint64 MeasurementId);
    void checkAllDevicesAreIdle();

private:
    bool checkTrack(quint64 serial, quint16 trackType, quint32 minimum);
    void nextIteration();
    void connectOnce();
    int scaledSecondsMs(int seconds) const;

    QElapsedTimer m_uploadTimer;
    quint16 m_trackCount = 0;
    quint16 m_recordTime = 30;
    quint16 m_startDelay = StartDelaySeconds;
    quint16 m_uploadDelay = UploadDelayMs;
    quint16 m_stateRequestDelay = StateRequestDelaySeconds;
    quint16 m_idleCheckDelay = IdleCheckDelaySeconds;
    bool m_stopWhileRecording = false;
    qint32 m_iterations = 300;
    QSet<quint64> m_expectedUploads;
    QSet<quint64> m_expectedIdle;
    QPointer<Measurement> m_measurement;
    bool m_connected = false;
    bool m_uploadConnected = false;
};
