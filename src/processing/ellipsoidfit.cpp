// The magnetometer ellipsoid fit: the nine-term algebraic least-squares quadric, its centre, and the
// radii and axes of its centred form.

#include "numericroutines.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>

namespace numeric {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An absolute distance in the units of the samples, not a multiple of their spread.
constexpr double kOutlierDistance = 4.0;

// LU with partial pivoting (first entry of greatest magnitude); a zero pivot is neither swapped nor
// divided by, and substitution skips a zero right-hand entry, so a singular system is not reported.
void solveNormalEquations(double a[9][9], double b[9])
{
    constexpr int n = 9;
    for (int j = 0; j < n; ++j) {
        int pivot = j;
        double largest = std::fabs(a[j][j]);
        for (int i = j + 1; i < n; ++i) {
            if (std::fabs(a[i][j]) > largest) {
                largest = std::fabs(a[i][j]);
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int c = 0; c < n; ++c)
                std::swap(a[j][c], a[pivot][c]);
            std::swap(b[j], b[pivot]);
        }
        // The multipliers stay below the diagonal, where the forward substitution picks them up.
        // The diagonal of that lower factor is 1 and is not stored.
        if (a[j][j] != 0.0) {
            for (int i = j + 1; i < n; ++i)
                a[i][j] /= a[j][j];
            for (int i = j + 1; i < n; ++i)
                for (int c = j + 1; c < n; ++c)
                    a[i][c] -= a[i][j] * a[j][c];
        }
    }
    // Forward substitution; b has already had the same row swaps as a.
    for (int j = 0; j < n; ++j) {
        if (b[j] != 0.0)
            for (int i = j + 1; i < n; ++i)
                b[i] -= a[i][j] * b[j];
    }
    // Back substitution from the last unknown up. The solution replaces b.
    for (int j = n - 1; j >= 0; --j) {
        if (b[j] != 0.0) {
            b[j] /= a[j][j];
            for (int i = 0; i < j; ++i)
                b[i] -= a[i][j] * b[j];
        }
    }
}

// Gaussian elimination with partial pivoting; a singular system shows as NaN or infinity.
void solve3(double a[3][3], double b[3], double x[3])
{
    for (int j = 0; j < 3; ++j) {
        int pivot = j;
        for (int i = j + 1; i < 3; ++i)
            if (std::fabs(a[i][j]) > std::fabs(a[pivot][j]))
                pivot = i;
        if (pivot != j) {
            for (int c = 0; c < 3; ++c)
                std::swap(a[j][c], a[pivot][c]);
            std::swap(b[j], b[pivot]);
        }
        for (int i = j + 1; i < 3; ++i) {
            // A zero pivot is divided by as it is, so a singular matrix carries infinity or NaN on
            // into x.
            const double factor = a[i][j] / a[j][j];
            for (int c = j; c < 3; ++c)
                a[i][c] -= factor * a[j][c];
            b[i] -= factor * b[j];
        }
    }
    for (int j = 2; j >= 0; --j) {
        double sum = b[j];
        for (int c = j + 1; c < 3; ++c)
            sum -= a[j][c] * x[c];
        x[j] = sum / a[j][j];
    }
}

} // namespace

// Length of (a, b) without squaring the inputs, which could overflow. For 3 and 4 the ratio is
// 0.75, the root of 1.5625 is 1.25, and 4 * 1.25 gives 5.
double hypotSafe(double a, double b)
{
    a = std::fabs(a);
    b = std::fabs(b);
    if (std::isnan(a) || std::isnan(b))
        return kNaN;
    const double larger = std::max(a, b);
    const double smaller = std::min(a, b);
    if (larger == 0.0)
        return 0.0;
    // Also covers two infinities, for which the ratio below would be NaN.
    if (a == b)
        return a * std::sqrt(2.0);
    const double ratio = smaller / larger;
    return larger * std::sqrt(1.0 + ratio * ratio);
}

void eigenSymmetric3x3(const std::array<double, 9> &m, std::array<double, 9> *vectors,
                       std::array<double, 3> *values)
{
    // NaN or infinity in the input gives NaN throughout, so the solver is given finite numbers
    // only.
    for (double v : m) {
        if (!std::isfinite(v)) {
            vectors->fill(kNaN);
            values->fill(kNaN);
            return;
        }
    }
    // Eigen stores matrices by column, so eigenvector k takes entries 3k to 3k + 2 of the output.
    // The eigenvalues come in ascending order.
    const Eigen::Map<const Eigen::Matrix3d> matrix(m.data());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(matrix);
    Eigen::Map<Eigen::Matrix3d>(vectors->data()) = solver.eigenvectors();
    Eigen::Map<Eigen::Vector3d>(values->data()) = solver.eigenvalues();
}

