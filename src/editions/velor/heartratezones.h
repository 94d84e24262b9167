#pragma once

#include "velorepochs.h"

#include <cstddef>
#include <vector>

// Heart-rate zones between the person's resting and maximum heart rate: zone
// 5 from 90 % of the reserve above rest, 4 from 80 %, 3 from 70 %, 2 from 60 %,
// 1 from 50 %, else 0.
class HeartRateZones
{
public:
    HeartRateZones(double resting, double maximum);

    // A maximum below the resting rate (an age past 220 - rest, say) makes no
    // scale; the caller reports it and writes no zones.
    bool isPlausible() const { return m_maximum >= m_resting; }
    int zone(double heartRate) const;
    void process(const qint64 *sampleNumbers, const double *values, std::size_t n,
                 std::vector<VelorSample> &out) const;

private:
    double m_resting;
    double m_maximum;
};

// The heart rate above rest, never below 0.
void relativeHeartRate(const qint64 *sampleNumbers, const double *values, std::size_t n, double resting,
                       std::vector<VelorSample> &out);
