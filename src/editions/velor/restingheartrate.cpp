/*
 * Moves a mark through the heart rate one epoch at a time and keeps the lowest qualifying mean.
 * For each sample, process first tests the marks whose following 3 min are complete, which also
 * trims the window, and only then stores the sample. finish tests the marks still left, so it
 * belongs after the last process call.
 */
#include "restingheartrate.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr qint64 kHalfWindow = 11520; // 3 min
constexpr qint64 kMinimumLength = 2 * kHalfWindow;
constexpr int kMinimumPerSide = 90;
constexpr int kAveraged = 30;
constexpr double kNoValue = 255.0;
} // namespace

RestingHeartRate::RestingHeartRate(SampleIntervals tagged)
    : m_tagged(std::move(tagged)), m_nextMark(kHalfWindow), m_best(kNoValue),
      m_maximum(-std::numeric_limits<double>::infinity())
{
}

void RestingHeartRate::process(const qint64 *sampleNumbers, const double *values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 s = sampleNumbers[i];
        // Only a step back is dropped. Repeated sample numbers are kept, which is why marks are
        // tested only up to s - 1.
        if (s < m_last)
            continue;
        // Marks whose 3 min after lie wholly before this sample can be tested now.
        testMarksUpTo(s - 1);
        m_window.push_back({s, values[i]});
        m_maximum = std::max(m_maximum, values[i]);
        m_last = s;
        ++m_samples;
    }
}

RestingHeartRate::Result RestingHeartRate::finish()
{
    Result result;
    if (m_samples < 2 || m_last < kMinimumLength)
        return result;
    testMarksUpTo(m_last);
    result.valid = true;
    // Means of 255 and above never replace the starting value, so they also end as 0.
    result.resting = m_best < kNoValue ? m_best : 0.0;
    result.maximum = m_maximum;
    return result;
}

void RestingHeartRate::testMarksUpTo(qint64 lastSampleNumber)
{
    // Sample 23041 releases mark 11520, since 11520 + 11520 <= 23040.
    while (m_nextMark + kHalfWindow <= lastSampleNumber) {
        testMark(m_nextMark);
        m_nextMark += VelorEpochs::kEpoch;
    }
    // Keep what the next mark's 3 min before can still need.
    while (!m_window.empty() && m_window.front().sampleNumber < m_nextMark - kHalfWindow)
        m_window.pop_front();
}

void RestingHeartRate::testMark(qint64 mark)
{
    if (m_tagged.contains(mark))
        return;
    int before = 0, after = 0, averaged = 0;
    double sum = 0.0;
    for (const VelorSample &v : m_window) {
        if (v.sampleNumber > mark + kHalfWindow)
            break;
        // A sample exactly on the mark counts on both sides.
        if (v.sampleNumber >= mark - kHalfWindow && v.sampleNumber <= mark)
            ++before;
        if (v.sampleNumber >= mark) {
            ++after;
            if (averaged < kAveraged) {
                sum += v.value;
                ++averaged;
            }
        }
    }
    // With 90 values after the mark, averaged has reached 30, so the division never meets 0.
    if (before >= kMinimumPerSide && after >= kMinimumPerSide)
        m_best = std::min(m_best, sum / averaged);
}
