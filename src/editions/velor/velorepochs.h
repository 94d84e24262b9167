#pragma once

#include <QtGlobal>

#include <vector>

// Sample numbers of the sensors run at 64 per second; an epoch covers 2 s.
namespace VelorEpochs {
constexpr qint64 kSamplesPerSecond = 64;
constexpr qint64 kEpoch = 128;
} // namespace VelorEpochs

// One scalar sample of a stage: a value at the sample number it is stored under.
struct VelorSample
{
    qint64 sampleNumber;
    double value;
};

// Percent of a stage's progress through sample numbers, in 64 bits (a week
// of sample numbers times 100 does not fit 32) and 100 for an empty span.
inline int progressPercent(qint64 done, qint64 total)
{
    if (total <= 0 || done >= total)
        return 100;
    return done <= 0 ? 0 : static_cast<int>(done * 100 / total);
}

// Zeroes the values of the first 5 s (sample numbers up to 320), where the
// counts still hold the filters' start-up.
inline void zeroLeadingSamples(std::vector<VelorSample> &samples)
{
    for (VelorSample &s : samples) {
        if (s.sampleNumber <= 5 * VelorEpochs::kSamplesPerSecond)
            s.value = 0.0;
    }
}

// The epochs of a stage go out in rising order of their start; an epoch that
// does not start after the last one written (the first one at sample number 0
// included) is left out, as the stored tracks never held such a sample.
class EpochOutput
{
public:
    void add(std::vector<VelorSample> &out, qint64 start, double value)
    {
        if (start <= m_lastWritten)
            return;
        m_lastWritten = start;
        out.push_back({start, value});
    }

private:
    qint64 m_lastWritten = 0;
};
