#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// The calendar of a measurement in sample numbers (64 per second from the
// start), in the local time zone.
struct DayAndHourMarks
{
    // Entry i: the sample number of full hour i counted from midnight of the
    // start day (0 for hours not after the start), up to the stop day's 23:00.
    std::vector<qint64> hours;
    // One per calendar day: the sample number of its 23:59:59, or of the stop
    // time for the last day.
    std::vector<qint64> dayEnds;
};

// Empty when the start is not before the stop.
DayAndHourMarks dayAndHourMarks(const QDateTime &start, const QDateTime &stop);

// The per-hour values of the charts.
struct HourStatistics
{
    std::vector<double> distance;       // m
    std::vector<double> activeShare;    // share of the hour's minutes with counts
    std::vector<double> heartRateShare; // share of the hour's minutes with heart rate
};

// One minute of the minute statistics, as the per-hour values need it.
struct MinuteSummary
{
    qint64 sampleNumber;
    double heartRate; // column 0
    double distance;  // column 2
    double countsXYZ; // columns 3 + 4 + 5
};

// Hour i (from 1) covers the minutes after hour mark i - 1 up to mark i, so a
// minute on a mark counts in one hour only; the minutes at the very start
// (sample number 0) count in the first hour after it. Entry i - 1 of each
// vector is hour i.
HourStatistics hourStatistics(const std::vector<qint64> &hourMarks,
                              const std::vector<MinuteSummary> &minutes);

// Minutes with data per day: 10 for every 10-min block (38400 sample numbers,
// both ends included) that holds a value above 0. A day's blocks start at the
// previous day's end; its last block ends with the day and counts the minutes
// it covers, so a short day (or measurement) counts no more than it lasted.
class ValidMinutesCounter
{
public:
    explicit ValidMinutesCounter(const std::vector<qint64> &dayEnds);
    void process(const qint64 *sampleNumbers, const double *values, std::size_t n);
    std::vector<double> minutesPerDay() const;

private:
    struct Block
    {
        qint64 start;
        qint64 end;
        std::size_t day;
        bool valid;
    };
    std::vector<Block> m_blocks;
    std::size_t m_days;
    std::size_t m_first = 0; // first block that a later sample can still reach
};

// Ratios over the measurement's days: minutes with counts per day length,
// minutes with heart rate per minute with counts, and days with more than 100
// minutes with counts.
std::array<double, 3> measurementRatios(const std::vector<double> &countMinutesPerDay,
                                        const std::vector<double> &heartRateMinutesPerDay);
