/*
 * Checks heart-rate processing on small hand-computed signals, from averaging and gap filling to
 * resting rate, zones and beat-to-beat variability. The helpers at the top build a signal, feed it
 * to a fresh object in chunks and turn the output into something easy to compare. Chunk sizes vary
 * in many tests because state is carried between calls and the result must not depend on where the
 * input is cut. Sample numbers advance by 64 per second, so the 2-s grid has a step of 128.
 */
#include "heartrateaverager.h"
#include "heartrategapfiller.h"
#include "heartratevariability.h"
#include "heartratezones.h"
#include "restingheartrate.h"
#include "testenvironment.h"
#include "velortestsignals.h"

#include <QTest>

namespace {

using Samples = QList<QPair<qint64, double>>;

// Comparing these lists compares the doubles exactly, without the tolerance QCOMPARE gives to
// single doubles, so expected values must be reached exactly.
Samples toList(const std::vector<VelorSample> &v)
{
    Samples out;
    for (const VelorSample &s : v)
        out << qMakePair(s.sampleNumber, s.value);
    return out;
}

// A mark's average takes in samples up to 128 after it, so the last marks can still be pending
// when the input ends; finish() brings them out.
Samples averaged(const Samples &in, std::size_t chunk)
{
    HeartRateAverager averager;
    return toList(runChunked<HeartRateAverager>(
        averager, fromPairs(in), chunk,
        [](HeartRateAverager &a, std::vector<VelorSample> &out) { a.finish(out); }));
}

struct Filled
{
    Samples filled;
    Samples final;
    qint64 interpolated;
};

Filled fill(const Samples &in, std::size_t chunk, const SampleIntervals &tags = {})
{
    const TestSignal s = fromPairs(in);
    HeartRateGapFiller filler(tags);
    std::vector<VelorSample> filled, final;
    forEachChunk(s, chunk, [&](const qint64 *sn, const double *v, std::size_t n) {
        filler.process(sn, v, n, filled, final);
    });
    return {toList(filled), toList(final), filler.interpolated()};
}

// finish() has to follow the last chunk, since a candidate minute also depends on the values after
// it.
RestingHeartRate::Result resting(const TestSignal &s, std::size_t chunk, const SampleIntervals &tags = {})
{
    RestingHeartRate finder(tags);
    forEachChunk(s, chunk,
                 [&](const qint64 *sn, const double *v, std::size_t n) { finder.process(sn, v, n); });
    return finder.finish();
}

// 2-s heart rate from 0 to 'last' on the epoch grid.
TestSignal twoSecond(qint64 last, const std::function<double(qint64)> &value)
{
    TestSignal s;
    // The end is included: last = 23040 gives 181 values, not 180.
    for (qint64 t = 0; t <= last; t += 128) {
        s.sampleNumbers.push_back(t);
        s.values.push_back(value(t));
    }
    return s;
}

} // namespace

class TestVelorHeartRate : public QObject
{
    Q_OBJECT

private slots:
    void average_data()
    {
        QTest::addColumn<Samples>("input");
        QTest::addColumn<Samples>("expected");
        // A mark averages the samples from 128 before it to 128 after it, both ends included. Mark
        // 0 takes 60, 80 and 100, giving 80; mark 256 reaches from 128 to 384, drops the 260 and
        // keeps 100.
        QTest::newRow("windows of 2 epochs, 25 and 260 left out")
            << Samples{{0, 60}, {64, 80}, {128, 100}, {200, 25}, {300, 260}, {400, 70}}
            << Samples{{0, 80}, {128, 80}, {256, 100}, {384, 70}};
        QTest::newRow("only implausible values: no sample")
            << Samples{{0, 25}, {500, 260}, {520, 60}} << Samples{{512, 60}};
        // Marks stop below the last sample number, so 256 gets none although a sample lies exactly
        // on it.
        QTest::newRow("no mark at the last sample number")
            << Samples{{100, 70}, {256, 90}} << Samples{{0, 70}, {128, 80}};
        // Marks with no usable sample in reach are skipped, not filled with the previous average.
        // The sample at 0 still counts for mark 128.
        QTest::newRow("a long gap") << Samples{{0, 50}, {10000, 90}, {10100, 100}}
                                    << Samples{{0, 50}, {128, 50}, {9984, 95}};
    }
    void average()
    {
        QFETCH(Samples, input);
        QFETCH(Samples, expected);
        // With one sample per call the window has to survive between calls; a chunk of 100 passes
        // each row in a single call.
        QCOMPARE(averaged(input, 1), expected);
        QCOMPARE(averaged(input, 100), expected);
    }

