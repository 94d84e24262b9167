#pragma once

#include <QtGlobal>

#include <cmath>

namespace devsim {

// The mixer every simulated value is drawn with (splitmix64): a well-spread 64-bit value per key.
inline quint64 splitMix64(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A drawn value in [0, 1).
inline double unitOf(quint64 bits)
{
    return double(bits >> 11) / double(quint64(1) << 53);
}

// A smooth value in [0, 1) that changes over `period` seconds: values drawn at whole periods from
// the seed and the salt, eased from one to the next, so it has no steps and any moment is quick to
// reach.
inline double easedDrift(quint64 seed, quint64 salt, double seconds, double period)
{
    const double at = (seconds > 0 ? seconds : 0.0) / period;
    const double whole = std::floor(at);
    const double f = at - whole;
    const quint64 k = quint64(whole);
    const double a = unitOf(splitMix64(seed ^ salt ^ (k * 0x9E3779B97F4A7C15ULL)));
    const double b = unitOf(splitMix64(seed ^ salt ^ ((k + 1) * 0x9E3779B97F4A7C15ULL)));
    return a + (b - a) * f * f * (3.0 - 2.0 * f);
}

} // namespace devsim
