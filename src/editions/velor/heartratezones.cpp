/*
 * Grades heart rates by how much of the reserve above rest they use, and separately shifts them to
 * the rate above rest. Only process checks isPlausible(); zone computes with whatever limits it
 * has.
 */
#include "heartratezones.h"

#include <algorithm>

HeartRateZones::HeartRateZones(double resting, double maximum) : m_resting(resting), m_maximum(maximum) {}

int HeartRateZones::zone(double heartRate) const
{
    static const double fractions[] = {0.9, 0.8, 0.7, 0.6, 0.5};
    const double reserve = m_maximum - m_resting;
    // Going from the highest threshold down makes the first hit the zone: with rest 60 and maximum
    // 180, a rate of 150 misses 168 and 156 but reaches 144, so zone 3.
    for (int i = 0; i < 5; ++i) {
        if (heartRate >= m_resting + fractions[i] * reserve)
            return 5 - i;
    }
    return 0;
}

void HeartRateZones::process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                             std::vector<VelorSample> &out) const
{
    if (!isPlausible())
        return;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({sampleNumbers[i], static_cast<double>(zone(values[i]))});
}

void relativeHeartRate(const qint64 *sampleNumbers, const double *values, std::size_t n, double resting,
                       std::vector<VelorSample> &out)
{
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({sampleNumbers[i], std::max(0.0, values[i] - resting)});
}