    void gaps_data()
    {
        QTest::addColumn<Samples>("input");
        QTest::addColumn<Samples>("expected");
        QTest::newRow("128 is no gap") << Samples{{0, 60}, {128, 70}} << Samples{{0, 60}, {128, 70}};
        // The new value lies on the line between its neighbours: 60 + 30 * 128 / 192 = 80.
        QTest::newRow("192: one value")
            << Samples{{0, 60}, {192, 90}} << Samples{{0, 60}, {128, 80}, {192, 90}};
        // Steps are counted from the sample before the gap, not from multiples of 128, hence 1128
        // and not 1024.
        QTest::newRow("512: three values")
            << Samples{{1000, 100}, {1512, 60}}
            << Samples{{1000, 100}, {1128, 90}, {1256, 80}, {1384, 70}, {1512, 60}};
        QTest::newRow("38464 stays open") << Samples{{0, 60}, {38464, 90}} << Samples{{0, 60}, {38464, 90}};
    }
    void gaps()
    {
        QFETCH(Samples, input);
        QFETCH(Samples, expected);
        for (std::size_t chunk : {std::size_t(1), std::size_t(10)}) {
            const Filled f = fill(input, chunk);
            QCOMPARE(f.filled, expected);
            QCOMPARE(f.final, expected);
            QCOMPARE(f.interpolated, qint64(expected.size() - input.size()));
        }
    }

    void longestBridgedGapAndTags()
    {
        const Filled open = fill({{0, 60}, {38463, 60}}, 1);
        QCOMPARE(open.interpolated, qint64(300)); // 128 .. 38400
        SampleIntervals tags;
        // The tag covers 128 and 256, which are kept out of final only. The value at 384 is still
        // 90, so a tag does not break the interpolation.
        tags.add(100, 300);
        const Filled tagged = fill({{0, 60}, {512, 100}}, 1, tags);
        QCOMPARE(tagged.filled, (Samples{{0, 60}, {128, 70}, {256, 80}, {384, 90}, {512, 100}}));
        QCOMPARE(tagged.final, (Samples{{0, 60}, {384, 90}, {512, 100}}));
    }

    // The shortest recording has one candidate minute, p = 11520, with 91
    // values on either side; the mean of the 30 values from p on is known.
    void restingShortestRecording()
    {
        // On a rising ramp each start gives a different mean, so a minute taken one step off would
        // show. Here the mean is 70.45.
        const TestSignal s = twoSecond(23040, [](qint64 t) { return 60.0 + t / 1280.0; });
        for (std::size_t chunk : {std::size_t(1), std::size_t(77)}) {
            const RestingHeartRate::Result r = resting(s, chunk);
            QVERIFY(r.valid);
            QVERIFY(std::fabs(r.resting - (60.0 + (11520 + 128 * 14.5) / 1280.0)) < 1e-9);
            // The maximum is the last value of the ramp, well after the candidate minute, so it is
            // not limited to that minute.
            QCOMPARE(r.maximum, 60.0 + 18.0);
        }
        // One value fewer, 180 instead of 181, leaves no candidate minute.
        const TestSignal shorter = twoSecond(22912, [](qint64) { return 60.0; });
        QVERIFY(!resting(shorter, 50).valid);
    }

    void restingDipAndTags()
    {
        // 80 bpm for an hour with one minute of 55 from 20480 on.
        const auto dip = [](qint64 t) { return t >= 20480 && t < 20480 + 30 * 128 ? 55.0 : 80.0; };
        // Only the minute starting at 20480 holds 30 values of 55; a start one step earlier or
        // later mixes in an 80.
        const TestSignal s = twoSecond(230400, dip);
        QCOMPARE(resting(s, 1000).resting, 55.0);
        QCOMPARE(resting(s, 3).resting, 55.0);
        // With all marks but the first that reaches the dip tagged, that one is the lowest.
        SampleIntervals tags;
        // A tag bars a minute by its start, not by the values in it. The minute from 16768 is
        // untagged and ends with the 55 at 20480; leaving out its tagged values would give 80.
        tags.add(20480 - 28 * 128, 20480 + 29 * 128);
        const double next = resting(s, 1000, tags).resting;
        QCOMPARE(next, (29 * 80.0 + 1 * 55.0) / 30.0);
        // Sparse coverage: no minute has 90 values on either side.
        const TestSignal sparse = twoSecond(230400 * 3, [](qint64) { return 70.0; });
        TestSignal thinned;
        for (std::size_t i = 0; i < sparse.values.size(); i += 2) {
            thinned.sampleNumbers.push_back(sparse.sampleNumbers[i]);
            thinned.values.push_back(sparse.values[i]);
        }
        const RestingHeartRate::Result r = resting(thinned, 100);
        // A valid result does not promise a resting rate: it stays 0 when no minute qualifies,
        // while the maximum is still found.
        QVERIFY(r.valid);
        QCOMPARE(r.resting, 0.0);
        QCOMPARE(r.maximum, 70.0);
    }

