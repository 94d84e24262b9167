/*
 * Copies heart-rate values through and inserts points on the straight line between two neighbours
 * whose distance is within the gap limits. Given and inserted values alike go through add, which
 * writes filled and decides about final. Input must rise in sample number, also from one call to
 * the next.
 */
#include "heartrategapfiller.h"

#include <utility>

namespace {
constexpr qint64 kShortestGap = 192;
constexpr qint64 kLongestGap = 38463;
} // namespace

HeartRateGapFiller::HeartRateGapFiller(SampleIntervals tagged) : m_tagged(std::move(tagged)) {}

void HeartRateGapFiller::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                                 std::vector<VelorSample> &filled, std::vector<VelorSample> &final)
{
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 d = sampleNumbers[i];
        const double c = values[i];
        if (m_havePrevious) {
            const qint64 gap = d - m_previousSample;
            if (gap >= kShortestGap && gap <= kLongestGap) {
                // Stops before d, which is added after the loop, so no sample number appears
                // twice. From 60 at 0 to 90 at 384 this adds 70 at 128 and 80 at 256.
                for (qint64 t = m_previousSample + VelorEpochs::kEpoch; t < d; t += VelorEpochs::kEpoch) {
                    const double v = m_previousValue + (c - m_previousValue) *
                                                           static_cast<double>(t - m_previousSample) /
                                                           static_cast<double>(gap);
                    add(t, v, filled, final);
                    ++m_interpolated;
                }
            }
        }
        add(d, c, filled, final);
        m_havePrevious = true;
        m_previousSample = d;
        m_previousValue = c;
    }
}

void HeartRateGapFiller::add(qint64 sampleNumber, double value, std::vector<VelorSample> &filled,
                             std::vector<VelorSample> &final)
{
    filled.push_back({sampleNumber, value});
    // Testing only here lets tagged values still serve as the ends of a bridged gap.
    if (!m_tagged.contains(sampleNumber))
        final.push_back({sampleNumber, value});
}
