/*
 * Holds one process-wide factor, read from the environment on first use, and applies it to waiting
 * times.
 */
#include "timescale.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

double initialFactor()
{
    bool ok = false;
    const double fromEnvironment = qEnvironmentVariable("KORVAN_TIME_SCALE").toDouble(&ok);
    // Missing, unreadable, zero or negative text gives 1.
    return (ok && fromEnvironment > 0.0) ? fromEnvironment : 1.0;
}

std::atomic<double> &storedFactor()
{
    static std::atomic<double> factor{initialFactor()};
    return factor;
}

} // namespace

namespace TimeScale {

double factor()
{
    return storedFactor().load(std::memory_order_relaxed);
}

void setFactor(double factor)
{
    if (factor > 0.0)
        storedFactor().store(factor, std::memory_order_relaxed);
}

int scaled(int intervalMs)
{
    if (intervalMs <= 0)
        return intervalMs;
    const double value = std::round(intervalMs * factor());
    // At 0.1, 3 ms rounds to 0 and becomes 1; large results stop at INT_MAX.
    return value < 1.0 ? 1 : int(std::min(value, 2147483647.0));
}

} // namespace TimeScale
