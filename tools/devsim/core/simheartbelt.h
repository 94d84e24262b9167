#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

namespace devsim {

// The heart-rate belt as the hip sensor records it. The belt sends, with every beat, the heart rate
// and the beat's interval (RR, in ms); the sensor stores both in the record of the sample number at
// which they arrive, so these tracks hold one sample per beat whatever down-sampling the set-up
// announced. The wearer's heart follows the walk: a resting rate, plus BpmPerStep for each step of
// the mean 2-s epoch of the last StepWindowEpochs, plus a slow drift of effort of up to DriftBpm.
// The beats of every BlockSeconds are laid out from those rates alone (each beat a little early or
// late, as hearts beat), so any stretch of a recording is made without the ones before it.
class SimHeartBelt
{
public:
    static constexpr quint16 HeartRateTrack = 0x610;
    static constexpr quint16 BeatIntervalTrack = 0x611;
    static constexpr double RestingBpm = 55.0;
    static constexpr double BpmPerStep = 5.0;
    static constexpr int StepWindowEpochs = 15;
    static constexpr double DriftBpm = 45.0;
    static constexpr double DriftSeconds = 300.0;
    static constexpr double MinBpm = 50.0;
    static constexpr double MaxBpm = 190.0;
    static constexpr int BlockSeconds = 32;
    // How far a beat may fall from its even place, as a share of a beat.
    static constexpr double BeatJitter = 0.03;

    struct Beat
    {
        quint32 sampleNumber = 0;
        quint16 intervalMs = 0; // since the beat before
        quint16 bpm = 0;        // the belt's heart rate of that interval: 60000 / intervalMs, rounded
    };

    static bool plays(quint16 trackId) { return trackId == HeartRateTrack || trackId == BeatIntervalTrack; }

    // The beats stored within block `block` (seconds BlockSeconds * block up to the next block), in
    // sample order. The recording's first beat comes one interval after its start.
    static QVector<Beat> beatsOfBlock(quint64 seed, quint32 block, quint16 baseFrequency);
    // The record bytes of a belt track for a beat (big-endian, width bytes).
    static QByteArray bytes(quint16 trackId, const Beat &beat, int width);

    // Finds beats by sample number, keeping the block it made last (records are made in order).
    class Beats
    {
    public:
        Beats(quint64 seed, quint16 baseFrequency)
            : m_seed(seed), m_frequency(qMax<quint16>(1, baseFrequency))
        {
        }
        // The beat stored at the sample number; null when none is.
        const Beat *at(quint32 sampleNumber);
        // The last beat stored at or before the sample number; null before the first.
        const Beat *latest(quint32 sampleNumber);

    private:
        const QVector<Beat> &block(quint32 index);

        quint64 m_seed;
        quint16 m_frequency;
        quint32 m_index = 0;
        bool m_made = false;
        QVector<Beat> m_beats;
    };
};

} // namespace devsim
