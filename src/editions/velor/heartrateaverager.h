#pragma once

#include "velorepochs.h"

#include <cstddef>
#include <deque>
#include <vector>

// The 2-s heart rate: at every epoch mark s (0, 128, 256, ...) below the last
// sample number of the belt's heart rate, the mean of the plausible values
// (30 to 250 bpm) with sample numbers in [s - 128, s + 128]; a mark without
// such a value gets no sample. Fed window by window in sample order, a mark
// is written once no later input can fall into its window.
class HeartRateAverager
{
public:
    void process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                 std::vector<VelorSample> &out);
    // The input ended: writes the marks below its last sample number.
    void finish(std::vector<VelorSample> &out);

private:
    struct Mark
    {
        double sum = 0.0;
        int count = 0;
    };
    void closeBefore(qint64 sampleNumber, std::vector<VelorSample> &out);

    std::deque<Mark> m_open;
    qint64 m_firstOpen = 0; // mark index of m_open.front()
    qint64 m_last = -1;     // last sample number seen
};
