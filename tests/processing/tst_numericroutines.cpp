// The numeric routines of the processing stages: peak search and ground contacts on hand-made signals,
// the ellipsoid fit on a simulated rotated ellipsoid with noise, the piecewise magnetometer
// compensation, speed against scipy (data/speed_fixture.py) and closed forms, and sprint detection.

#include "numericroutines.h"
#include "testenvironment.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using numeric::Vector;

namespace {

// Deterministic noise in [-1, 1).
struct Lcg
{
    // The seed fixes the whole sequence, so a failing run can be repeated exactly.
    quint64 state;
    double next()
    {
        // The product is meant to overflow: unsigned arithmetic wraps modulo 2 to the 64th, which
        // is the generator's modulus.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 53 bits, which a double holds exactly. Division by 2 to the
        // 53rd gives [0, 1), then scaling and shifting give [-1, 1).
        return double(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
};

// Straight lines between (position, value) corners.
Vector piecewise(int n, const QVector<QPair<int, double>> &corners)
{
    // Corners must be in rising order, at distinct positions and below n, as positions are used as
    // indexes and their difference as a divisor. Positions after the last corner keep the first
    // corner's value.
    Vector y(size_t(n), corners.first().second);
    for (int c = 0; c + 1 < corners.size(); ++c) {
        const auto a = corners[c];
        const auto b = corners[c + 1];
        for (int k = a.first; k <= b.first; ++k)
            y[size_t(k)] = a.second + (b.second - a.second) * (k - a.first) / double(b.first - a.first);
    }
    return y;
}

// Points spread over the sphere by a slow spiral: polar angle from 0 to pi over the count.
void spiral(int count, double radius, const double *centre, Vector &x, Vector &y, Vector &z)
{
    // Points are appended without clearing the vectors, so two calls in a row make one recording
    // whose field changes in the middle. The half step keeps theta off both poles.
    for (int i = 0; i < count; ++i) {
        const double theta = M_PI * (i + 0.5) / count;
        const double phi = 0.2 * i;
        x.push_back(centre[0] + radius * std::sin(theta) * std::cos(phi));
        y.push_back(centre[1] + radius * std::sin(theta) * std::sin(phi));
        z.push_back(centre[2] + radius * std::cos(theta));
    }
}

} // namespace

// Each case calls the numeric functions directly with signals small enough to work out by hand.
// Data-driven cases carry the input and the expected result as QVector columns and convert them to
// Vector for the call.
class TestNumericRoutines : public QObject
{
    Q_OBJECT

private slots:
    void findPeaks_data()
    {
        QTest::addColumn<QVector<double>>("signal");
        QTest::addColumn<QVector<int>>("expected");
        // The second peak stands the given distance after position 300. The three rows below show
        // that peaks up to 200 samples apart compete and the higher one wins, while 201 samples
        // let both stand.
        auto twoPeaks = [](int distance, double second) {
            Vector y(1000, 0.0);
            y[300] = 5.0;
            y[size_t(300 + distance)] = second;
            return QVector<double>(y.begin(), y.end());
        };
        QTest::newRow("200 apart: larger kept") << twoPeaks(200, 6.0) << QVector<int>{500};
        QTest::newRow("200 apart, equal: earlier kept") << twoPeaks(200, 5.0) << QVector<int>{300};
        QTest::newRow("201 apart: both kept") << twoPeaks(201, 6.0) << QVector<int>{300, 501};
        // The floor of -1 makes the peak rise 1.5 above its surroundings, so prominence cannot be
        // what rejects it. Only the height decides, and it must be strictly above 0.5.
        auto height = [](double top) {
            Vector y(50, -1.0);
            y[20] = top;
            return QVector<double>(y.begin(), y.end());
        };
        QTest::newRow("height 0.5 is not a peak") << height(0.5) << QVector<int>{};
        QTest::newRow("height 0.5000001 is") << height(0.5000001) << QVector<int>{20};
        // The middle peak of 3.0 lies between a dip of 1.0 and the given valley, and its
        // prominence is measured from the higher of the two. A valley of 2.2 leaves 0.8, and one
        // of 2.0 leaves exactly 1.0, which is enough. The outer peaks are 300 and 400 samples
        // away, so distance plays no part.
        auto prominence = [](double valley) {
            const Vector y = piecewise(
                1001, {{0, 0.0}, {100, 5.0}, {200, 1.0}, {400, 3.0}, {600, valley}, {800, 5.0}, {1000, 0.0}});
            return QVector<double>(y.begin(), y.end());
        };
        QTest::newRow("prominence 0.8 dropped") << prominence(2.2) << QVector<int>{100, 800};
        QTest::newRow("prominence 1.0 kept") << prominence(2.0) << QVector<int>{100, 400, 800};
        Vector plateau(30, 0.0);
        for (int k = 10; k <= 14; ++k)
            plateau[size_t(k)] = 2.0;
        QTest::newRow("plateau: first position")
            << QVector<double>(plateau.begin(), plateau.end()) << QVector<int>{10};
        // The NaN must neither be reported itself nor hide the ordinary peak ten samples later.
        Vector withNaN(30, 0.0);
        withNaN[10] = std::nan("");
        withNaN[20] = 3.0;
        QTest::newRow("NaN is never a peak")
            << QVector<double>(withNaN.begin(), withNaN.end()) << QVector<int>{20};
    }
    void findPeaks()
    {
        QFETCH(QVector<double>, signal);
        QFETCH(QVector<int>, expected);
        Vector values;
        std::vector<int> positions;
        numeric::findPeaks(Vector(signal.begin(), signal.end()), &values, &positions);
        // The positions are compared first, so the loop below indexes the signal only with
        // expected values.
        QCOMPARE(QVector<int>(positions.begin(), positions.end()), expected);
        for (size_t i = 0; i < positions.size(); ++i)
            QCOMPARE(values[i], signal[positions[i]]);
    }

