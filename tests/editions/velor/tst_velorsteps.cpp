/*
 * Checks step detection from the bottom up: first the peak rules on bare values, then the
 * detector, which filters a 64 Hz signal, finds peaks in the result and counts them in epochs of
 * 128 samples. Both classes take their input in pieces and hold back what later samples could
 * still change, so process() may be called many times and finish() once at the end. The tests
 * repeat runs with different chunk sizes to show that the splits don't matter, and check how early
 * results are released.
 */
#include "peaktracker.h"
#include "stepdetector.h"
#include "testenvironment.h"
#include "velortestsignals.h"

#include <QTest>

#include <limits>

namespace {

using Values = QList<double>;
using Positions = QList<qint64>;

// The tracker gets values without positions and numbers them itself across calls, so one tracker
// must see the whole signal in order. finish() hands out peaks still waiting for later samples.
QList<qint64> peaksOf(const Values &y, std::size_t chunk)
{
    PeakTracker tracker;
    const std::vector<double> v(y.begin(), y.end());
    std::vector<qint64> peaks;
    for (std::size_t at = 0; at < v.size(); at += chunk)
        tracker.process(v.data() + at, std::min(chunk, v.size() - at), peaks);
    tracker.finish(peaks);
    return QList<qint64>(peaks.begin(), peaks.end());
}

// Zeros with the given values at the given positions.
Values spikes(int length, const QList<QPair<int, double>> &at)
{
    Values y;
    for (int i = 0; i < length; ++i)
        y << 0.0;
    for (const auto &p : at)
        y[p.first] = p.second;
    return y;
}

// finish() is passed in as a function because the detector's last epochs may come out only there.
std::vector<VelorSample> steps(const TestSignal &s, std::size_t chunk)
{
    StepDetector detector;
    return runChunked<StepDetector>(detector, s, chunk,
                                    [](StepDetector &d, std::vector<VelorSample> &out) { d.finish(out); });
}

// A half-sine pulse of 9 samples and height 2 with its top at 'top'.
double pulseValue(qint64 i, qint64 top)
{
    const qint64 d = i - top;
    // The sine would reach zero at d = -5 and 5, so the nine samples between are all positive:
    // about 0.62 at the edges and 2 at the top.
    return d >= -4 && d <= 4 ? 2.0 * std::sin(M_PI * (d + 5) / 10.0) : 0.0;
}

} // namespace

