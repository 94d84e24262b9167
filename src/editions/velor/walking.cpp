/*
 * Turns pressure into altitude, altitude changes into climb and descent, and step rates into speed
 * and distance. Both process() methods append to the caller's vectors without clearing them and
 * keep state between calls, so windows must come in order. Their lookups must be fed up to the
 * window's end beforehand.
 */
#include "walking.h"

#include <algorithm>
#include <cmath>

double altitudeFromPressure(double mbar)
{
    // Written as a negation so that NaN ends here too.
    if (!(mbar > 0))
        return 0.0;
    // 1015.7 mbar gives 0 and higher pressures would go negative, hence the max; 900 mbar gives
    // about 1068 m.
    return std::max(0.0, (std::pow(1015.7 / mbar, 0.1902630958) - 1.0) * 298.15 / 0.0065);
}

void HeightWalked::process(const qint64 *sampleNumbers, const double *altitudes, std::size_t n,
                           std::vector<VelorSample> &differences, std::vector<VelorSample> &climbed,
                           std::vector<VelorSample> &descended)
{
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 b = sampleNumbers[i];
        const double altitude = altitudes[i];
        // After a longer gap no change is recorded; the sample only becomes the start of the next
        // pair.
        if (m_havePrevious && b - m_previousSample <= VelorEpochs::kEpoch) {
            const double diff = altitude - m_previousAltitude;
            differences.push_back({b, diff});
            if (stepRate.at(b) > 0) {
                if (diff > 0)
                    climbed.push_back({b, diff});
                else if (diff < 0)
                    descended.push_back({b, diff});
            }
        }
        // Updated even while standing, so height gained without steps, as in a lift, is not
        // credited to the next step.
        m_havePrevious = true;
        m_previousSample = b;
        m_previousAltitude = altitude;
    }
}

SpeedEstimator::SpeedEstimator(int heightCm) : m_factor(heightFactor(heightCm)) {}

double SpeedEstimator::heightFactor(int heightCm)
{
    // Tested from the tallest down, so the first match wins: 178 cm gives 0.95.
    if (heightCm >= 185)
        return 1.0;
    if (heightCm >= 180)
        return 0.975;
    if (heightCm >= 175)
        return 0.95;
    if (heightCm >= 170)
        return 0.925;
    if (heightCm >= 165)
        return 0.9;
    return 0.875;
}

void SpeedEstimator::process(const qint64 *sampleNumbers, const double *stepRates, std::size_t n,
                             std::vector<Sample> &out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 s = sampleNumbers[i];
        const double f = stepRates[i] * 0.5; // steps per second
        const int epochClass = static_cast<int>(epochClasses.at(s));
        double speed = 0.0, perStep = 0.0;
        // With no steps the zeros stay, which avoids dividing by 0, and a sample is still written
        // with the unchanged total.
        if (f > 0) {
            // 4 steps in an epoch are f = 2, so 1.886 m/s; at factor 1.0 and without backpack that
            // is 0.943 m per step and 3.772 m for the epoch.
            speed = f >= 1.42 ? 1.675 * f - 1.464 : 0.705 * f;
            if (epochClass == 3)
                speed *= 0.97;
            speed *= m_factor;
            perStep = speed / f;
        }
        // The step rate has one sample per epoch: each stands for the 2 s of its epoch.
        const double distance = speed * double(VelorEpochs::kEpoch) / double(VelorEpochs::kSamplesPerSecond);
        m_total += distance;
        out.push_back({s, speed, perStep, distance, m_total});
    }
}