// Fits v so that row * v comes as close to 1 as possible in the least-squares sense. The
// right-hand side is thus the plain sum of the rows. The three vectors must have equal length,
// because the size of x alone bounds the loop.
EllipsoidFit ellipsoidFit(const Vector &x, const Vector &y, const Vector &z)
{
    double normal[9][9] = {};
    double rhs[9] = {};
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double row[9] = {x[i] * x[i],       y[i] * y[i],       z[i] * z[i],
                               2.0 * x[i] * y[i], 2.0 * x[i] * z[i], 2.0 * y[i] * z[i],
                               2.0 * x[i],        2.0 * y[i],        2.0 * z[i]};
        for (int r = 0; r < 9; ++r) {
            rhs[r] += row[r];
            for (int c = 0; c < 9; ++c)
                normal[r][c] += row[r] * row[c];
        }
    }
    // Overwrites both arguments; rhs holds the nine coefficients afterwards.
    solveNormalEquations(normal, rhs);
    EllipsoidFit fit;
    for (int i = 0; i < 9; ++i)
        fit.coefficients[size_t(i)] = rhs[i];
    const double *v = rhs;
    // The quadric as a symmetric 4x4 matrix: squares and mixed terms top left, linear terms at the
    // edge, and -1 for the right-hand side brought over.
    const double form[4][4] = {{v[0], v[3], v[4], v[6]},
                               {v[3], v[1], v[5], v[7]},
                               {v[4], v[5], v[2], v[8]},
                               {v[6], v[7], v[8], -1.0}};
    // At the centre the gradient vanishes, so Q * centre = -(v6, v7, v8). The sign is moved to the
    // matrix here.
    double negQ[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            negQ[r][c] = -form[r][c];
    double ghi[3] = {v[6], v[7], v[8]};
    double centre[3];
    solve3(negQ, ghi, centre);
    for (int i = 0; i < 3; ++i)
        fit.centre[size_t(i)] = centre[i];

    // R = T * form * T^T with T the identity whose fourth row is (centre, 1).
    double t[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {centre[0], centre[1], centre[2], 1}};
    double tf[4][4] = {};
    double r[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                tf[i][j] += t[i][k] * form[k][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += tf[i][k] * t[j][k];
    // Scales the centred form so that its right-hand side is 1. A sphere of radius 2 around (1, 0,
    // 0) has 1/3 on the diagonal and -4/3 in r[3][3], which gives 1/4 here and a radius of 2
    // below.
    std::array<double, 9> m;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[size_t(c * 3 + row)] = r[row][c] / -r[3][3];
    std::array<double, 3> eigenvalues;
    eigenSymmetric3x3(m, &fit.axes, &eigenvalues);
    // Each eigenvalue is 1 over a squared radius, and radius k belongs to eigenvector k. Ascending
    // positive eigenvalues therefore put the longest radius first.
    for (int k = 0; k < 3; ++k) {
        const double lambda = eigenvalues[size_t(k)];
        // A negative eigenvalue has a purely imaginary root, whose real part is 0.
        if (std::isnan(lambda))
            fit.radii[size_t(k)] = kNaN;
        else if (lambda > 0.0)
            fit.radii[size_t(k)] = std::sqrt(1.0 / lambda);
        else if (lambda == 0.0)
            fit.radii[size_t(k)] = std::numeric_limits<double>::infinity();
        else
            fit.radii[size_t(k)] = 0.0;
    }
    return fit;
}

// Fits twice: the first centre serves to find outliers, the second fit uses what remains. The
// vectors are taken by value because they are compacted in place.
EllipsoidFit fitMagnetometerEllipsoid(Vector x, Vector y, Vector z)
{
    if (x.size() != y.size() || x.size() != z.size()) {
        EllipsoidFit bad;
        bad.centre.fill(kNaN);
        bad.radii.fill(kNaN);
        bad.axes.fill(kNaN);
        bad.coefficients.fill(kNaN);
        return bad;
    }
    size_t kept = 0;
    // Drops samples that are zero on all three axes. Since kept never exceeds i, no unread sample
    // is overwritten.
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0 && y[i] == 0.0 && z[i] == 0.0)
            continue;
        x[kept] = x[i];
        y[kept] = y[i];
        z[kept] = z[i];
        ++kept;
    }
    x.resize(kept);
    y.resize(kept);
    z.resize(kept);
    const EllipsoidFit first = ellipsoidFit(x, y, z);
    Vector distance(kept);
    double sum = 0.0;
    for (size_t i = 0; i < kept; ++i) {
        const double dx = x[i] - first.centre[0];
        const double dy = y[i] - first.centre[1];
        const double dz = z[i] - first.centre[2];
        distance[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        sum += distance[i];
    }
    // With no samples left this is NaN, but the loop below then has nothing to compare. The second
    // fit runs on empty vectors and returns NaN for centre, radii and axes.
    const double mean = sum / double(kept);
    Vector kx, ky, kz;
    for (size_t i = 0; i < kept; ++i) {
        // With a mean distance of 20, distances strictly between 16 and 24 stay. A NaN centre from
        // the first fit fails this test for each sample, so the result is NaN as well.
        if (std::fabs(mean - distance[i]) < kOutlierDistance) {
            kx.push_back(x[i]);
            ky.push_back(y[i]);
            kz.push_back(z[i]);
        }
    }
    return ellipsoidFit(kx, ky, kz);
}

} // namespace numeric