    void zones_data()
    {
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("heartRate");
        QTest::addColumn<int>("zone");
        // Reserve 130: limits 125, 138, 151, 164, 177.
        QTest::newRow("below 50 %") << 60.0 << 190.0 << 124.9 << 0;
        // A limit belongs to the zone above it: 60 + 0.5 * 130 = 125 is already zone 1.
        QTest::newRow("50 %") << 60.0 << 190.0 << 125.0 << 1;
        QTest::newRow("60 %") << 60.0 << 190.0 << 138.0 << 2;
        QTest::newRow("just below 80 %") << 60.0 << 190.0 << 163.9 << 3;
        QTest::newRow("80 %") << 60.0 << 190.0 << 164.0 << 4;
        QTest::newRow("90 %") << 60.0 << 190.0 << 177.0 << 5;
        // With a reserve of 0 all limits fall on 60, so 60 reaches the top zone and 59 none. Equal
        // rest and maximum still count as plausible.
        QTest::newRow("no reserve, at rest") << 60.0 << 60.0 << 60.0 << 5;
        QTest::newRow("no reserve, below") << 60.0 << 60.0 << 59.0 << 0;
    }
    void zones()
    {
        QFETCH(double, rest);
        QFETCH(double, maximum);
        QFETCH(double, heartRate);
        QFETCH(int, zone);
        const HeartRateZones scale(rest, maximum);
        QVERIFY(scale.isPlausible());
        QCOMPARE(scale.zone(heartRate), zone);
    }

    void implausibleReserveWritesNoZones()
    {
        // The maximum becomes -10, below the resting rate, so the reserve is negative.
        const HeartRateZones scale(60.0, 220.0 - 230.0);
        QVERIFY(!scale.isPlausible());
        const qint64 sn[] = {0, 128};
        const double hr[] = {70, 180};
        std::vector<VelorSample> out;
        scale.process(sn, hr, 2, out);
        QVERIFY(out.empty());
    }

    void relative()
    {
        const qint64 sn[] = {0, 128, 256};
        const double hr[] = {50, 57, 120};
        std::vector<VelorSample> out;
        relativeHeartRate(sn, hr, 3, 57.0, out);
        // Rates below rest are clamped to 0 instead of going negative: 50 - 57 gives 0, 120 - 57
        // gives 63.
        QCOMPARE(toList(out), (Samples{{0, 0}, {128, 0}, {256, 63}}));
    }

    void variability()
    {
        const TestSignal s = fromPairs({{0, 1000}, {64, 1100}, {128, 900}, {192, 0}, {256, 800}, {320, 850}});
        for (std::size_t chunk : {std::size_t(1), std::size_t(4)}) {
            HeartRateVariability hrv;
            std::vector<HeartRateVariability::Sample> out;
            forEachChunk(s, chunk, [&](const qint64 *sn, const double *v, std::size_t n) {
                hrv.process(sn, v, n, out);
            });
            // No output for the first value and for the one after 0.
            QCOMPARE(out.size(), std::size_t(4));
            QCOMPARE(out[0].sampleNumber, qint64(64));
            QCOMPARE(out[0].difference, 100.0);
            // The first value serves only as predecessor. If 1000 were in the window too, the
            // deviation would be about 70.7.
            QCOMPARE(out[0].deviation, 0.0);
            QCOMPARE(out[0].rmssd, 100.0);
            QCOMPARE(out[1].difference, -200.0);
            // 1100 and 900 lie 100 from their mean, and 20000 is divided by n - 1 = 1. The rmssd
            // divides by the number of differences: (10000 + 40000) / 2.
            QVERIFY(std::fabs(out[1].deviation - std::sqrt(20000.0)) < 1e-9);
            QVERIFY(std::fabs(out[1].rmssd - std::sqrt(25000.0)) < 1e-9);
            // A 0 still gets its own output, but no difference is formed from it, so 256 is
            // missing and output resumes at 320.
            QCOMPARE(out[2].sampleNumber, qint64(192));
            QCOMPARE(out[2].difference, -900.0);
            QCOMPARE(out[3].sampleNumber, qint64(320));
            QCOMPARE(out[3].difference, 50.0);
        }
    }

    void variabilityWindowOfTenMinutes()
    {
        // One beat every 10 s for 30 min, RR alternating 1000 / 1200: the window
        // holds the beats of the last 38400 sample numbers.
        TestSignal s;
        for (int i = 0; i < 180; ++i) {
            s.sampleNumbers.push_back(i * 640);
            s.values.push_back(i % 2 ? 1200 : 1000);
        }
        HeartRateVariability hrv;
        std::vector<HeartRateVariability::Sample> out;
        hrv.process(s.sampleNumbers.data(), s.values.data(), s.values.size(), out);
        QCOMPARE(out.size(), std::size_t(179));
        // Late on, 61 beats (38400 / 640 + 1) with 30 or 31 of each value; every difference is +-200.
        QCOMPARE(out.back().rmssd, 200.0);
        // The window runs from beat 119 to beat 179, both odd, which is why 1200 occurs once more
        // than 1000.
        const double mean = (30 * 1000.0 + 31 * 1200.0) / 61; // the last beat (i = 179) is 1200
        const double sd =
            std::sqrt((30 * (1000 - mean) * (1000 - mean) + 31 * (1200 - mean) * (1200 - mean)) / 60);
        QVERIFY(std::fabs(out.back().deviation - sd) < 1e-9);
    }
};

// The class is declared in a source file, so its moc output has to be included after it.
KORVAN_TEST_MAIN(TestVelorHeartRate)
#include "tst_velorheartrate.moc"
