// Ground contacts of a foot-worn sensor: the low-passed acceleration magnitude plus its weighted change
// gives one peak per contact event; a pair of peaks is a contact when the detrended angle is low.

#include "numericroutines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace numeric {

namespace {

// Together with the sample itself the window spans 2000 values.
constexpr int kMeanBefore = 1000;
constexpr int kMeanAfter = 999;
constexpr double kContactChangeThreshold = 0.2;
constexpr double kChangeWeight = 2.0;
// In samples. It delays the change term and also advances the combined signal, so both uses must
// keep the same value.
constexpr int kShift = 100;
constexpr double kMinHeight = 0.5;
constexpr double kMinProminence = 1.0;
constexpr int kMinDistance = 200;
constexpr double kAngleThreshold = -40.0;

// Weights of the current and the nine previous inputs.
const double kContactB[10] = {2.4924506902834764e-14, 2.2432056212551288e-13, 8.972822485020515e-13,
                              2.0936585798381202e-12, 3.1404878697571803e-12, 3.1404878697571803e-12,
                              2.0936585798381202e-12, 8.972822485020515e-13,  2.2432056212551288e-13,
                              2.4924506902834764e-14};
// Weights of the previous outputs. The leading 1 belongs to the current output, so the filter
// needs no division.
const double kContactA[10] = {1.0,
                              -8.638170761068245,
                              33.17057831213684,
                              -74.31762635302638,
                              107.06181512946358,
                              -102.84292853607218,
                              65.87341340442093,
                              -27.129788182619425,
                              6.519050671921054,
                              -0.696343685143409};

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The window is cut off at both ends and the sum divided by the number of values really in it.
// Position 0 averages positions 0 to 999, which are 1000 values, if the signal is that long.
Vector movingMean(const Vector &x)
{
    const int n = int(x.size());
    Vector m(x.size());
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - kMeanBefore);
        const int to = std::min(n - 1, k + kMeanAfter);
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += x[size_t(j)];
        m[size_t(k)] = sum / double(to - from + 1);
    }
    return m;
}

// Each output depends on up to nine earlier ones, so the loop must run forward. Values before the
// start count as zero, which lets the output build up from rest.
Vector groundContactLowPass(const Vector &r)
{
    const int n = int(r.size());
    Vector f(r.size());
    for (int k = 0; k < n; ++k) {
        double acc = 0.0;
        for (int j = 0; j <= 9 && j <= k; ++j)
            acc += kContactB[j] * r[size_t(k - j)];
        for (int j = 1; j <= 9 && j <= k; ++j)
            acc -= kContactA[j] * f[size_t(k - j)];
        f[size_t(k)] = acc;
    }
    return f;
}

// Narrows the candidates in stages: turning points, height, prominence, then distance. Positions
// are returned in ascending order with the matching values beside them.
void findPeaks(const Vector &y, Vector *values, std::vector<int> *positions)
{
    values->clear();
    positions->clear();
    const int n = int(y.size());
    auto valueAt = [&](int k) { return std::isnan(y[size_t(k)]) ? kInf : y[size_t(k)]; };

    // 1. Candidates: runs where the direction turns from rising to falling; NaN reads as +Inf.
    enum Direction
    {
        None,
        Rising,
        Falling
    };
    std::vector<int> candidates;
    std::vector<int> infinitePeaks;
    Direction direction = None;
    // Starting from infinity leaves the first sample without a direction, so it cannot become a
    // candidate.
    double previous = kInf;
    int runStart = 0;
    for (int k = 0; k < n; ++k) {
        const double v = valueAt(k);
        // Equal values extend the current run, so a plateau is reported at its first position: 0,
        // 2, 2, 1 gives position 1. A plateau that lasts to the end is never followed by a fall
        // and gives none.
        if (k > 0 && v == previous)
            continue;
        Direction next = None;
        if (!std::isinf(v) && !std::isinf(previous))
            next = v < previous ? Falling : Rising;
        if (direction == Rising && next == Falling)
            candidates.push_back(runStart);
        // These skip the height and prominence tests and rejoin the others before the distance
        // step.
        if (y[size_t(k)] == kInf)
            infinitePeaks.push_back(k);
        direction = next;
        runStart = k;
        previous = v;
    }

    // 2. Height and neighbours.
    std::vector<int> kept;
    for (int k : candidates) {
        const double v = y[size_t(k)];
        double neighbour = -kInf;
        if (k > 0 && !std::isnan(y[size_t(k - 1)]))
            neighbour = std::max(neighbour, y[size_t(k - 1)]);
        if (k + 1 < n && !std::isnan(y[size_t(k + 1)]))
            neighbour = std::max(neighbour, y[size_t(k + 1)]);
        if (v > kMinHeight && v >= neighbour)
            kept.push_back(k);
    }

    // 3. Prominence: the lowest value on each side before a higher value (or NaN, +Inf) is met.
    std::vector<int> prominent;
    // The higher of the two side minima is the reference. In 0, 3, 1, 2, 0 the peak of 2 meets 1
    // on its left before the 3, and 0 on its right, so its prominence is 2 - 1 = 1 and just
    // suffices. Equal values do not stop the walk.
    for (int k : kept) {
        const double v = y[size_t(k)];
        auto base = [&](int step) {
            double lowest = v;
            for (int j = k + step; j >= 0 && j < n; j += step) {
                const double w = y[size_t(j)];
                if (std::isnan(w) || w == kInf || w > v)
                    break;
                lowest = std::min(lowest, w);
            }
            return lowest;
        };
        const double reference = std::max(base(-1), base(1));
        const double prominence = v - reference;
        if (prominence >= kMinProminence)
            prominent.push_back(k);
    }
    prominent.insert(prominent.end(), infinitePeaks.begin(), infinitePeaks.end());
    // The infinite peaks were appended at the end, so the order by position has to be restored.
    std::sort(prominent.begin(), prominent.end());
    prominent.erase(std::unique(prominent.begin(), prominent.end()), prominent.end());

    // 5. Distance: the highest peaks first remove their neighbours within the minimum distance.
    std::vector<int> order(prominent.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices by height, leaving the positions in place. The stable sort lets the earlier of
    // two equal peaks go first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return y[size_t(prominent[size_t(a)])] > y[size_t(prominent[size_t(b)])];
    });
    std::vector<bool> removed(prominent.size(), false);
    for (int index : order) {
        // A removed peak removes no others. With heights 5, 4, 3 at 100, 250, 400, the first
        // removes the second, and the third stays because it is 300 away.
        if (removed[size_t(index)])
            continue;
        const int position = prominent[size_t(index)];
        for (size_t other = 0; other < prominent.size(); ++other) {
            if (int(other) != index && std::abs(prominent[other] - position) <= kMinDistance)
                removed[other] = true;
        }
    }
    for (size_t i = 0; i < prominent.size(); ++i) {
        if (!removed[i]) {
            positions->push_back(prominent[i]);
            values->push_back(y[size_t(prominent[i])]);
        }
    }
}

