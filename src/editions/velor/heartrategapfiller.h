#pragma once

#include "sampleintervals.h"
#include "velorepochs.h"

#include <cstddef>
#include <vector>

// Bridges gaps of the 2-s heart rate: between two values 192 to 38463 sample
// numbers apart (1.5 epochs to about 10 min) it adds straight-line values on
// the epoch grid of the earlier one; longer gaps stay open. The previous value
// carries from window to window, so a gap across a window border is bridged
// like any other. Beside the filled heart rate it writes the final one, which
// leaves out the samples inside the user's tagged stretches.
class HeartRateGapFiller
{
public:
    explicit HeartRateGapFiller(SampleIntervals tagged = {});

    void process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                 std::vector<VelorSample> &filled, std::vector<VelorSample> &final);
    // Number of values added so far.
    qint64 interpolated() const { return m_interpolated; }

private:
    void add(qint64 sampleNumber, double value, std::vector<VelorSample> &filled,
             std::vector<VelorSample> &final);

    SampleIntervals m_tagged;
    bool m_havePrevious = false;
    qint64 m_previousSample = 0;
    double m_previousValue = 0.0;
    qint64 m_interpolated = 0;
};
