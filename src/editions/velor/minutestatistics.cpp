/*
 * Holds the tables that map tracks to the columns of the minute and the daily statistics. A row
 * names the result column, the source track, a class index or -1, and then the mode, gate and
 * divisor in the order BinReducer takes them.
 */
#include "minutestatistics.h"
#include "velortracks.h"

// preferTarget swaps the source of columns 3 to 5 only.
std::array<ColumnReduction, MinuteStatistics::kColumns> MinuteStatistics::columns(bool preferTarget)
{
    const BinReducer::Mode sum = BinReducer::Sum, mean = BinReducer::Mean;
    // MinuteSummary refers to columns 0, 2 and 3 to 5 by number, so these must keep their places.
    // Speed is a sum over 30 rather than a mean, so absent epochs weigh as 0: 15 epochs at 2 give
    // 1.
    return {{
        {0, VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL, -1, mean, true, 1.0},
        {1, VelorTracks::DSP_VELOR_SPEED, -1, sum, false, 30.0}, // mean speed of the minute's 30 epochs
        {2, VelorTracks::DSP_VELOR_DISTANCE_PER_2S, -1, sum, false, 1.0},
        {3, preferTarget ? VelorTracks::DSP_VELOR_COUNTS_X_TARGET : VelorTracks::DSP_VELOR_COUNTS_X, -1, mean,
         false, 1.0},
        {4, preferTarget ? VelorTracks::DSP_VELOR_COUNTS_Y_TARGET : VelorTracks::DSP_VELOR_COUNTS_Y, -1, mean,
         false, 1.0},
        {5, preferTarget ? VelorTracks::DSP_VELOR_COUNTS_Z_TARGET : VelorTracks::DSP_VELOR_COUNTS_Z, -1, mean,
         false, 1.0},
        {6, VelorTracks::DSP_VELOR_COUNTS_BACKPACK, -1, mean, false, 1.0},
        {7, VelorTracks::DSP_VELOR_STEPS_AVG, -1, mean, false, 1.0},
        {8, Track::DSP_ABOVE_SEA_LEVEL, -1, mean, false, 1.0},
        {9, VelorTracks::DSP_VELOR_WALKED_INCLINATION, -1, sum, false, 1.0},
        {10, VelorTracks::DSP_VELOR_WALKED_DECLINATION, -1, sum, false, 1.0},
    }};
}

std::array<ColumnReduction, DailyStatistics::kColumns - 2> DailyStatistics::columns()
{
    // The rows cover columns 2 to 33, 32 in all, and none fills columns 0 and 1.
    std::array<ColumnReduction, kColumns - 2> table;
    std::size_t i = 0;
    // Each class fills one column in each of three blocks of nine: class 4 goes to columns 6, 15
    // and 24.
    for (int k = 0; k < 9; ++k) {
        table[i++] = {2 + k, VelorTracks::DSP_VELOR_ACTIVITY_CLASS, k, BinReducer::Sum, false, 1.0};
        // The gate limits this mean to entries above 0: ten minutes at 5 on a day otherwise
        // without the class give mean 5 and, in the next row, sum 50.
        table[i++] = {11 + k, VelorTracks::DSP_VELOR_PAEE_PER_ACTIVITY, k, BinReducer::Mean, true, 1.0};
        table[i++] = {20 + k, VelorTracks::DSP_VELOR_PAEE_PER_ACTIVITY, k, BinReducer::Sum, true, 1.0};
    }
    table[i++] = {29, VelorTracks::DSP_VELOR_DISTANCE_PER_2S, -1, BinReducer::Sum, false, 1.0};
    table[i++] = {30, VelorTracks::DSP_VELOR_PAEE_AC_DEP, -1, BinReducer::Sum, false, 1.0};
    table[i++] = {31, VelorTracks::DSP_VELOR_TOTAL_EE, -1, BinReducer::Sum, false, 1.0};
    table[i++] = {32, VelorTracks::DSP_VELOR_WALKED_INCLINATION, -1, BinReducer::Sum, false, 1.0};
    table[i++] = {33, VelorTracks::DSP_VELOR_WALKED_DECLINATION, -1, BinReducer::Sum, false, 1.0};
    return table;
}
