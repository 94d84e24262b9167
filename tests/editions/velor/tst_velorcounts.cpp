#include "activitycounter.h"
#include "testenvironment.h"
#include "velorcoefficients.h"
#include "velorfilters.h"
#include "velortestsignals.h"

#include <QFile>
#include <QTest>

#include <complex>
#include <limits>
#include <numeric>

namespace {

// The response of a filter with numerator b and denominator a at f Hz (64 Hz sampling).
template <std::size_t NB, std::size_t NA>
double gainAt(const std::array<double, NB> &b, const std::array<double, NA> &a, double f)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / 64.0);
    std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
    for (std::size_t k = 0; k < std::max(NB, NA); ++k) {
        if (k < NB)
            num += b[k] * zk;
        if (k < NA)
            den += a[k] * zk;
        zk *= z;
    }
    return std::abs(num / den);
}

std::vector<double> counts(const TestSignal &s, std::size_t chunk)
{
    ActivityCounter counter;
    std::vector<double> values;
    for (const VelorSample &e : runChunked(counter, s, chunk))
        values.push_back(e.value);
    return values;
}

// The generator the fixture script uses.
double lcgUniform(quint64 &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
}

} // namespace

class TestVelorCounts : public QObject
{
    Q_OBJECT

private slots:
    void highPassTaps()
    {
        const auto &h = VelorCoefficients::highPass;
        const std::pair<int, double> fixed[] = {
            {0, -0.023556051018875767},  {1, -0.0026145117416334906}, {2, -0.0027555987228388163},
            {10, -0.003981956909094471}, {16, -0.004968578807333462}, {32, -0.007622080794843437},
            {48, -0.009641411345677746}, {60, -0.010355337994895571}, {62, -0.010394430300742639},
            {63, -0.010406735178413931}, {64, 0.9895927062069493}};
        // The listed values exactly, at both places of each.
        for (const auto &f : fixed) {
            // Bit for bit: QCOMPARE would take doubles that differ in their last digits as equal.
            QVERIFY2(h[f.first] == f.second, qPrintable(QString::number(f.first)));
            QVERIFY2(h[128 - f.first] == f.second, qPrintable(QString::number(128 - f.first)));
        }
        for (int k = 0; k < 129; ++k) {
            QCOMPARE(h[k], h[128 - k]);
            if (k != 64)
                QVERIFY(h[k] < 0);
        }
        for (int k = 1; k < 63; ++k)
            QVERIFY(h[k + 1] < h[k]);
        // The sum as documented, to its six digits.
        QVERIFY(std::fabs(std::accumulate(h.begin(), h.end(), 0.0) - 0.0319249) <= 5e-8);
    }

    void iirCoefficients()
    {
        const auto &b = VelorCoefficients::countsNumerator;
        const auto &a = VelorCoefficients::countsDenominator;
        QVERIFY(std::fabs(b[0] - 0.026322080157116706) <= 1e-15);
        QVERIFY(std::fabs(b[8] - -0.04174494466431896) <= 1e-15);
        QVERIFY(std::fabs(b[16] - 0.016263497231440067) <= 1e-15);
        QCOMPARE(a[0], 1.0);
        QVERIFY(std::fabs(a[5] - 9.249740550488667) <= 1e-15);
        QVERIFY(std::fabs(a[16] - 0.06807629010013413) <= 1e-15);
    }

    void responses_data()
    {
        QTest::addColumn<bool>("fir");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // High-pass: 0.032 at 0 Hz, 0.31 at 0.25 Hz, 0.82 at 0.5 Hz, flat within 5 % above 0.6 Hz.
        QTest::newRow("fir 0 Hz") << true << 0.0 << 0.0315 << 0.0325;
        QTest::newRow("fir 0.25 Hz") << true << 0.25 << 0.305 << 0.315;
        QTest::newRow("fir 0.5 Hz") << true << 0.5 << 0.815 << 0.825;
        QTest::newRow("fir 0.6 Hz") << true << 0.6 << 0.95 << 1.05;
        QTest::newRow("fir 0.75 Hz") << true << 0.75 << 0.944 << 1.059; // within 0.5 dB
        QTest::newRow("fir 3 Hz") << true << 3.0 << 0.944 << 1.059;
        QTest::newRow("fir 31.9 Hz") << true << 31.9 << 0.944 << 1.059;
        // Band-pass: 0.56, 0.50, 4.2, 8.1 near 1.2 Hz, 5.3, 0.85, 0.04.
        QTest::newRow("iir 0 Hz") << false << 0.0 << 0.555 << 0.565;
        QTest::newRow("iir 0.3 Hz") << false << 0.3 << 0.495 << 0.505;
        QTest::newRow("iir 0.8 Hz") << false << 0.8 << 4.15 << 4.25;
        QTest::newRow("iir 1.2 Hz") << false << 1.2 << 7.9 << 8.3;
        QTest::newRow("iir 2 Hz") << false << 2.0 << 5.25 << 5.35;
        QTest::newRow("iir 4 Hz") << false << 4.0 << 0.845 << 0.855;
        QTest::newRow("iir 8 Hz") << false << 8.0 << 0.035 << 0.045;
    }
    void responses()
    {
        QFETCH(bool, fir);
        QFETCH(double, frequency);
        QFETCH(double, low);
        QFETCH(double, high);
        const std::array<double, 1> one = {{1.0}};
        const double gain =
            fir ? gainAt(VelorCoefficients::highPass, one, frequency)
                : gainAt(VelorCoefficients::countsNumerator, VelorCoefficients::countsDenominator, frequency);
        QVERIFY2(gain >= low && gain <= high, qPrintable(QString::number(gain)));
    }

