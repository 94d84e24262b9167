/*
 * Averages heart-rate values around epoch marks whose windows overlap, so one value enters two or
 * three marks. m_open holds a gapless run of marks starting at index m_firstOpen. For each input,
 * process first lets closeBefore write and drop the marks that are out of reach, then adds the
 * value to the rest; finish empties the queue at the end.
 */
#include "heartrateaverager.h"

#include <algorithm>

namespace {
constexpr double kMinPlausible = 30.0;
constexpr double kMaxPlausible = 250.0;
} // namespace

void HeartRateAverager::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                                std::vector<VelorSample> &out)
{
    using VelorEpochs::kEpoch;
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 t = sampleNumbers[i];
        if (t < 0 || t < m_last)
            continue; // out of order: the tracks keep their samples sorted
        // Set before the plausibility test, so an implausible value still moves time on and closes
        // marks. A repeated sample number is accepted.
        m_last = t;
        closeBefore(t, out);
        const double v = values[i];
        if (!(v >= kMinPlausible && v <= kMaxPlausible))
            continue;
        // The marks whose window [s - 128, s + 128] holds t.
        const qint64 first = std::max<qint64>(0, (t - kEpoch + kEpoch - 1) / kEpoch);
        // The lower bound rounds up and this one down: t = 200 reaches marks 1 and 2, t = 256
        // reaches marks 1 to 3.
        const qint64 last = (t + kEpoch) / kEpoch;
        // With nothing open the run restarts at the first mark in reach, so a long gap creates no
        // marks.
        if (m_open.empty())
            m_firstOpen = first;
        while (m_firstOpen + static_cast<qint64>(m_open.size()) <= last)
            m_open.emplace_back();
        for (qint64 k = std::max(first, m_firstOpen); k <= last; ++k) {
            Mark &mark = m_open[static_cast<std::size_t>(k - m_firstOpen)];
            mark.sum += v;
            ++mark.count;
        }
    }
}

void HeartRateAverager::finish(std::vector<VelorSample> &out)
{
    using VelorEpochs::kEpoch;
    while (!m_open.empty()) {
        const qint64 mark = m_firstOpen * kEpoch;
        // If the only input was at 256, marks 128, 256 and 384 are open, but only 128 lies below
        // it and is written.
        if (mark < m_last && m_open.front().count > 0)
            out.push_back({mark, m_open.front().sum / m_open.front().count});
        m_open.pop_front();
        ++m_firstOpen;
    }
}

void HeartRateAverager::closeBefore(qint64 sampleNumber, std::vector<VelorSample> &out)
{
    using VelorEpochs::kEpoch;
    // A mark is complete once an input lies beyond its window; it lies below
    // the last sample number then, too.
    while (!m_open.empty() && m_firstOpen * kEpoch + kEpoch < sampleNumber) {
        if (m_open.front().count > 0)
            out.push_back({m_firstOpen * kEpoch, m_open.front().sum / m_open.front().count});
        m_open.pop_front();
        ++m_firstOpen;
    }
}
