#pragma once

#include "velorepochs.h"
#include "velorfilters.h"

#include <cstddef>
#include <vector>

// Activity counts of one acceleration axis (or magnitude): the signal runs
// through the high-pass and the band-pass, and the absolute filter outputs are
// summed per epoch. Epoch k covers the input positions 128k to 128k + 128, so
// the boundary sample belongs to both neighbours; its count is stored at the
// sample number of its first sample. Fed window by window from one recording,
// the counter keeps the filter states and the open epoch, so the counts do not
// depend on where the windows are cut.
class ActivityCounter
{
public:
    // Appends the counts of the epochs that this window completes.
    void process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                 std::vector<VelorSample> &out);

    // One window of one counter, for processTogether.
    struct Input
    {
        ActivityCounter *counter;
        const qint64 *sampleNumbers;
        const double *values;
        std::vector<VelorSample> *out;
    };
    // Windows of the same length for several counters (the axes of one sensor): the same as each
    // counter's process(), with their band-passes run side by side (CountsIir::processTogether).
    static void processTogether(const Input *inputs, std::size_t count, std::size_t n);

private:
    void sumEpochs(const qint64 *sampleNumbers, std::size_t n, std::vector<VelorSample> &out);

    HighPassFir m_fir;
    CountsIir m_iir;
    EpochOutput m_output;
    std::vector<double> m_filtered;
    qint64 m_position = 0; // input position of the next sample
    qint64 m_epochStart = 0;
    double m_sum = 0.0;
};