    // Both filters give exactly (bit for bit) their defining sums in their documented order, whatever
    // the windows they are fed in: the vector and unrolled forms only regroup registers, never the
    // arithmetic.
    void filtersMatchTheirDefiningSums()
    {
        const std::size_t n = 2500;
        quint64 state = 7;
        std::vector<double> x(n);
        for (double &v : x)
            v = 1.0 + 2.0 * (lcgUniform(state) - 0.5);
        const auto &h = VelorCoefficients::highPass;
        std::vector<double> firExpected(n);
        for (std::size_t i = 0; i < n; ++i) {
            auto at = [&](std::ptrdiff_t j) { return j < 0 ? 0.0 : x[std::size_t(j)]; };
            const std::ptrdiff_t t = std::ptrdiff_t(i);
            double acc = h[64] * at(t - 64);
            for (std::ptrdiff_t k = 0; k < 64; ++k)
                acc += h[std::size_t(k)] * (at(t - k) + at(t - 128 + k));
            firExpected[i] = acc;
        }
        const auto &b = VelorCoefficients::countsNumerator;
        const auto &a = VelorCoefficients::countsDenominator;
        QCOMPARE(a[0], 1.0);
        std::vector<double> iirExpected(n);
        std::array<double, 16> z{};
        for (std::size_t i = 0; i < n; ++i) {
            const double in = x[i];
            const double out = b[0] * in + z[0];
            for (std::size_t k = 0; k < 15; ++k)
                z[k] = b[k + 1] * in + z[k + 1] - a[k + 1] * out;
            z[15] = b[16] * in - a[16] * out;
            iirExpected[i] = out;
        }
        HighPassFir fir;
        CountsIir iir;
        std::vector<double> firGot(n), iirGot(x);
        for (std::size_t at = 0, step = 5; at < n; at += step, step = step * 7 % 1500 + 1) {
            const std::size_t m = std::min(step, n - at);
            fir.process(x.data() + at, m, firGot.data() + at);
            iir.process(iirGot.data() + at, m);
        }
        for (std::size_t i = 0; i < n; ++i) {
            QVERIFY2(firGot[i] == firExpected[i], qPrintable(QString("fir %1").arg(i)));
            QVERIFY2(iirGot[i] == iirExpected[i], qPrintable(QString("iir %1").arg(i)));
        }
    }

    // A sine far from the filters' edges comes out of the FIR with its gain and
    // a delay of 64 samples, whatever the windows it is fed in.
    void firDelayAndWindows()
    {
        const int n = 3000;
        std::vector<double> x(n), whole(n), parts(n);
        for (int i = 0; i < n; ++i)
            x[i] = std::sin(2 * M_PI * 5.0 * i / 64.0);
        HighPassFir a, b;
        a.process(x.data(), n, whole.data());
        for (int at = 0, step = 1; at < n; at += step, step = step * 3 % 1100 + 1)
            b.process(x.data() + at, std::min(step, n - at), parts.data() + at);
        QVERIFY(whole == parts);
        const double g = gainAt(VelorCoefficients::highPass, std::array<double, 1>{{1.0}}, 5.0);
        for (int i = 200; i < n; ++i)
            QVERIFY(std::fabs(whole[i] - g * x[i - 64]) < 1e-12);
    }

