#pragma once

#include "binreducer.h"
#include "track.h"

#include <array>

// How the minute statistics vector (one per minute class sample, 11 columns)
// and the day statistics vector (34 columns) reduce their source tracks: each
// entry is one BinReducer run onto the minute or day sample numbers.
struct ColumnReduction
{
    int column;
    int sourceTrack;
    int sourceColumn; // -1 for a scalar source
    BinReducer::Mode mode;
    bool gate;      // values of 0 and below left out
    double divisor; // of a sum
};

namespace MinuteStatistics {

constexpr int kColumns = 11;

// The counts columns 3 to 5 read the sensor's own counts when the pipeline prefers them.
std::array<ColumnReduction, kColumns> columns(bool preferTarget);

} // namespace MinuteStatistics

namespace DailyStatistics {

constexpr int kColumns = 34;
constexpr int kValidCountsColumn = 0;
constexpr int kValidHeartRateColumn = 1;

// Columns 2 to 33; columns 0 and 1 come from ValidMinutesCounter over the
// relevant counts and the interpolated heart rate.
std::array<ColumnReduction, kColumns - 2> columns();

} // namespace DailyStatistics
