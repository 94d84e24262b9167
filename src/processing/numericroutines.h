#pragma once

// The numeric routines of the processing stages: plain functions, inputs as arguments, results in
// output vectors; they keep no state, read no settings and write no log. Degenerate input shows as
// NaN, infinity or empty results. The NumericArray entries the stages call are in numericentries.h.

#include <array>
#include <vector>

namespace numeric {

using Vector = std::vector<double>;

// ---- Ground contact ----
// Mean over 1000 samples before, the sample and 999 after (clipped at the ends), summed afresh.
Vector movingMean(const Vector &x);
// The order 9 low-pass of the ground-contact detection, zero initial state.
Vector groundContactLowPass(const Vector &r);
// Peaks higher than 0.5, standing out by at least 1, at least 201 positions apart (0-based positions).
void findPeaks(const Vector &y, Vector *values, std::vector<int> *positions);
// Contacts of one block; all five inputs of equal length, else no contact.
void groundContactTimes(const Vector &s, const Vector &ax, const Vector &ay, const Vector &az,
                        const Vector &g, Vector *first, Vector *second, Vector *duration);

// ---- Magnetometer ellipsoid ----
struct EllipsoidFit
{
    std::array<double, 3> centre{};
    std::array<double, 3> radii{};
    // Column k is the direction of the axis of radius k.
    std::array<double, 9> axes{};
    // A..I of A x^2 + B y^2 + C z^2 + 2D xy + 2E xz + 2F yz + 2G x + 2H y + 2I z = 1.
    std::array<double, 9> coefficients{};
};
// One algebraic least-squares fit of the nine-term quadric.
EllipsoidFit ellipsoidFit(const Vector &x, const Vector &y, const Vector &z);
// Drops all-zero samples, fits, drops samples farther than 4 from the mean distance to the first
// centre, and fits again. Vectors of unequal length give a NaN result.
EllipsoidFit fitMagnetometerEllipsoid(Vector x, Vector y, Vector z);
// Eigen-decomposition of a symmetric 3x3 matrix (column-major); NaN throughout for non-finite input.
void eigenSymmetric3x3(const std::array<double, 9> &m, std::array<double, 9> *vectors,
                       std::array<double, 3> *values);
double hypotSafe(double a, double b);

// ---- Dynamic magnetometer compensation ----
// Segments shorter than this are merged into a neighbour: too few samples to fit a sphere to.
constexpr int kMinCompensationSegment = 25;
void sphereFit(const Vector &x, const Vector &y, const Vector &z, std::array<double, 3> *centre,
               double *radius);
// Outputs of the input's length; empty when the lengths differ or no segment could be fitted.
void compensateMagnetometerDynamic(const Vector &x, const Vector &y, const Vector &z, Vector *cx, Vector *cy,
                                   Vector *cz);

// ---- Speed ----
Vector zeroPhaseLowPass(const Vector &v);
Vector iirFilter(const Vector &v, const std::array<double, 5> &initialState);
Vector numericDiff(const Vector &v);
// L - 1 speed values for L >= 17 positions of equal length x and y; empty otherwise.
Vector speedFromPositions(const Vector &x, const Vector &y, double fs);

// ---- Sprints ----
struct Sprint
{
    int start = 0; // 1-based positions within the block
    int end = 0;
    double topSpeed = 0.0;
    double meanSpeed = 0.0;
    double duration = 0.0;
};
std::vector<Sprint> detectSprintIntervals(const Vector &speed, double threshold, double minimumDuration,
                                          double sampleRate);

} // namespace numeric