    // Impacts every 300 samples: each gives a sharp rise of the acceleration magnitude, a peak of the
    // combined signal one sample before it; the angle is low only at the first two.
    void groundContactsOfStepTrain()
    {
        const int n = 1500;
        // With the y and z parts at zero, the acceleration magnitude is simply the value in ax.
        // Sample numbers start at 1000, which shows that results are sample numbers and not
        // indexes: index 299 is reported as 1299.
        Vector s(n), ax(n, 0.0), ay(n, 0.0), az(n, 0.0), g(n, 0.0);
        for (int k = 0; k < n; ++k)
            s[size_t(k)] = 1000 + k;
        for (int p : {300, 600, 900, 1200}) {
            ax[size_t(p)] = 3.0;
            ax[size_t(p + 1)] = 1.5;
        }
        // These are the positions one sample before the first two impacts, where the combined
        // peaks fall.
        g[299] = g[599] = -1000.0;
        Vector first, second, duration;
        numeric::groundContactTimes(s, ax, ay, az, g, &first, &second, &duration);
        // A contact starts at a peak with a low angle and ends at the next peak. The peak at index
        // 899 has no low angle, so it only closes the second contact as 1899, and the last one at
        // 1199 appears nowhere.
        QCOMPARE(first, (Vector{1299, 1599}));
        QCOMPARE(second, (Vector{1599, 1899}));
        QCOMPARE(duration, (Vector{300, 300}));

        // Short or mismatched blocks give nothing.
        numeric::groundContactTimes(Vector(s.begin(), s.begin() + 100), Vector(ax.begin(), ax.begin() + 100),
                                    Vector(100, 0.0), Vector(100, 0.0), Vector(100, -1000.0), &first, &second,
                                    &duration);
        // The vectors still held the two contacts found before, so this also shows that a rejected
        // block clears its outputs.
        QVERIFY(first.empty() && second.empty() && duration.empty());
        ax.pop_back();
        numeric::groundContactTimes(s, ax, ay, az, g, &first, &second, &duration);
        QVERIFY(first.empty());
    }

