#pragma once

#include <QtGlobal>

#include <vector>

// Stretches of sample numbers, both ends included: the stretches a user
// tagged over the chart, or the sports lessons of a kit.
class SampleIntervals
{
public:
    void add(qint64 start, qint64 end) { m_intervals.push_back({start, end}); }
    bool contains(qint64 sampleNumber) const
    {
        for (const Interval &i : m_intervals) {
            if (i.start <= sampleNumber && sampleNumber <= i.end)
                return true;
        }
        return false;
    }
    bool isEmpty() const { return m_intervals.empty(); }

private:
    struct Interval
    {
        qint64 start;
        qint64 end;
    };
    std::vector<Interval> m_intervals;
};
