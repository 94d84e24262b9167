#pragma once

#include "testcase.h"

#include <QPointer>

class Measurement;
class Track;
class TrackList;

// Builds a host measurement holding a week of synthetic data for the first
// kit: 64 Hz acceleration on three axes of the hip and the backpack sensor and
// a heart-rate value every two seconds, stores it and marks the kit uploaded,
// so the kit processing has a week of data to work on. The log records how
// long building and storing took. Fails when a save fails.
class TestBigDataProcessing : public TestCase
{
    Q_OBJECT
public:
    // Seven days at 64 Hz.
    static constexpr quint32 DefaultSampleCount = 38707200;
    static constexpr quint32 HeartRateStep = 128;

    TestBigDataProcessing(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcBigDataProcessing; }

    // The synthetic signal: a 5 Hz sine of amplitude 16 at 64 samples per second.
    static double sampleValue(quint32 i);
    // Samples per raw track (DefaultSampleCount unless a caller asks for fewer).
    void setSampleCount(quint32 count) { m_sampleCount = count; }
    quint32 sampleCount() const { return m_sampleCount; }
    Measurement *measurement() const;

public slots:
    void checkResult();

private:
    bool fillTracks(const QList<Track *> &raw, Track *heartRate);
    void saveFailed(const QString &what);

    QPointer<Measurement> m_measurement;
    quint32 m_sampleCount = DefaultSampleCount;
    bool m_saveFailed = false;
};
