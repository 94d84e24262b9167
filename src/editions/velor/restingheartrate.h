#pragma once

#include "sampleintervals.h"
#include "velorepochs.h"

#include <cstddef>
#include <deque>
#include <vector>

// The person's resting and maximum heart rate estimated from the final heart
// rate of a recording of at least 6 min: the resting rate is the lowest mean of
// the first 30 values from a mark p on (p = 11520, 11648, ...), taken only where
// both the 3 min before p and the 3 min after it hold at least 90 values and p
// is not inside a tagged stretch; the maximum is the highest value.
// Fed window by window in sample order; it keeps only the 6 min around the
// mark under test.
class RestingHeartRate
{
public:
    struct Result
    {
        bool valid = false;   // false: too short, the person's values stay as they were
        double resting = 0.0; // 0 when no minute qualified
        double maximum = 0.0;
    };

    explicit RestingHeartRate(SampleIntervals tagged = {});

    void process(const qint64 *sampleNumbers, const double *values, std::size_t n);
    Result finish();

private:
    void testMarksUpTo(qint64 lastSampleNumber);
    void testMark(qint64 mark);

    SampleIntervals m_tagged;
    std::deque<VelorSample> m_window;
    qint64 m_nextMark;
    qint64 m_samples = 0;
    qint64 m_last = -1;
    double m_best;
    double m_maximum;
};
