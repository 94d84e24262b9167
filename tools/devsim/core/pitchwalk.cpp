/*
 * Computes every sample directly from the seed and the sample number, with nothing carried over
 * between calls, so samples can be made in any order. Positions are sums of sines per axis, and
 * anchor readings are fields taken from one mixed 64-bit word. bytes() chooses between the two by
 * track and width, and the encoders write each value as two big-endian bytes.
 */
#include "pitchwalk.h"

#include "flashimage.h"
#include "seedmix.h"

#include <cmath>

namespace devsim {

namespace {

// A value in [low, high) drawn from the seed for one named parameter.
double drawn(quint64 seed, quint64 key, double low, double high)
{
    // Each key gives its own value from the same seed. The top 53 bits are used because a double
    // holds that many exactly, giving a fraction from 0 to just below 1.
    const quint64 bits = splitMix64(seed ^ (key * 0xD1B54A32D192ED03ULL));
    return low + (high - low) * double(bits >> 11) / double(quint64(1) << 53);
}

// One axis: a home offset plus three swings, slow to quick. Amplitudes and top angular speeds are
// chosen so the home offset plus every swing stays a metre and more inside the pitch and the fastest
// moment is a sprint, not a car.
double axis(quint64 seed, quint64 axisKey, double half, double homeRange, const double (&amplitudes)[3],
            double seconds)
{
    static constexpr double lowest[3] = {0.03, 0.10, 0.30};
    static constexpr double highest[3] = {0.08, 0.25, 0.60};
    // Each axis uses keys axisKey * 16 to + 6: home, three speeds, three phases. Axis 1 takes 16
    // to 22 and axis 2 takes 32 to 38, so they share no draw.
    double value = half + drawn(seed, axisKey * 16, -homeRange, homeRange);
    for (int k = 0; k < 3; ++k) {
        const double omega = drawn(seed, axisKey * 16 + 1 + quint64(k), lowest[k], highest[k]);
        const double phase = drawn(seed, axisKey * 16 + 4 + quint64(k), 0.0, 2.0 * M_PI);
        value += amplitudes[k] * std::sin(omega * seconds + phase);
    }
    return value;
}

void appendSigned(QByteArray &out, double value, double scale)
{
    // Clamped before the cast so that large values saturate instead of wrapping. Going through
    // qint64 keeps the sign: -78.5 at scale 100 is -7850, stored as 0xE156.
    const double scaled = qBound(-32768.0, std::round(value * scale), 32767.0);
    appendBigEndian(out, quint64(qint64(scaled)) & 0xFFFF, 2);
}

} // namespace

PitchWalk::Position PitchWalk::position(quint64 seed, double seconds)
{
    // At worst x is 52.5 ± (15 + 18 + 9 + 4), so 6.5 to 98.5, and y is 34 ± (8 + 12 + 6 + 3), so 5
    // to 63. The bounds below take effect only if these numbers grow.
    static constexpr double alongX[3] = {18.0, 9.0, 4.0};
    static constexpr double alongY[3] = {12.0, 6.0, 3.0};
    Position p;
    p.x = qBound(0.0, axis(seed, 1, PitchWidth / 2, 15.0, alongX, seconds), PitchWidth);
    p.y = qBound(0.0, axis(seed, 2, PitchHeight / 2, 8.0, alongY, seconds), PitchHeight);
    p.z = ShinHeight;
    return p;
}

PitchWalk::Position PitchWalk::position(quint64 seed, quint32 sampleNumber, quint16 baseFrequency)
{
    // A frequency of 0 counts as 1 Hz, which avoids dividing by zero.
    return position(seed, double(sampleNumber) / double(qMax<quint16>(1, baseFrequency)));
}

QByteArray PitchWalk::positionBytes(quint64 seed, quint32 sampleNumber, quint16 baseFrequency)
{
    const Position p = position(seed, sampleNumber, baseFrequency);
    QByteArray out;
    appendSigned(out, p.x, 1.0);
    appendSigned(out, p.y, 1.0);
    // The shin height of 0.3 m rounds to 0 here.
    appendSigned(out, p.z, 1.0);
    return out;
}

PitchWalk::AnchorStats PitchWalk::anchorStats(quint64 seed, quint32 sampleNumber)
{
    // The shift keeps the track id clear of the 32-bit sample number.
    const quint64 bits = splitMix64(seed ^ (quint64(StatsTrack) << 40) ^ sampleNumber);
    AnchorStats s;
    s.rxPower = -78.0 - double(bits % 1500) / 100.0;                         // -78 .. -93 dBm
    s.firstPathPower = s.rxPower - 1.5 - double((bits >> 16) % 400) / 100.0; // 1.5 .. 5.5 dB below
    s.noise = quint16(20 + (bits >> 32) % 40);
    s.tagId = quint16(1 + (bits >> 48) % TagsHeard);
    return s;
}

QByteArray PitchWalk::statsBytes(quint64 seed, quint32 sampleNumber)
{
    const AnchorStats s = anchorStats(seed, sampleNumber);
    QByteArray out;
    appendSigned(out, s.rxPower, 100.0);
    appendSigned(out, s.firstPathPower, 100.0);
    appendBigEndian(out, s.noise, 2);
    appendBigEndian(out, s.tagId, 2);
    return out;
}

QByteArray PitchWalk::bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                            int width)
{
    if (trackId == PositionTrack && width == PositionWidth)
        return positionBytes(seed, sampleNumber, baseFrequency);
    if (trackId == StatsTrack && width == StatsWidth)
        return statsBytes(seed, sampleNumber);
    return {};
}

} // namespace devsim
