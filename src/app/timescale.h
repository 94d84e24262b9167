#pragma once

#include <QtGlobal>

// One process-wide factor for the product's own waiting times (retry
// intervals, scan periods, keep-alives, progress ticks). It is 1 in the
// application; tests set a smaller factor (or the environment variable
// KORVAN_TIME_SCALE for a child process) instead of waiting out real intervals.
namespace TimeScale {

double factor();
void setFactor(double factor);

// interval * factor, rounded, at least 1 ms for a positive interval.
int scaled(int intervalMs);

} // namespace TimeScale
