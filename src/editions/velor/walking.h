#pragma once

#include "marklookup.h"
#include "velorepochs.h"

#include <cstddef>
#include <vector>

// Altitude above sea level in metres from barometric pressure in mbar (the
// standard atmosphere from 1015.7 mbar at 25 degrees C); never below 0, and 0
// for a pressure of 0 or less.
double altitudeFromPressure(double mbar);

// Height climbed and descended while walking: the change of altitude between
// altitude samples at most 128 sample numbers apart, counted as climb or
// descent where the step rate at that sample number is above 0. The previous
// altitude carries from window to window, and the step rate is paired by
// sample number (fed into stepRate up to each altitude window's end first).
class HeightWalked
{
public:
    MarkLookup stepRate;

    void process(const qint64 *sampleNumbers, const double *altitudes, std::size_t n,
                 std::vector<VelorSample> &differences, std::vector<VelorSample> &climbed,
                 std::vector<VelorSample> &descended);

private:
    bool m_havePrevious = false;
    qint64 m_previousSample = 0;
    double m_previousAltitude = 0.0;
};

// Walking speed and distance from the step rate (steps per 2-s epoch, one
// sample per epoch) and the body height; a march with backpack (the 2-s class
// at exactly that sample number, fed into epochClasses first) walks 3 % slower.
// A sample's distance is its speed over the 2 s of its epoch.
class SpeedEstimator
{
public:
    struct Sample
    {
        qint64 sampleNumber;
        double speed;       // m/s
        double perStep;     // m
        double perEpoch;    // m in the 2 s
        double accumulated; // m since the start
    };

    explicit SpeedEstimator(int heightCm);
    static double heightFactor(int heightCm);

    MarkLookup epochClasses{1};

    void process(const qint64 *sampleNumbers, const double *stepRates, std::size_t n,
                 std::vector<Sample> &out);

private:
    double m_factor;
    double m_total = 0.0;
};