    void ellipsoidFitOfNoisyRotatedEllipsoid()
    {
        const double centre[3] = {12.0, -7.0, 30.0};
        const double radii[3] = {47.0, 50.0, 53.0};
        // Axes: rotation by 30 degrees about z, then 20 degrees about x.
        const double a = 30 * M_PI / 180, b = 20 * M_PI / 180;
        const double rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
        const double rx[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
        // Must start at zero because the product is summed into it. As r is rx times rz, the z
        // rotation acts first, and column j of r is the direction of the ellipsoid's axis j.
        double r[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[i][j] += rx[i][k] * rz[k][j];
        Lcg noise{7};
        Vector x, y, z;
        const int count = 3000;
        for (int i = 0; i < count; ++i) {
            const double theta = std::acos(1.0 - 2.0 * (i + 0.5) / count);
            const double phi = M_PI * (3.0 - std::sqrt(5.0)) * i;
            // The point in the ellipsoid's own frame; it is then rotated by r, moved to the centre
            // and given up to 0.3 of noise on each coordinate.
            const double u[3] = {radii[0] * std::sin(theta) * std::cos(phi),
                                 radii[1] * std::sin(theta) * std::sin(phi), radii[2] * std::cos(theta)};
            double p[3];
            for (int row = 0; row < 3; ++row)
                p[row] =
                    centre[row] + r[row][0] * u[0] + r[row][1] * u[1] + r[row][2] * u[2] + 0.3 * noise.next();
            x.push_back(p[0]);
            y.push_back(p[1]);
            z.push_back(p[2]);
            // This adds six zero samples, at i = 0, 500 and so on to 2500. The origin is about 33
            // units from the centre, well inside the surface, so keeping them would pull the fit
            // off.
            if (i % 500 == 0) { // an all-zero sample (a dropped reading) is removed before fitting
                x.push_back(0.0);
                y.push_back(0.0);
                z.push_back(0.0);
            }
        }
        const numeric::EllipsoidFit fit = numeric::fitMagnetometerEllipsoid(x, y, z);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::fabs(fit.centre[size_t(i)] - centre[i]) < 0.2,
                     qPrintable(QString::number(fit.centre[size_t(i)])));
        // The fit may return its axes in another order than they were generated, so each radius is
        // matched by direction first.
        for (int k = 0; k < 3; ++k) {
            // Which generated axis this radius belongs to: the one its direction is parallel to.
            int match = -1;
            for (int j = 0; j < 3; ++j) {
                // Direction k is stored as three consecutive values from 3 * k. The absolute value
                // is used because an axis may point either way, and 0.99 allows about 8 degrees of
                // tilt, so at most one perpendicular axis can match.
                const double dot = fit.axes[size_t(3 * k)] * r[0][j] + fit.axes[size_t(3 * k + 1)] * r[1][j] +
                                   fit.axes[size_t(3 * k + 2)] * r[2][j];
                if (std::fabs(dot) > 0.99)
                    match = j;
            }
            QVERIFY(match >= 0);
            // One per cent is tighter than the gap between the radii: 50 taken for 47 would be off
            // by more than 6 per cent.
            QVERIFY2(std::fabs(fit.radii[size_t(k)] / radii[match] - 1.0) < 0.01,
                     qPrintable(QString::number(fit.radii[size_t(k)])));
        }
    }

    void ellipsoidFitDegenerateInput()
    {
        // Without samples the coefficients are zero, while centre and radii are NaN, so a caller
        // can tell a failed fit from a centre at the origin.
        const numeric::EllipsoidFit empty = numeric::fitMagnetometerEllipsoid({}, {}, {});
        for (double c : empty.coefficients)
            QCOMPARE(c, 0.0);
        for (double c : empty.centre)
            QVERIFY(std::isnan(c));
        for (double r : empty.radii)
            QVERIFY(std::isnan(r));
        std::array<double, 9> m = {1, 0, 0, 0, 2, 0, 0, 0, 3};
        // One NaN in an otherwise diagonal matrix must spoil every eigenvector and eigenvalue, not
        // just the middle pair, so that no half-valid result gets through.
        m[4] = std::nan("");
        std::array<double, 9> vectors;
        std::array<double, 3> values;
        numeric::eigenSymmetric3x3(m, &vectors, &values);
        for (double v : vectors)
            QVERIFY(std::isnan(v));
        for (double v : values)
            QVERIFY(std::isnan(v));
        // The squares would be 9e400 and 16e400, beyond the largest double, so a plain square root
        // of the sum would give infinity.
        QCOMPARE(numeric::hypotSafe(3e200, 4e200), 5e200);
        QCOMPARE(numeric::hypotSafe(1.0, 1.0), std::sqrt(2.0));
    }

    // Two recordings of a 50-unit field around different offsets: each part comes out on a sphere of
    // radius 50 around the origin.
    void compensationRecentresSegments()
    {
        const double first[3] = {10.0, -5.0, 3.0};
        const double second[3] = {0.0, 0.0, 90.0};
        Vector x, y, z;
        spiral(600, 50.0, first, x, y, z);
        // Appended to the same vectors, so the offset jumps at sample 600 and the routine has to
        // find the change by itself.
        spiral(600, 50.0, second, x, y, z);
        Vector cx, cy, cz;
        numeric::compensateMagnetometerDynamic(x, y, z, &cx, &cy, &cz);
        QCOMPARE(cx.size(), x.size());
        // The cut lies a little after the change (the smoothing's delay); compare clear of it.
        for (size_t k = 0; k < x.size(); ++k) {
            // Samples 591 to 699 are skipped, since around the cut some are corrected with the
            // other segment's centre.
            if (k > 590 && k < 700)
                continue;
            const double radius = std::sqrt(cx[k] * cx[k] + cy[k] * cy[k] + cz[k] * cz[k]);
            QVERIFY2(std::fabs(radius - 50.0) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2").arg(k).arg(radius)));
        }
    }

    // A steady field gives one segment however the change flags fall at the block's edges (here the
    // smoothing's ramp flags a change at position 16 and the block's end one at its last position):
    // no sample is lost to a short segment or a one-sample segment at the end.
    void compensationSteadyBlockIsOneSegment()
    {
        const double centre[3] = {0.0, 0.0, 0.0};
        Vector x, y, z;
        // The sphere is already centred on the origin, so the right compensation changes nothing
        // and the output can be compared with the input sample by sample.
        spiral(500, 90.0, centre, x, y, z);
        Vector cx, cy, cz;
        numeric::compensateMagnetometerDynamic(x, y, z, &cx, &cy, &cz);
        QCOMPARE(cx.size(), x.size());
        for (size_t k = 0; k < x.size(); ++k) {
            QVERIFY(std::fabs(cx[k] - x[k]) < 1e-6);
            QVERIFY(std::fabs(cz[k] - z[k]) < 1e-6);
        }
    }

    void compensationFailedFitTakesNeighbour()
    {
        const double centre[3] = {10.0, -5.0, 3.0};
        Vector x, y, z;
        // The first segment can be fitted, with its centre at (10, -5, 3); only the constant part
        // added next cannot.
        spiral(600, 50.0, centre, x, y, z);
        for (int i = 0; i < 400; ++i) { // a constant reading: no sphere fits it
            x.push_back(0.0);
            y.push_back(0.0);
            z.push_back(150.0);
        }
        Vector cx, cy, cz;
        numeric::compensateMagnetometerDynamic(x, y, z, &cx, &cy, &cz);
        QCOMPARE(cx.size(), x.size());
        for (size_t k = 0; k < 590; ++k)
            QVERIFY(std::fabs(std::sqrt(cx[k] * cx[k] + cy[k] * cy[k] + cz[k] * cz[k]) - 50.0) < 1e-6);
        // The failed segment borrows the centre of the one before it: 0 - 10 gives -10 in x, and
        // 150 - 3 gives 147 in z.
        for (size_t k = 700; k < x.size(); ++k) {
            QVERIFY(std::fabs(cx[k] + 10.0) < 1e-6);
            QVERIFY(std::fabs(cz[k] - 147.0) < 1e-6);
        }
        // The outputs are full from the call above, so an empty input has to clear them. Inputs of
        // unequal length then give an empty result as well.
        numeric::compensateMagnetometerDynamic({}, {}, {}, &cx, &cy, &cz);
        QVERIFY(cx.empty());
        numeric::compensateMagnetometerDynamic({1.0, 2.0}, {1.0}, {1.0, 2.0}, &cx, &cy, &cz);
        QVERIFY(cx.empty());
    }

    void speedAgainstScipy()
    {
        QFile file(QFINDTESTDATA("data/speed_fixture.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skips the header line; of every later line the second column is the expected speed.
        file.readLine();
        Vector expected;
        while (!file.atEnd())
            expected.push_back(file.readLine().trimmed().split(',').at(1).toDouble());
        Vector x, y;
        // These formulas and the 20 samples per second must agree with those behind the fixture,
        // or the comparison means nothing.
        for (int k = 0; k < 400; ++k) {
            const double t = k / 20.0;
            x.push_back(3 * t + 2 * std::sin(0.7 * t));
            y.push_back(1.5 * std::sin(0.4 * t) + 0.02 * k);
        }
        const Vector speed = numeric::speedFromPositions(x, y, 20.0);
        // The lengths are compared first because the loop indexes expected by the length of speed.
        QCOMPARE(speed.size(), expected.size());
        for (size_t k = 0; k < speed.size(); ++k)
            QVERIFY2(std::fabs(speed[k] - expected[k]) < 1e-9, qPrintable(QString::number(k)));
    }

    void speedClosedForms()
    {
        Vector x, y;
        for (int k = 0; k < 2000; ++k) {
            // A step of 0.25 at 20 samples per second is 5 units per second; the result is scaled
            // by 3.6, which gives the 18.0 expected below.
            x.push_back(0.25 * k);
            y.push_back(4.0);
        }
        const Vector moving = numeric::speedFromPositions(x, y, 20.0);
        // There is one speed for each pair of neighbouring positions, so 2000 positions give 1999
        // speeds.
        QCOMPARE(moving.size(), size_t(1999));
        // Only the middle is held to the tolerance; the values near both ends are left out.
        for (int k = 300; k <= 1700; ++k)
            QVERIFY(std::fabs(moving[size_t(k)] - 18.0) < 1e-4);
        const Vector resting = numeric::speedFromPositions(Vector(500, 3.0), Vector(500, -2.0), 20.0);
        for (double v : resting)
            QVERIFY(std::fabs(v) < 1e-9);
        // Seventeen positions are the fewest accepted and give 16 speeds. Sixteen positions,
        // unequal lengths and empty input all give an empty result.
        QCOMPARE(numeric::speedFromPositions(Vector(17, 1.0), Vector(17, 1.0), 20.0).size(), size_t(16));
        QVERIFY(numeric::speedFromPositions(Vector(16, 1.0), Vector(16, 1.0), 20.0).empty());
        QVERIFY(numeric::speedFromPositions(Vector(40, 1.0), Vector(39, 1.0), 20.0).empty());
        QVERIFY(numeric::speedFromPositions({}, {}, 20.0).empty());
    }

    void sprints_data()
    {
        QTest::addColumn<QVector<double>>("speed");
        QTest::addColumn<QVector<double>>("expected"); // start, end, top, mean, duration per sprint
        // The base speed of 14 is below the threshold of 15 used in the test. Positions count from
        // 1, as in the expected starts and ends, hence the subtraction.
        auto run = [](QVector<QPair<int, double>> values) {
            QVector<double> s(100, 14.0);
            for (const auto &v : values)
                s[v.first - 1] = v.second;
            return s;
        };
        // Positions 10 to 30 are 21 samples but 20 intervals, so at 20 samples per second they
        // last exactly 1.0 s, which is just long enough. The mean still divides by all 21 samples.
        QVector<QPair<int, double>> full;
        for (int p = 10; p <= 30; ++p)
            full.append({p, p == 20 ? 19.0 : 16.0});
        QTest::newRow("one second") << run(full) << QVector<double>{10, 30, 19, (20 * 16 + 19) / 21.0, 1.0};
        // One sample fewer leaves 19 intervals, or 0.95 s, which is under the minimum of one
        // second.
        QVector<QPair<int, double>> short_;
        for (int p = 10; p <= 29; ++p)
            short_.append({p, 16.0});
        QTest::newRow("0.95 s dropped") << run(short_) << QVector<double>{};
        // A speed equal to the threshold does not count as above it, so position 32 ends the first
        // sprint at 31 and the next begins at 33. They last 21 / 20 = 1.05 s and 27 / 20 = 1.35 s.
        QVector<QPair<int, double>> split;
        for (int p = 10; p <= 60; ++p)
            split.append({p, p == 32 ? 15.0 : 16.0});
        QTest::newRow("15 splits") << run(split)
                                   << QVector<double>{10, 31, 16, 16, 1.05, 33, 60, 16, 16, 27 / 20.0};
        // However fast it is, a single sample spans no interval, so its duration is zero.
        QTest::newRow("single sample") << run({{50, 30.0}}) << QVector<double>{};
        QTest::newRow("nothing above") << QVector<double>(100, 14.0) << QVector<double>{};
        QTest::newRow("empty") << QVector<double>{} << QVector<double>{};
    }
    void sprints()
    {
        QFETCH(QVector<double>, speed);
        QFETCH(QVector<double>, expected);
        // The arguments after the speeds are the threshold, the minimum duration in seconds and
        // the sample rate.
        const auto found =
            numeric::detectSprintIntervals(Vector(speed.begin(), speed.end()), 15.0, 1.0, 20.0);
        // Sprints are flattened to five numbers each, in the column's order, so a missing or extra
        // sprint already shows in the size check.
        QVector<double> flat;
        for (const auto &s : found)
            flat << s.start << s.end << s.topSpeed << s.meanSpeed << s.duration;
        QCOMPARE(flat.size(), expected.size());
        for (int i = 0; i < flat.size(); ++i)
            QVERIFY2(std::fabs(flat[i] - expected[i]) < 1e-12, qPrintable(QString::number(i)));
    }
};

KORVAN_TEST_MAIN(TestNumericRoutines)
#include "tst_numericroutines.moc"
