#include "simrunner.h"

#include "seedmix.h"

namespace devsim {

namespace {

qint64 samplesOf(qint64 ms, quint16 baseFrequency)
{
    return qMax<qint64>(1, ms * qMax<int>(1, baseFrequency) / 1000);
}

int contactMs(quint64 seed, qint64 stride)
{
    const int spread = SimRunner::LongestContactMs - SimRunner::ShortestContactMs + 1;
    return SimRunner::ShortestContactMs +
           int(splitMix64(seed ^ (quint64(stride) * 0x9E3779B97F4A7C15ULL)) % spread);
}

} // namespace

int SimRunner::contactEndingAt(quint64 seed, quint32 sampleNumber, quint16 baseFrequency)
{
    const qint64 stride = samplesOf(StrideMs, baseFrequency);
    // The feet take turns: a seed with the lowest bit set (a recording's seed is the device serial
    // ^ the measurement id, so two sensors with serials of different parity) lands half a stride
    // later, and each foot up to 49 ms later still, its own.
    const qint64 jitter = samplesOf(50, baseFrequency);
    const qint64 phase = ((seed & 1) ? stride / 2 : 0) + qint64(splitMix64(seed) % quint64(jitter));
    const qint64 sinceFirst = qint64(sampleNumber) - phase;
    if (sinceFirst < 0)
        return 0;
    // The contact ends within its stride (it lasts less than one), so only this stride's and the
    // previous one's contact can end here.
    for (qint64 k = sinceFirst / stride; k >= 0 && k >= sinceFirst / stride - 1; --k) {
        const int ms = contactMs(seed, k);
        if (phase + k * stride + samplesOf(ms, baseFrequency) == qint64(sampleNumber))
            return ms;
    }
    return 0;
}

QByteArray SimRunner::bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                            int width)
{
    const int ms = contactEndingAt(seed, sampleNumber, baseFrequency);
    const quint64 value =
        (trackId == ContactAtTrack || trackId == ContactAtTrackV2) ? quint64(sampleNumber) : quint64(ms);
    QByteArray out;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char(shift < 64 ? (value >> shift) & 0xFF : 0));
    return out;
}

} // namespace devsim
