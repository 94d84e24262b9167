/*
 * Computes barometer samples directly from seed and time, with no state between calls, so any
 * sample number can be asked for in any order. bytes() encodes what recorded() returns, and
 * recorded() takes a value from the drift functions, scales it to hundredths and adds noise.
 */
#include "simbarometer.h"

#include "seedmix.h"

#include <cmath>

namespace devsim {

namespace {

// Separate salts keep the three drifts independent under one seed.
constexpr quint64 kAltitudeSalt = 0xA17171D3B0A2C011ULL;
constexpr quint64 kWeatherSalt = 0x3C6EF372FE94F82BULL;
constexpr quint64 kTemperatureSalt = 0xBB67AE8584CAA73BULL;

} // namespace

double SimBarometer::altitudeAt(quint64 seed, double seconds)
{
    return LowestMetres +
           (HighestMetres - LowestMetres) * easedDrift(seed, kAltitudeSalt, seconds, AltitudeSeconds);
}

double SimBarometer::seaLevelAt(quint64 seed, double seconds)
{
    // Subtracting 0.5 centres the drift: 1011.25 to 1015.25 mbar.
    return SeaLevelMbar + WeatherMbar * (easedDrift(seed, kWeatherSalt, seconds, WeatherSeconds) - 0.5);
}

double SimBarometer::pressureAt(quint64 seed, double seconds)
{
    // At 200 m and 1013.25 mbar this gives about 989.5 mbar.
    return seaLevelAt(seed, seconds) * std::pow(1.0 - 0.0065 * altitudeAt(seed, seconds) / 288.15, 5.25588);
}

double SimBarometer::temperatureAt(quint64 seed, double seconds)
{
    return LowestCelsius +
           (HighestCelsius - LowestCelsius) * easedDrift(seed, kTemperatureSalt, seconds, TemperatureSeconds);
}

qint64 SimBarometer::recorded(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency)
{
    // A base frequency of 0 counts as 1 to avoid dividing by zero.
    const double seconds = double(sampleNumber) / double(qMax<quint16>(1, baseFrequency));
    double value = 0;
    if (trackId == PressureTrack)
        value = pressureAt(seed, seconds);
    else if (trackId == TemperatureTrack)
        value = temperatureAt(seed, seconds);
    else if (trackId == AltitudeTrack)
        value = altitudeAt(seed, seconds);
    const quint64 bits = splitMix64(seed ^ (quint64(trackId) << 40) ^ sampleNumber);
    // Modulo 7 minus 3 gives -3 to 3.
    const qint64 noise = qint64(bits % (2 * NoiseHundredths + 1)) - NoiseHundredths;
    return std::llround(value * 100.0) + noise;
}

QByteArray SimBarometer::bytes(quint64 seed, quint16 trackId, quint32 sampleNumber, quint16 baseFrequency,
                               int width)
{
    const quint64 value = quint64(recorded(seed, trackId, sampleNumber, baseFrequency));
    QByteArray out;
    // Bytes beyond the eighth repeat the sign: -5 in two bytes is 0xFF 0xFB.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char(shift < 64 ? (value >> shift) & 0xFF : (qint64(value) < 0 ? 0xFF : 0)));
    return out;
}

} // namespace devsim