class TestVelorSteps : public QObject
{
    Q_OBJECT

private slots:
    void peakRules_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<Values>("y");
        QTest::addColumn<Positions>("peaks");
        // The height limit is exclusive.
        QTest::newRow("exactly 0.25 is no peak") << spikes(5, {{2, 0.25}}) << Positions{};
        QTest::newRow("0.2501 is") << spikes(5, {{2, 0.2501}}) << Positions{2};
        // Peaks up to 16 samples apart compete and the higher survives; from 17 on both stay, even
        // at different heights.
        QTest::newRow("16 apart: the higher") << spikes(40, {{10, 0.8}, {26, 1.0}}) << Positions{26};
        QTest::newRow("16 apart, equal: the earlier") << spikes(40, {{10, 1.0}, {26, 1.0}}) << Positions{10};
        QTest::newRow("17 apart: both") << spikes(40, {{10, 1.0}, {27, 0.5}}) << Positions{10, 27};
        // A flat top counts once, at its first sample, and only if the values fall after it.
        QTest::newRow("plateau of five: its start") << Values{0, 0, 1, 1, 1, 1, 1, 0, 0} << Positions{2};
        QTest::newRow("first and last sample never") << Values{1, 0, 0.5, 0, 1} << Positions{2};
        QTest::newRow("rising to the end") << Values{0, 0.5, 1, 1} << Positions{};
        // The 1 at position 1 touches the NaN and can't be compared with it. The 0.7 at position 4
        // has ordinary neighbours.
        QTest::newRow("next to NaN never") << Values{0, 1, nan, 0, 0.7, 0} << Positions{4};
        QTest::newRow("infinity always") << Values{0, 0.5, inf, 0, 0} << Positions{2};
        QTest::newRow("infinity beats a near peak") << spikes(30, {{5, 5.0}, {12, inf}}) << Positions{12};
        // Highest first; a deleted peak deletes nothing.
        QTest::newRow("chain, highest in the middle")
            << spikes(60, {{10, 0.9}, {25, 1.0}, {40, 0.9}}) << Positions{25};
        // 1.0 at 10 removes 0.9 at 25. That one no longer counts, so 0.8 at 40 stays although it
        // is only 15 from it. Deleting in order of position with every candidate still active
        // would lose it.
        QTest::newRow("chain, falling") << spikes(60, {{10, 1.0}, {25, 0.9}, {40, 0.8}}) << Positions{10, 40};
        QTest::newRow("long chain 15 apart")
            << spikes(120, {{5, 1.0}, {20, 0.9}, {35, 1.0}, {50, 0.9}, {65, 1.0}, {80, 0.9}, {95, 1.0}})
            << Positions{5, 35, 65, 95};
    }
    void peakRules()
    {
        QFETCH(Values, y);
        QFETCH(Positions, peaks);
        // The longest input has 120 values, so a chunk of 1000 passes it in a single call.
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1000)})
            QCOMPARE(peaksOf(y, chunk), peaks);
    }

    // A rising flat run is undecided only while it could still become a peak.
    void decidedPositions()
    {
        std::vector<qint64> peaks;
        PeakTracker low;
        const double below[] = {0.0, 0.1, 0.1, 0.1, 0.1};
        low.process(below, 5, peaks);
        // The run at 0.1 is below the height limit and can't become a peak, so all five positions
        // are settled.
        QCOMPARE(low.decidedBefore(), qint64(5));
        PeakTracker high;
        const double above[] = {0.0, 0.5, 0.5, 0.5, 0.5};
        high.process(above, 5, peaks);
        // At 0.5 the run would be a peak at its start if the values fell next, so nothing from
        // position 1 on is settled.
        QCOMPARE(high.decidedBefore(), qint64(1));
        const double fall = 0.0;
        high.process(&fall, 1, peaks);
        // The fall makes 1 a peak, but a higher one up to position 17 could still delete it.
        QCOMPARE(high.decidedBefore(), qint64(1)); // the peak at 1 waits for the next 16 samples
        // These zeros fill positions 6 to 22 and so pass the reach of the peak at 1, which can
        // then be released without finish().
        const std::vector<double> rest(17, 0.0);
        high.process(rest.data(), rest.size(), peaks);
        QCOMPARE(peaks, std::vector<qint64>{1});
        QVERIFY(high.decidedBefore() > 18);
    }

    void epochGrid_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<Positions>("starts");
        // An epoch includes both of its borders and so needs 129 samples; n samples give (n - 1) /
        // 128 epochs, and an incomplete one at the end is dropped.
        QTest::newRow("128: none") << 128 << Positions{};
        QTest::newRow("129: one") << 129 << Positions{1000};
        QTest::newRow("200: one") << 200 << Positions{1000};
        QTest::newRow("257: two") << 257 << Positions{1000, 1128};
    }
    void epochGrid()
    {
        QFETCH(int, samples);
        QFETCH(Positions, starts);
        const TestSignal s = makeSignal(1000, samples, [](std::size_t) { return 0.0; });
        Positions got;
        for (const VelorSample &e : steps(s, 60))
            got << e.sampleNumber;
        QCOMPARE(got, starts);
    }

    // A constant signal: the filter's start-up response peaks at 0.5108 c one
    // second in and settles at 0.0319 c, so only c above about 0.4895 gives a step.
    void constantStartUp_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("steps");
        // The start-up peak scales with the level: 0.495 * 0.5108 = 0.2528 is above the limit of
        // 0.25, 0.485 * 0.5108 = 0.2477 below it.
        QTest::newRow("1 g") << 1.0 << 1.0;
        QTest::newRow("0.495") << 0.495 << 1.0;
        QTest::newRow("0.485") << 0.485 << 0.0;
    }
    void constantStartUp()
    {
        QFETCH(double, level);
        QFETCH(double, steps);
        const TestSignal s = makeSignal(1, 600, [level](std::size_t) { return level; });
        // The fetched variable hides the helper of the same name, hence the leading colons.
        const std::vector<VelorSample> got = ::steps(s, 100);
        QCOMPARE(got.size(), std::size_t(4));
        QCOMPARE(got[0].value, steps);
        for (std::size_t e = 1; e < got.size(); ++e)
            QCOMPARE(got[e].value, 0.0);
    }

    // Pulse trains of known cadence: each pulse is one step, seen 64 samples
    // later, and counted in every epoch whose range holds that position.
    void cadence_data()
    {
        QTest::addColumn<int>("period");
        QTest::newRow("1.6 steps/s") << 40;
        QTest::newRow("2 steps/s") << 32;
        QTest::newRow("2.56 steps/s") << 25;
        QTest::newRow("3.2 steps/s") << 20;
        QTest::newRow("17 samples apart") << 17;
    }
    void cadence()
    {
        QFETCH(int, period);
        const int n = 128 * 30 + 50;
        std::vector<qint64> tops;
        // The pulses stop about 200 samples before the end, so their delayed peaks still fall
        // inside the signal and its complete epochs.
        for (qint64 t = 100; t + 4 < n - 200; t += period)
            tops.push_back(t);
        const TestSignal s = makeSignal(7000, n, [&tops](std::size_t i) {
            double v = 0.0;
            for (qint64 t : tops)
                v += pulseValue(static_cast<qint64>(i), t);
            return v;
        });
        // Counts the steps without the detector, from the pulse positions alone.
        std::vector<double> expected((n - 1) / 128, 0.0);
        for (qint64 t : tops) {
            const qint64 at = t + 64;
            for (std::size_t e = 0; e < expected.size(); ++e) {
                // Both borders are included on purpose. With a period of 25, the pulse at 1600
                // peaks at 1664 = 13 * 128 and counts in epochs 12 and 13.
                if (at >= qint64(e) * 128 && at <= qint64(e) * 128 + 128)
                    expected[e] += 1.0;
            }
        }
        // The whole signal at once, then chunks just longer than an epoch, whose edges drift
        // against the epoch grid, then very short ones.
        for (std::size_t chunk : {std::size_t(n), std::size_t(129), std::size_t(7)}) {
            const std::vector<VelorSample> got = steps(s, chunk);
            QCOMPARE(got.size(), expected.size());
            for (std::size_t e = 0; e < got.size(); ++e) {
                QCOMPARE(got[e].sampleNumber, 7000 + qint64(e) * 128);
                QVERIFY2(got[e].value == expected[e],
                         qPrintable(QString("epoch %1: %2 vs %3").arg(e).arg(got[e].value).arg(expected[e])));
            }
        }
    }

    // A sensor lying still: after the start-up the filtered magnitude stays
    // flat, so the epochs go out while the data come in, not only at the end.
    void flatSignalDoesNotHoldEpochsBack()
    {
        StepDetector detector;
        const TestSignal s = makeSignal(1, 128 * 100 + 1, [](std::size_t) { return 1.0; });
        std::vector<VelorSample> out;
        detector.process(s.sampleNumbers.data(), s.values.data(), s.values.size(), out);
        // All (12801 - 1) / 128 = 100 epochs must be out before finish(), which then adds none.
        // The settled level of about 0.03 is under the height limit, so the flat run doesn't stay
        // undecided.
        QCOMPARE(out.size(), std::size_t(100));
        detector.finish(out);
        QCOMPARE(out.size(), std::size_t(100));
        QCOMPARE(out[0].value, 1.0); // the start-up step
    }

    void stepOnBoundaryCountsTwice()
    {
        // The pulse tops at position 64, so its filtered peak lies on position 128.
        const TestSignal s = makeSignal(1, 400, [](std::size_t i) { return pulseValue(qint64(i), 64); });
        // Position 128 is the last of the first epoch and the first of the second, so the sum over
        // epochs can exceed the number of steps.
        const std::vector<VelorSample> got = steps(s, 128);
        QCOMPARE(got.size(), std::size_t(3));
        QCOMPARE(got[0].value, 1.0);
        QCOMPARE(got[1].value, 1.0);
        QCOMPARE(got[2].value, 0.0);
    }
};

KORVAN_TEST_MAIN(TestVelorSteps)
#include "tst_velorsteps.moc"
