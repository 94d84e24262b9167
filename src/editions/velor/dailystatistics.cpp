/*
 * Lays a measurement's calendar over its sample numbers and reduces data to values per hour, day
 * and measurement. The hour marks bound the bins of hourStatistics, and the day ends are what
 * ValidMinutesCounter cuts into blocks. Its minutes per day, taken once for counts and once for
 * heart rate, go into measurementRatios. Both binning steps move forward only, so minutes and
 * samples must come in rising order.
 */
#include "dailystatistics.h"

#include <algorithm>

namespace {
constexpr qint64 kBlock = 38400; // 10 min
constexpr double kSamplesPerMs = 0.064;

qint64 sampleNumberOf(const QDateTime &start, const QDateTime &t)
{
    // The cast drops the fraction: 100 ms are 6.4 samples and give 6.
    return static_cast<qint64>(static_cast<double>(start.msecsTo(t)) * kSamplesPerMs);
}
} // namespace

DayAndHourMarks dayAndHourMarks(const QDateTime &start, const QDateTime &stop)
{
    DayAndHourMarks marks;
    if (!(start < stop))
        return marks;
    const QDateTime startLocal = start.toLocalTime();
    const QDateTime stopLocal = stop.toLocalTime();
    const QDateTime lastSecond(stopLocal.date(), QTime(23, 59, 59));
    // Hours step in real time, so a day of 23 or 25 hours has as many marks.
    for (QDateTime b(startLocal.date(), QTime(0, 0)); b <= lastSecond; b = b.addSecs(3600))
        marks.hours.push_back(b <= startLocal ? 0 : sampleNumberOf(startLocal, b));
    // Starting one second before midnight and adding calendar days keeps the clock time at
    // 23:59:59 even across a day of 23 or 25 hours.
    const QDateTime base = QDateTime(startLocal.date(), QTime(0, 0)).addSecs(-1);
    // Ends with the first day end that is not before the stop: from Monday 10:00 to Tuesday 12:00
    // the entries are Monday 23:59:59 and Tuesday 12:00. A stop at exactly 23:59:59 adds no
    // further day.
    for (int n = 1;; ++n) {
        const QDateTime d = base.addDays(n); // 23:59:59 local time of day n
        marks.dayEnds.push_back(sampleNumberOf(startLocal, std::min(d, stopLocal)));
        if (!(d < stopLocal))
            break;
    }
    return marks;
}

HourStatistics hourStatistics(const std::vector<qint64> &hourMarks, const std::vector<MinuteSummary> &minutes)
{
    HourStatistics stats;
    const std::size_t hours = hourMarks.empty() ? 0 : hourMarks.size() - 1;
    std::vector<double> hrMinutes(hours, 0.0), activeMinutes(hours, 0.0);
    stats.distance.assign(hours, 0.0);
    // Equal marks bound an empty hour and are skipped. With a start at 10:30, marks 0 to 10 are 0
    // and mark 11 is 115200, so minutes at 0 and at 115200 both go into entry 10.
    std::size_t i = 1;
    for (const MinuteSummary &m : minutes) {
        // The hour ending at the first mark at or after the minute that lies
        // after the mark before it.
        while (i <= hours && (m.sampleNumber > hourMarks[i] || hourMarks[i] == hourMarks[i - 1]))
            ++i;
        if (i > hours)
            break;
        stats.distance[i - 1] += m.distance;
        if (m.heartRate > 0)
            hrMinutes[i - 1] += 1;
        if (m.countsXYZ > 0)
            activeMinutes[i - 1] += 1;
    }
    for (std::size_t h = 0; h < hours; ++h) {
        // The divisor is 60 even for an hour only partly recorded, so 30 minutes with data give
        // 0.5; the limit keeps an hour holding more than 60 minutes at 1.
        stats.heartRateShare.push_back(std::min(1.0, hrMinutes[h] / 60.0));
        stats.activeShare.push_back(std::min(1.0, activeMinutes[h] / 60.0));
    }
    return stats;
}

ValidMinutesCounter::ValidMinutesCounter(const std::vector<qint64> &dayEnds) : m_days(dayEnds.size())
{
    qint64 p = 0;
    for (std::size_t day = 0; day < dayEnds.size(); ++day) {
        const qint64 end = dayEnds[day];
        // A day end of 100000 gives the blocks 0 to 38400, 38400 to 76800 and 76800 to 100000. A
        // day that ends where the previous one did gets no block and stays at 0 minutes.
        while (p < end) {
            // The last block of a day ends with the day: what lies after it (another day, or the
            // sensors' recording past the measurement's stop) is not this day's.
            m_blocks.push_back({p, std::min(p + kBlock, end), day, false});
            if (p + kBlock >= end)
                break;
            p += kBlock;
        }
        p = end;
    }
}

void ValidMinutesCounter::process(const qint64 *sampleNumbers, const double *values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 s = sampleNumbers[i];
        // The comparison is strict because a sample at 38400 still belongs to the block ending
        // there as well as to the next.
        while (m_first < m_blocks.size() && m_blocks[m_first].end < s)
            ++m_first;
        if (!(values[i] > 0))
            continue;
        // Blocks overlap at their ends.
        for (std::size_t b = m_first; b < m_blocks.size() && m_blocks[b].start <= s; ++b) {
            if (s <= m_blocks[b].end)
                m_blocks[b].valid = true;
        }
    }
}

std::vector<double> ValidMinutesCounter::minutesPerDay() const
{
    std::vector<double> minutes(m_days, 0.0);
    for (const Block &b : m_blocks) {
        if (b.valid)
            minutes[b.day] += static_cast<double>(b.end - b.start) / 64.0 / 60.0;
    }
    return minutes;
}

std::array<double, 3> measurementRatios(const std::vector<double> &countMinutesPerDay,
                                        const std::vector<double> &heartRateMinutesPerDay)
{
    qint64 active = 0, heartRate = 0, okDays = 0;
    for (double m : countMinutesPerDay) {
        // Each day is cut to whole minutes before adding, but the test against 100 uses the uncut
        // value.
        active += static_cast<qint64>(m);
        if (m > 100)
            ++okDays;
    }
    for (double m : heartRateMinutesPerDay)
        heartRate += static_cast<qint64>(m);
    const double days = static_cast<double>(countMinutesPerDay.size());
    // Days with 720 and 144 count minutes give 864 / 2880 = 0.3; 432 heart-rate minutes then give
    // 0.5, and both days pass 100, giving 1. A zero denominator yields 0.
    return {days > 0 ? active / (days * 1440.0) : 0.0, active > 0 ? double(heartRate) / active : 0.0,
            days > 0 ? okDays / days : 0.0};
}
