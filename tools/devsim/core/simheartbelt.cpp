#include "simheartbelt.h"

#include "recordingwriter.h"
#include "seedmix.h"

#include <algorithm>
#include <cmath>

namespace devsim {

namespace {

constexpr int kEpochSeconds = 2;
constexpr int kEpochsPerBlock = SimHeartBelt::BlockSeconds / kEpochSeconds;

constexpr quint64 kDriftSalt = 0x48EA27B3D1F00D01ULL;
constexpr quint64 kJitterSalt = 0x6A09E667F3BCC909ULL;

// The rates of the epochs of a block, with the steps they need looked up once.
QVector<double> blockRates(quint64 seed, quint32 block, quint16 baseFrequency)
{
    const quint32 first = block * kEpochsPerBlock;
    const qint64 from = qint64(first) - (SimHeartBelt::StepWindowEpochs - 1);
    QVector<double> steps;
    for (qint64 e = qMax<qint64>(0, from); e < qint64(first) + kEpochsPerBlock; ++e)
        steps.append(double(
            RecordingWriter::stepsAt(seed, quint32(e + 1) * RecordingWriter::epochLength(baseFrequency))));
    QVector<double> rates;
    for (int i = 0; i < kEpochsPerBlock; ++i) {
        const qint64 e = qint64(first) + i;
        const qint64 lowest = qMax<qint64>(0, e - (SimHeartBelt::StepWindowEpochs - 1));
        double sum = 0;
        for (qint64 k = lowest; k <= e; ++k)
            sum += steps[int(k - qMax<qint64>(0, from))];
        const double meanSteps = sum / double(e - lowest + 1);
        const double rate =
            SimHeartBelt::RestingBpm + SimHeartBelt::BpmPerStep * meanSteps +
            SimHeartBelt::DriftBpm *
                easedDrift(seed, kDriftSalt, double(e * kEpochSeconds + 1), SimHeartBelt::DriftSeconds);
        rates.append(qBound(SimHeartBelt::MinBpm, rate, SimHeartBelt::MaxBpm));
    }
    return rates;
}

// The times in seconds of a block's beats: the first at the block's start, then at whole shares of
// the beats the block's rates add up to (rounded, so the next block starts with a beat), each a
// little early or late.
QVector<double> beatTimes(quint64 seed, quint32 block, quint16 baseFrequency)
{
    const QVector<double> rates = blockRates(seed, block, baseFrequency);
    double total = 0; // beats in the block at the epochs' rates
    for (double r : rates)
        total += r / 60.0 * kEpochSeconds;
    const int count = qMax(1, int(std::lround(total)));
    const double start = double(block) * SimHeartBelt::BlockSeconds;
    QVector<double> times{start};
    int epoch = 0;
    double before = 0; // beats before the epoch
    for (int j = 1; j < count; ++j) {
        const double jitter =
            SimHeartBelt::BeatJitter *
            (2.0 * unitOf(splitMix64(seed ^ kJitterSalt ^ ((quint64(block) << 20) + quint64(j)))) - 1.0);
        const double phase = (double(j) + jitter) * total / double(count);
        double inEpoch = rates[epoch] / 60.0 * kEpochSeconds;
        while (epoch + 1 < rates.size() && before + inEpoch < phase) {
            before += inEpoch;
            ++epoch;
            inEpoch = rates[epoch] / 60.0 * kEpochSeconds;
        }
        const double within = qBound(0.0, (phase - before) / inEpoch, 1.0) * kEpochSeconds;
        times.append(start + epoch * kEpochSeconds + within);
    }
    return times;
}

} // namespace

QVector<SimHeartBelt::Beat> SimHeartBelt::beatsOfBlock(quint64 seed, quint32 block, quint16 baseFrequency)
{
    const quint64 frequency = qMax<quint16>(1, baseFrequency);
    const quint64 blockSamples = quint64(BlockSeconds) * frequency;
    const quint64 first = quint64(block) * blockSamples;
    const QVector<double> times = beatTimes(seed, block, baseFrequency);
    double previous = block > 0 ? beatTimes(seed, block - 1, baseFrequency).constLast() : 0.0;
    QVector<Beat> beats;
    for (int j = 0; j < times.size(); ++j) {
        const double t = times[j];
        if (block == 0 && j == 0)
            continue; // no beat before the recording's start to measure from
        Beat beat;
        const quint64 at = quint64(std::floor(t * double(frequency)));
        beat.sampleNumber = quint32(qBound(first, at, first + blockSamples - 1));
        beat.intervalMs = quint16(qBound(1LL, std::llround((t - previous) * 1000.0), 65535LL));
        beat.bpm = quint16(std::lround(60000.0 / beat.intervalMs));
        previous = t;
        // The sensor keeps one record per sample number: a second beat within the same sample (at a
        // base frequency of a few Hz) is not stored.
        if (!beats.isEmpty() && beats.constLast().sampleNumber == beat.sampleNumber)
            continue;
        beats.append(beat);
    }
    return beats;
}

QByteArray SimHeartBelt::bytes(quint16 trackId, const Beat &beat, int width)
{
    const quint64 value = trackId == BeatIntervalTrack ? beat.intervalMs : beat.bpm;
    QByteArray out;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char(shift < 64 ? (value >> shift) & 0xFF : 0));
    return out;
}

const QVector<SimHeartBelt::Beat> &SimHeartBelt::Beats::block(quint32 index)
{
    if (!m_made || m_index != index) {
        m_beats = beatsOfBlock(m_seed, index, m_frequency);
        m_index = index;
        m_made = true;
    }
    return m_beats;
}

const SimHeartBelt::Beat *SimHeartBelt::Beats::at(quint32 sampleNumber)
{
    const QVector<Beat> &beats = block(sampleNumber / (quint32(BlockSeconds) * m_frequency));
    const auto it = std::lower_bound(beats.cbegin(), beats.cend(), sampleNumber,
                                     [](const Beat &b, quint32 n) { return b.sampleNumber < n; });
    return it != beats.cend() && it->sampleNumber == sampleNumber ? &*it : nullptr;
}

const SimHeartBelt::Beat *SimHeartBelt::Beats::latest(quint32 sampleNumber)
{
    quint32 index = sampleNumber / (quint32(BlockSeconds) * m_frequency);
    for (;;) {
        const QVector<Beat> &beats = block(index);
        const auto it = std::upper_bound(beats.cbegin(), beats.cend(), sampleNumber,
                                         [](quint32 n, const Beat &b) { return n < b.sampleNumber; });
        if (it != beats.cbegin())
            return &*(it - 1);
        if (index == 0)
            return nullptr;
        --index;
    }
}

} // namespace devsim