    void countsAgainstFixture()
    {
        QFile file(QFINDTESTDATA("data/counts_fixture.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        file.readLine();
        std::vector<VelorSample> expected;
        while (!file.atEnd()) {
            const QList<QByteArray> cells = file.readLine().trimmed().split(',');
            QCOMPARE(cells.size(), 2);
            expected.push_back({cells[0].toLongLong(), cells[1].toDouble()});
        }
        QCOMPARE(expected.size(), std::size_t(40));

        quint64 state = 42;
        const TestSignal s = makeSignal(1000, 5200, [&state](std::size_t i) {
            const double u = lcgUniform(state);
            const double t = i / 64.0;
            return 1 + 0.6 * std::sin(2 * M_PI * 1.3 * t) + 0.25 * std::sin(2 * M_PI * 3.1 * t) +
                   0.4 * (u - 0.5);
        });
        for (std::size_t chunk : {std::size_t(5200), std::size_t(77), std::size_t(640)}) {
            ActivityCounter counter;
            const std::vector<VelorSample> got = runChunked(counter, s, chunk);
            QCOMPARE(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                QCOMPARE(got[i].sampleNumber, expected[i].sampleNumber);
                QVERIFY2(std::fabs(got[i].value - expected[i].value) <= 1e-9 * expected[i].value,
                         qPrintable(QString("%1: %2 vs %3").arg(i).arg(got[i].value).arg(expected[i].value)));
            }
        }
    }

    void epochEdges_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::newRow("128 samples: none") << 128 << qint64(5) << QList<qint64>{};
        QTest::newRow("129 samples: one") << 129 << qint64(5) << QList<qint64>{5};
        QTest::newRow("129 from 0: not written") << 129 << qint64(0) << QList<qint64>{};
        QTest::newRow("257 samples: two") << 257 << qint64(5) << QList<qint64>{5, 133};
        QTest::newRow("384 from 0") << 385 << qint64(0) << QList<qint64>{128, 256};
        QTest::newRow("beyond 32 bits") << 300 << qint64(5000000000) << QList<qint64>{5000000000, 5000000128};
    }
    void epochEdges()
    {
        QFETCH(int, samples);
        QFETCH(qint64, first);
        QFETCH(QList<qint64>, starts);
        const TestSignal s = makeSignal(first, samples, [](std::size_t i) { return double(i % 7); });
        ActivityCounter counter;
        QList<qint64> got;
        for (const VelorSample &e : runChunked(counter, s, 50))
            got << e.sampleNumber;
        QCOMPARE(got, starts);
    }

    // From sample number 0: the first count is at 128, and the first 5 s are
    // zeroed to hide the filters' start-up.
    void leadingSamples()
    {
        const TestSignal s =
            makeSignal(0, 1000, [](std::size_t i) { return 1.0 + (i % 16 < 4 ? 1.0 : 0.0); });
        ActivityCounter counter;
        std::vector<VelorSample> counts = runChunked(counter, s, 1000);
        QCOMPARE(counts.front().sampleNumber, qint64(128));
        QVERIFY(counts[0].value > 0 && counts[1].value > 0 && counts[2].value > 0);
        zeroLeadingSamples(counts);
        QCOMPARE(counts[0].value, 0.0);
        QCOMPARE(counts[1].value, 0.0);
        QVERIFY(counts[2].value > 0); // 384
    }

    // A non-finite input counts as 0 and leaves the later counts intact.
    void nonFiniteInput()
    {
        const TestSignal clean =
            makeSignal(1, 3000, [](std::size_t i) { return i == 700 ? 0.0 : std::sin(i * 0.2); });
        TestSignal spoiled = clean;
        spoiled.values[700] = std::numeric_limits<double>::quiet_NaN();
        const std::vector<double> a = counts(clean, 256), b = counts(spoiled, 256);
        QCOMPARE(b.size(), a.size());
        for (std::size_t e = 0; e < a.size(); ++e)
            QCOMPARE(b[e], a[e]);
    }

    // The filters are linear and causal: counts of a scaled signal scale, a
    // sum of signals with disjoint support adds up, zeros give zero counts and a
    // single pulse reaches no epoch before it.
    void linearityAndShift()
    {
        const TestSignal zeros = makeSignal(1, 2000, [](std::size_t) { return 0.0; });
        for (double c : counts(zeros, 300))
            QCOMPARE(c, 0.0);

        const TestSignal pulse = makeSignal(1, 2000, [](std::size_t i) { return i == 700 ? 5.0 : 0.0; });
        const std::vector<double> p = counts(pulse, 333);
        for (int e = 0; e < 5; ++e) // epochs 0..4 end at position 640 < 700
            QCOMPARE(p[e], 0.0);
        QVERIFY(p[5] > 0.0);

        // Scaled by a power of two, so that rounding scales with the signal: by 3, the order-16
        // band-pass turned the last bits of the taps into differences of 1e-9 of the counts.
        const TestSignal scaled = makeSignal(1, 2000, [](std::size_t i) { return i == 700 ? -20.0 : 0.0; });
        const std::vector<double> q = counts(scaled, 128);
        QCOMPARE(q.size(), p.size());
        for (std::size_t e = 0; e < p.size(); ++e)
            QVERIFY2(std::fabs(q[e] - 4.0 * p[e]) <= 1e-9 * (1.0 + q[e]),
                     qPrintable(QString("%1 %2 %3").arg(e).arg(q[e], 0, 'g', 17).arg(p[e], 0, 'g', 17)));

        // Shifting the pulse by a whole epoch shifts the counts by one epoch.
        const TestSignal later = makeSignal(1, 2000, [](std::size_t i) { return i == 828 ? 5.0 : 0.0; });
        const std::vector<double> r = counts(later, 1000);
        for (std::size_t e = 6; e < r.size(); ++e)
            QVERIFY(std::fabs(r[e] - p[e - 1]) <= 1e-12 * (1.0 + r[e]));
        QCOMPARE(r[5], 0.0);
    }

    // Axes counted side by side give bit for bit what one counter per axis gives, whatever the
    // windows, also with more axes than one vector holds and with a counter that ran ahead alone.
    void axesTogetherMatchOneCounterEach_data()
    {
        QTest::addColumn<int>("axes");
        QTest::addColumn<int>("window");
        QTest::newRow("two axes, odd windows") << 2 << 77;
        QTest::newRow("three axes, long windows") << 3 << 1500;
        QTest::newRow("four axes, short windows") << 4 << 13;
        QTest::newRow("five axes: a vector and one more") << 5 << 640;
    }
    void axesTogetherMatchOneCounterEach()
    {
        QFETCH(int, axes);
        QFETCH(int, window);
        const std::size_t n = 4000, count = std::size_t(axes), step = std::size_t(window);
        std::vector<TestSignal> inputSignals;
        quint64 state = 11;
        for (std::size_t a = 0; a < count; ++a)
            inputSignals.push_back(makeSignal(3, n, [&](std::size_t i) {
                return (a == 2 ? 1.0 : 0.0) +
                       0.7 * std::sin(2 * M_PI * (1.1 + double(a)) * double(i) / 64.0) +
                       0.3 * (lcgUniform(state) - 0.5);
            }));
        std::vector<ActivityCounter> alone(count), together(count);
        std::vector<std::vector<VelorSample>> expected(count), got(count);
        for (std::size_t a = 0; a < count; ++a)
            expected[a] = runChunked(alone[a], inputSignals[a], 1000);
        // The last axis runs one window ahead on its own, so the lanes hold filters in different states.
        std::vector<std::size_t> fed(count, 0);
        const auto feedAlone = [&](std::size_t a, std::size_t m) {
            together[a].process(inputSignals[a].sampleNumbers.data() + fed[a],
                                inputSignals[a].values.data() + fed[a], m, got[a]);
            fed[a] += m;
        };
        feedAlone(count - 1, step);
        for (std::size_t at = 0; at < n; at += step) {
            const std::size_t m = std::min(step, n - at);
            std::vector<ActivityCounter::Input> inputs;
            for (std::size_t a = 0; a < count; ++a) {
                if (fed[a] + m > n)
                    continue;
                inputs.push_back({&together[a], inputSignals[a].sampleNumbers.data() + fed[a],
                                  inputSignals[a].values.data() + fed[a], &got[a]});
                fed[a] += m;
            }
            ActivityCounter::processTogether(inputs.data(), inputs.size(), m);
        }
        for (std::size_t a = 0; a < count; ++a) {
            if (fed[a] < n)
                feedAlone(a, n - fed[a]);
            QCOMPARE(got[a].size(), expected[a].size());
            QVERIFY(!expected[a].empty());
            for (std::size_t i = 0; i < expected[a].size(); ++i) {
                QCOMPARE(got[a][i].sampleNumber, expected[a][i].sampleNumber);
                QVERIFY2(got[a][i].value == expected[a][i].value,
                         qPrintable(QString("axis %1 epoch %2").arg(a).arg(i)));
            }
        }
    }
};

KORVAN_TEST_MAIN(TestVelorCounts)
#include "tst_velorcounts.moc"
