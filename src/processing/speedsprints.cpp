// Speed from a positioning tag's coordinates (zero-phase low-pass, difference, magnitude, low-pass) and
// the sprints of a speed series.

#include "numericroutines.h"

#include <algorithm>
#include <cmath>

namespace numeric {

namespace {

// Fifth-order Butterworth low-pass, cut-off 0.05 of the Nyquist frequency.
constexpr double kSpeedB[6] = {2.3409914930890008e-06, 1.1704957465445004e-05, 2.3409914930890008e-05,
                               2.3409914930890008e-05, 1.1704957465445004e-05, 2.3409914930890008e-06};
// The leading 1.0 means the coefficients are already normalised, so iirFilter never divides by it.
// Both sets add up to about 7.49e-05, which gives a constant input a gain of one.
constexpr double kSpeedA[6] = {
    1.0, -4.491830965077048, 8.09405541782665, -7.312081280150386, 3.3110475619884006, -0.6011158228598389};
// The filter's state after an endless run of ones.
constexpr std::array<double, 5> kZi = {0.9999976589984179, -3.491845010990777, 4.602186996839283,
                                       -2.709917693152263, 0.6011181638452673};
constexpr int kEdge = 15;
// Both passes of the smoothing read 16 values at each end.
constexpr size_t kMinPositions = 17;

// kZi is the settled state for an input of 1, and the filter is linear, so multiplying by a
// signal's first value gives the state settled on that value. For an input of 1 the first output
// is 2.34e-06 + 0.99999766 = 1, with no start-up transient.
std::array<double, 5> scaled(const std::array<double, 5> &state, double factor)
{
    std::array<double, 5> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = state[i] * factor;
    return out;
}

} // namespace

Vector iirFilter(const Vector &v, const std::array<double, 5> &initialState)
{
    std::array<double, 5> s = initialState;
    Vector out(v.size());
    for (size_t n = 0; n < v.size(); ++n) {
        const double u = v[n];
        const double y = kSpeedB[0] * u + s[0];
        // Ascending order matters: each state takes its successor's value from the previous
        // sample, before that successor is overwritten. The last state has no successor and is set
        // after the loop.
        for (int i = 0; i < 4; ++i)
            s[size_t(i)] = s[size_t(i + 1)] + kSpeedB[i + 1] * u - kSpeedA[i + 1] * y;
        s[4] = kSpeedB[5] * u - kSpeedA[5] * y;
        out[n] = y;
    }
    return out;
}

// Filters forwards, then backwards over the reversed result, so the delay of the first pass is
// cancelled by the second. The output has the input's length.
Vector zeroPhaseLowPass(const Vector &v)
{
    const size_t l = v.size();
    // The padding reads up to v[15], so 15 values or fewer come back unsmoothed.
    if (l <= size_t(kEdge))
        return l == 0 ? Vector() : v;
    Vector extended;
    extended.reserve(l + 2 * kEdge);
    // Pads by reflecting through the end point, which continues the slope instead of adding a
    // step: with v[0] = 10 and v[1] = 12 the value placed before v[0] is 8.
    for (int i = kEdge; i >= 1; --i)
        extended.push_back(2.0 * v[0] - v[size_t(i)]);
    extended.insert(extended.end(), v.begin(), v.end());
    for (int i = 1; i <= kEdge; ++i)
        extended.push_back(2.0 * v[l - 1] - v[l - 1 - size_t(i)]);
    Vector forward = iirFilter(extended, scaled(kZi, extended.front()));
    std::reverse(forward.begin(), forward.end());
    Vector backward = iirFilter(forward, scaled(kZi, forward.front()));
    std::reverse(backward.begin(), backward.end());
    return Vector(backward.begin() + kEdge, backward.begin() + kEdge + long(l));
}

Vector numericDiff(const Vector &v)
{
    Vector d;
    // Written as k + 1 < size because size() - 1 would wrap around for an empty vector. The result
    // is one value shorter than a non-empty input.
    for (size_t k = 0; k + 1 < v.size(); ++k)
        d.push_back(v[k + 1] - v[k]);
    return d;
}

// Returns one value fewer than the positions, since value k belongs to the step from position k to
// k + 1. Unequal or too short inputs give an empty result.
Vector speedFromPositions(const Vector &x, const Vector &y, double fs)
{
    if (x.size() != y.size() || x.size() < kMinPositions)
        return Vector();
    const Vector vx = numericDiff(zeroPhaseLowPass(x));
    const Vector vy = numericDiff(zeroPhaseLowPass(y));
    const double dt = 1.0 / fs;
    Vector v(vx.size());
    for (size_t k = 0; k < v.size(); ++k) {
        const double sx = vx[k] / dt;
        const double sy = vy[k] / dt;
        v[k] = std::sqrt(sx * sx + sy * sy);
    }
    Vector speed = zeroPhaseLowPass(v);
    for (double &s : speed)
        s *= 3.6;
    return speed;
}

std::vector<Sprint> detectSprintIntervals(const Vector &speed, double threshold, double minimumDuration,
                                          double sampleRate)
{
    std::vector<Sprint> sprints;
    const int n = int(speed.size());
    int k = 0;
    while (k < n) {
        // Negated rather than written as <=, so that a NaN also counts as not sprinting.
        if (!(speed[size_t(k)] > threshold)) {
            ++k;
            continue;
        }
        Sprint sprint;
        // start and end are 1-based and inclusive. For speeds 10, 25, 30, 15 and a threshold of
        // 20, start is 2 and end is 3, the mean is 55 / 2 = 27.5, and at 10 Hz the duration is 0.1
        // s.
        sprint.start = k + 1;
        double top = speed[size_t(k)];
        double sum = 0.0;
        int end = k;
        while (end < n && speed[size_t(end)] > threshold) {
            top = std::max(top, speed[size_t(end)]);
            sum += speed[size_t(end)];
            ++end;
        }
        sprint.end = end;
        sprint.topSpeed = top;
        sprint.meanSpeed = sum / double(sprint.end - sprint.start + 1);
        // The time between the first and last sample, not the sample count over the rate, so a
        // single-sample sprint lasts 0 and passes only when the minimum is 0 or less.
        sprint.duration = double(sprint.end - sprint.start) * (1.0 / sampleRate);
        if (sprint.duration >= minimumDuration)
            sprints.push_back(sprint);
        k = end;
    }
    return sprints;
}

} // namespace numeric
