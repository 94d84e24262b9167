#pragma once

#include <QtGlobal>

namespace devsim {

// The mixer every simulated value is drawn with (splitmix64): a well-spread 64-bit value per key.
inline quint64 splitMix64(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace devsim
