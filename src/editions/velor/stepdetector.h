#pragma once

#include "peaktracker.h"
#include "velorepochs.h"
#include "velorfilters.h"

#include <cstddef>
#include <deque>
#include <vector>

// Steps per epoch from the acceleration magnitude: the magnitude runs through
// the high-pass (whose delay of 64 samples is left in), every peak of the
// output above 0.25 and at least 17 samples from a higher one is a step, and
// the steps are counted per epoch on the grid of the counts (positions 128k to
// 128k + 128, a step on a boundary counting in both epochs). Fed window by
// window, the detector carries the filter, the undecided peaks and the open
// epochs, so the result equals that of one pass over the whole recording.
class StepDetector
{
public:
    explicit StepDetector(double samplingRate = 64.0);

    // Appends the epochs that are complete and whose steps are all decided.
    void process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                 std::vector<VelorSample> &out);
    // The recording ended: appends the remaining complete epochs.
    void finish(std::vector<VelorSample> &out);

private:
    struct OpenEpoch
    {
        qint64 start;
        double steps;
    };
    void countPeaks();
    void emitDecided(std::vector<VelorSample> &out, qint64 decidedBefore);

    qint64 m_epochLength;
    HighPassFir m_fir;
    PeakTracker m_peaks;
    EpochOutput m_output;
    std::vector<double> m_filtered;
    std::vector<qint64> m_decided;
    std::deque<OpenEpoch> m_open;
    qint64 m_firstOpen = 0; // epoch index of m_open.front()
    qint64 m_position = 0;  // input position of the next sample
};
