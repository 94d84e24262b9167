// Piecewise removal of a changing magnetometer offset: the block is cut where the smoothed field
// magnitude jumps, and each segment is re-centred on the sphere fitted to its samples.

#include "numericroutines.h"

#include <cmath>
#include <limits>

namespace numeric {

namespace {

// Largest distance a sample's magnitude may lie from the block's mean magnitude before it is
// replaced by that mean.
constexpr double kOutlierMagnitude = 100.0;
// Compared with the difference of two smoothed magnitudes kDelay samples apart, not of
// neighbouring samples, so a gradual change also counts once it adds up to more than this within
// 25 samples.
constexpr double kFieldChangeThreshold = 15.0;
constexpr int kDelay = 25;
// Tied to the literal weight 0.01 in the smoothing loop: 100 samples times 0.01 make a true
// average, so both have to change together.
constexpr int kAverageLength = 100;
constexpr double kSelectDistance = 100.0;

// An empty vector gives 0/0, which is NaN; both callers here make sure there is at least one
// sample.
double mean(const Vector &v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return sum / double(v.size());
}

bool finite(const std::array<double, 3> &c)
{
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

// A run of consecutive samples. The segments stay in order and cover the block without gaps or
// overlap, which the final subtraction relies on to fill each output element.
struct Segment
{
    size_t first;
    size_t last; // inclusive
    std::array<double, 3> centre;
    // True when the centre comes from this segment's own samples; it stays false when the centre
    // is borrowed from a neighbour.
    bool fitted;
};

} // namespace

// Least-squares fit. A point on the sphere satisfies |p|^2 = 2 c.p + constant; subtracting the
// means removes the constant and leaves a 3x3 linear system for the centre c. The radius is the
// root mean square distance of the samples from that centre. Samples that do not determine a
// sphere give a non-finite centre: with a single sample all sums are 0 and the first elimination
// step computes 0/0. The caller therefore has to test the centre.
void sphereFit(const Vector &x, const Vector &y, const Vector &z, std::array<double, 3> *centre,
               double *radius)
{
    const size_t n = x.size();
    const double mx = mean(x), my = mean(y), mz = mean(z);
    double s[3][3] = {};
    double r[3] = {};
    for (size_t k = 0; k < n; ++k) {
        const double dx = x[k] - mx, dy = y[k] - my, dz = z[k] - mz;
        const double q = x[k] * x[k] + y[k] * y[k] + z[k] * z[k];
        // One factor without its mean is enough, because the deviations dx, dy and dz sum to zero;
        // the same holds for q below.
        s[0][0] += x[k] * dx;
        s[1][1] += y[k] * dy;
        s[2][2] += z[k] * dz;
        s[0][1] += x[k] * dy;
        s[0][2] += x[k] * dz;
        s[1][2] += y[k] * dz;
        r[0] += q * dx;
        r[1] += q * dy;
        r[2] += q * dz;
    }
    const double count = double(n);
    s[0][0] = 2.0 * s[0][0] / count;
    s[1][1] = 2.0 * s[1][1] / count;
    s[2][2] = 2.0 * s[2][2] / count;
    s[0][1] = s[1][0] = 2.0 * s[0][1] / count;
    s[0][2] = s[2][0] = 2.0 * s[0][2] / count;
    s[1][2] = s[2][1] = 2.0 * s[1][2] / count;
    for (double &v : r)
        v /= count;
    // Gaussian elimination with partial pivoting, no singularity check.
    for (int j = 0; j < 3; ++j) {
        int pivot = j;
        for (int i = j + 1; i < 3; ++i)
            if (std::fabs(s[i][j]) > std::fabs(s[pivot][j]))
                pivot = i;
        for (int c = 0; c < 3; ++c)
            std::swap(s[j][c], s[pivot][c]);
        std::swap(r[j], r[pivot]);
        for (int i = j + 1; i < 3; ++i) {
            const double factor = s[i][j] / s[j][j];
            for (int c = j; c < 3; ++c)
                s[i][c] -= factor * s[j][c];
            r[i] -= factor * r[j];
        }
    }
    double c[3];
    // Back substitution from the last row up, since each unknown needs those after it.
    for (int j = 2; j >= 0; --j) {
        double sum = r[j];
        for (int k = j + 1; k < 3; ++k)
            sum -= s[j][k] * c[k];
        c[j] = sum / s[j][j];
    }
    (*centre) = {c[0], c[1], c[2]};
    double squares = 0.0;
    for (size_t k = 0; k < n; ++k)
        squares +=
            (x[k] - c[0]) * (x[k] - c[0]) + (y[k] - c[1]) * (y[k] - c[1]) + (z[k] - c[2]) * (z[k] - c[2]);
    *radius = std::sqrt(squares / count);
}

// Outputs are either all n long or all empty; empty means unusable input or no segment that could
// be fitted. They are cleared before the inputs are read, so an output must not be the same vector
// as an input.
void compensateMagnetometerDynamic(const Vector &x, const Vector &y, const Vector &z, Vector *cx, Vector *cy,
                                   Vector *cz)
{
    cx->clear();
    cy->clear();
    cz->clear();
    const size_t n = x.size();
    if (n == 0 || y.size() != n || z.size() != n)
        return;

    Vector magnitude(n);
    for (size_t k = 0; k < n; ++k)
        magnitude[k] = std::sqrt(x[k] * x[k] + y[k] * y[k] + z[k] * z[k]);
    const double mu = mean(magnitude);
    for (double &m : magnitude)
        if (std::fabs(m - mu) > kOutlierMagnitude)
            m = mu;
    Vector smooth(n);
    // The weight stays 0.01 while fewer than 100 samples are available, so the average climbs at
    // the start: a constant magnitude of 50 gives 0.5 at k = 0 and reaches 50 at k = 99.
    for (size_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (size_t j = 0; j < size_t(kAverageLength) && j <= k; ++j)
            sum += 0.01 * magnitude[k - j];
        smooth[k] = sum;
    }
    // Change flags over n + 25 positions (0-based): s_(k-25) - s_k with 1.0 standing in outside.
    const size_t flagCount = n + size_t(kDelay);
    std::vector<bool> change(flagCount);
    for (size_t k = 0; k < flagCount; ++k) {
        const double a = k < size_t(kDelay) ? 1.0 : smooth[k - size_t(kDelay)];
        const double b = k < n ? smooth[k] : 1.0;
        change[k] = std::fabs(a - b) > kFieldChangeThreshold;
    }
    // Segment starts inside the block; the flags past its end only mark the block's own end.
    std::vector<size_t> starts{0};
    // A segment starts at the last unflagged position before a run of flags: with flags 0 0 1 1 0
    // it starts at 1. For k = n - 1 this reads change[n], which exists because the flags run 25
    // positions past the block.
    for (size_t k = 1; k < n; ++k)
        if (!change[k] && change[k + 1])
            starts.push_back(k);
    std::vector<Segment> segments;
    for (size_t i = 0; i < starts.size(); ++i)
        segments.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] - 1 : n - 1, {}, false});
    // Too short to fit a sphere to: merge into the neighbour before (or after, for the first).
    for (size_t i = 0; i < segments.size() && segments.size() > 1;) {
        if (segments[i].last - segments[i].first + 1 >= size_t(kMinCompensationSegment)) {
            ++i;
            continue;
        }
        // The neighbour takes over the short segment's range before the erase, so the block stays
        // fully covered. For the first segment, index 0 then names the merged one, which is
        // checked again. A single remaining segment is kept however short it is.
        if (i > 0) {
            segments[i - 1].last = segments[i].last;
        } else {
            segments[1].first = segments[0].first;
        }
        segments.erase(segments.begin() + long(i));
        if (i > 0)
            --i;
    }
    bool anyFitted = false;
    for (Segment &segment : segments) {
        double mx = 0.0, my = 0.0, mz = 0.0;
        const double count = double(segment.last - segment.first + 1);
        for (size_t k = segment.first; k <= segment.last; ++k) {
            mx += x[k];
            my += y[k];
            mz += z[k];
        }
        mx /= count;
        my /= count;
        mz /= count;
        Vector sx, sy, sz;
        for (size_t k = segment.first; k <= segment.last; ++k) {
            // Only samples within 100 of the segment mean on all three axes go into the fit. A NaN
            // makes the mean NaN and every comparison false, which leaves the segment without
            // samples and so unfitted.
            if (std::fabs(x[k] - mx) < kSelectDistance && std::fabs(y[k] - my) < kSelectDistance &&
                std::fabs(z[k] - mz) < kSelectDistance) {
                sx.push_back(x[k]);
                sy.push_back(y[k]);
                sz.push_back(z[k]);
            }
        }
        double radius = 0.0;
        if (!sx.empty())
            sphereFit(sx, sy, sz, &segment.centre, &radius);
        segment.fitted = !sx.empty() && finite(segment.centre);
        anyFitted = anyFitted || segment.fitted;
    }
    if (!anyFitted)
        return;
    // A segment whose fit failed takes the centre of the nearest fitted one, the earlier first.
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].fitted)
            continue;
        // Searches outwards by distance d. The borrowed centre does not set the fitted flag, so it
        // is not passed on: with fitted, failed, failed, fitted, the second takes the first's
        // centre and the third the fourth's.
        for (size_t d = 1; d < segments.size(); ++d) {
            if (i >= d && segments[i - d].fitted) {
                segments[i].centre = segments[i - d].centre;
                break;
            }
            if (i + d < segments.size() && segments[i + d].fitted) {
                segments[i].centre = segments[i + d].centre;
                break;
            }
        }
    }
    cx->resize(n);
    cy->resize(n);
    cz->resize(n);
    for (const Segment &segment : segments) {
        for (size_t k = segment.first; k <= segment.last; ++k) {
            (*cx)[k] = x[k] - segment.centre[0];
            (*cy)[k] = y[k] - segment.centre[1];
            (*cz)[k] = z[k] - segment.centre[2];
        }
    }
}

} // namespace numeric