void groundContactTimes(const Vector &s, const Vector &ax, const Vector &ay, const Vector &az,
                        const Vector &g, Vector *first, Vector *second, Vector *duration)
{
    first->clear();
    second->clear();
    duration->clear();
    const size_t n = s.size();
    // The inputs must be equally long and have more than 100 samples; otherwise the three outputs
    // stay empty.
    if (ax.size() != n || ay.size() != n || az.size() != n || g.size() != n || n <= size_t(kShift))
        return;
    const Vector m = movingMean(g);
    Vector h(n), r(n);
    for (size_t k = 0; k < n; ++k) {
        // Taking off the moving mean removes slow drift, so the angle threshold applies to the
        // deviation from the local mean.
        h[k] = g[k] - m[k];
        r[k] = std::sqrt(ax[k] * ax[k] + ay[k] * ay[k] + az[k] * az[k]);
    }
    const Vector f = groundContactLowPass(r);
    // q_k: |r_(k+1-100) - r_(k-100)| after the threshold, zero for the first 100 positions.
    Vector yv(n);
    // The change is delayed by 100 samples to line up with the filtered magnitude. A change of 0.5
    // adds 1.0 to the signal, while one of 0.15 counts as zero.
    for (size_t k = 0; k < n; ++k) {
        double q = 0.0;
        if (k >= size_t(kShift)) {
            const size_t d = k - size_t(kShift);
            q = std::fabs(r[d + 1] - r[d]);
            if (q < kContactChangeThreshold)
                q = 0.0;
        }
        yv[k] = f[k] + kChangeWeight * q;
    }
    // Advance by 100 samples to take out the filter's delay.
    Vector z(n, 0.0);
    // After this, positions in z index the original samples again, which the lookups in h and s
    // rely on. The last 100 entries stay zero.
    for (size_t k = size_t(kShift); k < n; ++k)
        z[k - size_t(kShift)] = yv[k];
    Vector values;
    std::vector<int> peaks;
    findPeaks(z, &values, &peaks);
    // Each peak is paired with the next, so the last one opens no contact, and a peak may close
    // one pair and open another.
    for (size_t i = 0; i + 1 < peaks.size(); ++i) {
        const size_t p = size_t(peaks[i]);
        // An angle of 10 with a local mean of 55 gives -45 and counts as a contact. With peaks at
        // times 1200 and 1450 the duration is 250. A NaN angle fails the comparison and gives no
        // contact.
        if (h[p] < kAngleThreshold) {
            const size_t next = size_t(peaks[i + 1]);
            first->push_back(s[p]);
            second->push_back(s[next]);
            duration->push_back(s[next] - s[p]);
        }
    }
}

} // namespace numeric
