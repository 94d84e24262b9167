// The processor's track routines against real tracks of a measurement in a temporary session: each
// worked case writes and stores its input tracks, runs the routine twice (a repeated run must replace,
// not add to, its results) and compares the stored output. The long cases hold about 200,000 samples,
// so their inputs span three chunks and the routines cross chunk boundaries; their expected values come
// from closed forms or a brute-force computation in the test.

#include "kit.h"
#include "processor.h"
#include "sessionfixture.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "trackwindows.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using session::Samples;

namespace {

constexpr quint64 kSerial = 0xa1;
constexpr quint64 kOtherSerial = 0xb2;
constexpr int kIn = Track::MPU9250_ACC_X_RAW;
constexpr int kOut = Track::DSP_CHANNEL0;
// Two full chunks take 199936 of these samples, so the third chunk holds only the last 64 and the
// routines have to finish on a nearly empty one.
constexpr quint32 kLong = 200000; // three chunks of 99968

// One track to store before the routine runs. Either scalars or vectors is filled, and
// workedCases() picks the kind of track from that.
struct Input
{
    quint64 serial;
    int trackId;
    Samples scalars;
    // A non-empty list makes the input a vector track, and scalars is then ignored. An empty list
    // means a scalar track.
    QVector<QPair<quint32, QList<double>>> vectors;
};

// One row of the table: what to store, what to run and which single output track to compare. Many
// rows fill it by position in braces, so the order of the members is part of its use and a new
// member belongs at the end.
struct WorkedCase
{
    QVector<Input> inputs;
    // Called twice on the same processor and measurement, so it must not keep state of its own
    // between the calls.
    std::function<void(Processor &)> run;
    quint64 outSerial = kSerial;
    int outTrack = kOut;
    Samples expected;
    // Output samples below this number are not compared (a centred mean places several there).
    quint32 compareFrom = 0;
};

// Leaves the vectors empty, which is what marks the input as scalar.
Input scalar(int trackId, const Samples &samples, quint64 serial = kSerial)
{
    return Input{serial, trackId, samples, {}};
}

// Numbers the samples 0 to count - 1 without gaps, which bruteForceMedianDense() relies on when it
// uses list positions as sample numbers.
Samples generated(quint32 count, const std::function<double(quint32)> &value)
{
    Samples samples;
    samples.reserve(int(count));
    for (quint32 n = 0; n < count; ++n)
        samples.append(qMakePair(n, value(n)));
    return samples;
}

// The rows show the modes: 0 sums a bin, 1 takes its mean, 2 divides its sum by the factor. A bin
// reaches from just after the previous target up to and including its own target.
std::function<void(Processor &)> downSampling(QList<quint32> targets, int mode, int gate, double factor = 0.0)
{
    // Captures by value, because the function is stored in the table and runs long after the
    // arguments here are gone.
    return [=](Processor &p) {
        p.downSample(nullptr, kSerial, targets, kOut, kIn, mode, gate, 0, factor, 0, true);
    };
}

// Median (element n / 2 of the sorted window) of every sample's window of sample numbers
// [e - half, e + half], clipped at 0, by selection rather than a sliding structure.
Samples bruteForceMedian(const Samples &in, quint32 window)
{
    // Integer division: 641 gives 320 on either side, and an even window of 6 gives 3, so it spans
    // 7 sample numbers rather than 6.
    const quint32 half = window / 2;
    Samples out;
    std::vector<double> values;
    for (int c = 0; c < in.size(); ++c) {
        const quint32 e = in[c].first;
        // The numbers are unsigned, so e - half would wrap to a huge value near the start. With
        // half 3, sample 2 gets the low end 0.
        const quint32 low = e >= half ? e - half : 0;
        values.clear();
        // Scans the whole list for every sample, which suits the handful of samples with gaps. For
        // 200,000 samples it would take 40 billion steps, hence the dense variant below.
        for (const auto &s : in)
            if (s.first >= low && s.first <= e + half)
                values.push_back(s.second);
        // The window holds at least the sample itself, so values is never empty here. With two
        // values the element at index 1, the larger one, is taken.
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        out.append(qMakePair(e, values[values.size() / 2]));
    }
    return out;
}

// The same for samples numbered 0, 1, 2, ... (the window is a slice of the list).
Samples bruteForceMedianDense(const Samples &in, quint32 window)
{
    // The window's values kept sorted as it slides: the median is the middle
    // one (the element at size / 2 of the sorted window, as nth_element picks).
    const qint64 half = window / 2;
    // Signed, so that e - half - 1 can go below zero and be tested against it, and so that n - 1
    // is -1 for an empty list, which skips both loops.
    const qint64 n = in.size();
    Samples out;
    out.reserve(in.size());
    std::vector<double> sorted;
    // Inserts behind any equal values, which keeps the vector sorted and holds duplicates as
    // separate elements.
    const auto add = [&](qint64 i) {
        const double v = in[int(i)].second;
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), v), v);
    };
    // Fills the window of sample 0, which reaches from 0 to half. For a window of 641 that is 321
    // values, and a list shorter than that is simply taken whole.
    for (qint64 i = 0; i <= std::min(n - 1, half); ++i)
        add(i);
    for (qint64 e = 0; e < n; ++e) {
        // The window of sample 0 is already in place. Sliding it here as well would insert the
        // value at position half twice.
        if (e > 0) {
            if (e + half <= n - 1)
                add(e + half);
            // Removes one element only, the first that equals the value leaving the window. Which
            // of several equal ones goes makes no difference, and one is sure to be found because
            // it was inserted earlier.
            if (e - half - 1 >= 0)
                sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), in[int(e - half - 1)].second));
        }
        out.append(qMakePair(quint32(e), sorted[sorted.size() / 2]));
    }
    return out;
}

} // namespace

// Lets the test table carry a WorkedCase as a column. It has to stand at global scope, after the
// complete type and before the first addColumn<WorkedCase>().
Q_DECLARE_METATYPE(WorkedCase)

class TestTrackRoutines : public QObject
{
    Q_OBJECT

private slots:
    void workedCases_data();
    void workedCases();
    void averageAndUnion();
    void missingInputs();
    void vectorMagnitudeReportsProgress();
    void downSampleIntoVectorColumns();
    void dataRootPinnedForTheWalk();
};

// Qt Test calls this once before workedCases(), which then runs once for each row added here.
// Lambdas stored in a row must own what they capture, since they run after this function has
// returned.
void TestTrackRoutines::workedCases_data()
{
    QTest::addColumn<WorkedCase>("c");

    auto vecMag = [](Processor &p) { p.calcVecMagAccelerometer(kSerial, nullptr); };
    {
        WorkedCase c;
        // Sample 0 gives sqrt(9 + 16 + 144) = 13. Sample 1 has x and z but no y, so no output is
        // expected for it, not even a magnitude of the two axes present.
        c.inputs = {scalar(Track::MPU9250_ACC_X_RAW, {{0, 3}, {1, 1}, {2, 3}}),
                    scalar(Track::MPU9250_ACC_Y_RAW, {{0, 4}, {2, 4}}),
                    scalar(Track::MPU9250_ACC_Z_RAW, {{0, 12}, {1, 1}, {2, 12}})};
        c.run = vecMag;
        c.outTrack = Track::DSP_VEC_MAG_ACC;
        c.expected = {{0, 13}, {2, 13}};
        QTest::newRow("vector magnitude skips a sample missing on one axis") << c;
    }
    {
        WorkedCase c;
        // The cast comes before the subtraction, as the unsigned remainder would wrap below zero.
        // The periods 7, 11 and 13 repeat together only after 1001 samples, so axes read out of
        // step with each other show up in the magnitudes.
        auto x = [](quint32 n) { return double(n % 7) - 3; };
        auto y = [](quint32 n) { return double(n % 11); };
        auto z = [](quint32 n) { return double(n % 13) * 0.5; };
        c.inputs = {scalar(Track::MPU9250_ACC_X_RAW, generated(kLong, x)),
                    scalar(Track::MPU9250_ACC_Y_RAW, generated(kLong, y)),
                    scalar(Track::MPU9250_ACC_Z_RAW, generated(kLong, z))};
        c.run = vecMag;
        c.outTrack = Track::DSP_VEC_MAG_ACC;
        // Capturing by reference is fine here because generated() calls the function at once and
        // does not keep it.
        c.expected = generated(kLong, [&](quint32 n) { return std::hypot(x(n), y(n), z(n)); });
        QTest::newRow("vector magnitude over three chunks") << c;
    }

    // Target 10 takes samples 5 and 8 (1 + 2 = 3), 20 takes 12 and 15 (3 + 4 = 7) and 30 takes 25
    // alone. Sample 40 lies past the last target and is dropped.
    const Samples six{{5, 1}, {8, 2}, {12, 3}, {15, 4}, {25, 5}, {40, 6}};
    QTest::newRow("down-sample sums, the last sample beyond every target") << WorkedCase{
        {scalar(kIn, six)}, downSampling({10, 20, 30}, 0, 0), kSerial, kOut, {{10, 3}, {20, 7}, {30, 5}}};
    // Samples 5 and 8 go to target 10 and sample 35 to target 40. Nothing lies in 11 to 30, yet
    // both targets there still get an output of 0, and sample 45 is dropped.
    QTest::newRow("down-sample writes 0 to targets without samples")
        << WorkedCase{{scalar(kIn, {{5, 1}, {8, 2}, {35, 3}, {45, 4}})},
                      downSampling({10, 20, 30, 40}, 0, 0),
                      kSerial,
                      kOut,
                      {{10, 3}, {20, 0}, {30, 0}, {40, 3}}};
    // Values under the gate count neither in the sum nor in the divisor: target 10 has 0 and 4 and
    // gives 4 / 1, target 20 has 2, 0 and 6 and gives 8 / 2. Without the gate the means would be 2
    // and 8 / 3.
    QTest::newRow("down-sample mean with gate 1")
        << WorkedCase{{scalar(kIn, {{5, 0}, {8, 4}, {12, 2}, {15, 0}, {18, 6}, {30, 1}})},
                      downSampling({10, 20}, 1, 1),
                      kSerial,
                      kOut,
                      {{10, 4}, {20, 4}}};
    // The divisor is the factor and not the number of samples: (2 + 4) / 30 = 0.2 for the first
    // bin, 2 / 30 for the second.
    QTest::newRow("down-sample divided by a factor")
        << WorkedCase{{scalar(kIn, {{5, 2}, {8, 4}, {12, 2}, {30, 1}})},
                      downSampling({10, 20}, 2, 0, 30.0),
                      kSerial,
                      kOut,
                      {{10, 0.2}, {20, 2.0 / 30.0}}};
    // No sample follows the last target here, so the final bin has to be closed by the end of the
    // input: 2 + 4 = 6 for target 20.
    QTest::newRow("down-sample keeps the last sample in its bin")
        << WorkedCase{{scalar(kIn, {{5, 1}, {12, 2}, {18, 4}})},
                      downSampling({10, 20}, 0, 0),
                      kSerial,
                      kOut,
                      {{10, 1}, {20, 6}}};
    {
        // One sample per number: every bin of 128 holds 128 samples, the first one 129 (0 to 128);
        // the last target lies beyond the last sample, whose bin holds 127.
        const quint32 count = 1563 * 128;
        QList<quint32> targets;
        Samples expected;
        for (quint32 t = 128; t <= count; t += 128) {
            targets << t;
            // There are 200064 samples, numbered 0 to 200063. The first bin also takes number 0,
            // and the last target, 200064, has no sample of its own, so the sums 129, 127 and 1561
            // times 128 add up to the count again.
            expected.append(qMakePair(t, t == 128 ? 129.0 : t == count ? 127.0 : 128.0));
        }
        QTest::newRow("down-sample epochs over three chunks")
            << WorkedCase{{scalar(kIn, generated(count, [](quint32) { return 1.0; }))},
                          downSampling(targets, 0, 0),
                          kSerial,
                          kOut,
                          expected};
    }

    auto median = [](quint32 window) {
        return [window](Processor &p) { p.runningMedian(kSerial, kIn, kOut, window); };
    };
    // Half the window is 2. Sample 1 sees 0 to 3, sorted 1, 2, 4, 5, and takes index 2, which is
    // 4. Sample 3 sees only 1, 4 and 2 and takes the middle value 2.
    QTest::newRow("running median, upper middle of an even window")
        << WorkedCase{{scalar(kIn, {{0, 5}, {1, 1}, {2, 4}, {3, 2}})},
                      median(4),
                      kSerial,
                      kOut,
                      {{0, 4}, {1, 4}, {2, 4}, {3, 2}}};
    {
        // The window counts sample numbers, not list entries: sample 10 sees 7 to 13, which holds
        // just 3 and 8, and gets 8. Sample 4 in the list before it is too far away to count.
        const Samples gaps{{0, 9}, {3, 1}, {4, 7}, {10, 3}, {11, 8}, {30, 2}, {31, 6}, {33, 5}};
        QTest::newRow("running median over sample numbers with gaps")
            << WorkedCase{{scalar(kIn, gaps)}, median(6), kSerial, kOut, bruteForceMedian(gaps, 6)};
    }
    {
        // 7919 shares no factor with 1000, so 1000 consecutive samples take each value from 0 to
        // 999 once, and a window of 641 never holds duplicates. The product stays below 2^32 for
        // all 200,000 numbers.
        const Samples noisy = generated(kLong, [](quint32 n) { return double((n * 7919u) % 1000u); });
        QTest::newRow("running median of 641 over three chunks") << WorkedCase{
            {scalar(kIn, noisy)}, median(641), kSerial, kOut, bruteForceMedianDense(noisy, 641)};
    }

    // Type 2 writes the mean at the newest sample of the window and type 1 at its centre, as the
    // rows show. A failing QVERIFY returns from this lambda only, which workedCases() allows for
    // after the call.
    auto average = [](quint32 gap, int window, int type) {
        return [=](Processor &p) { QVERIFY(p.runningAverage(kSerial, kIn, kOut, gap, window, type, 1)); };
    };
    // Until three samples have been seen the mean is taken over those there are: 1, then (1 + 2) /
    // 2 = 1.5. From sample 2 on it covers three values, so sample 3 gets (2 + 3 + 4) / 3 = 3.
    QTest::newRow("running average at the sample itself")
        << WorkedCase{{scalar(kIn, {{0, 1}, {1, 2}, {2, 3}, {3, 4}})},
                      average(0xFFFFFFFFu, 3, 2),
                      kSerial,
                      kOut,
                      {{0, 1}, {1, 1.5}, {2, 2}, {3, 3}}};
    // Steps of 64 stay within the gap limit of 128, so the mean grows to (1 + 2 + 3) / 3 = 2. The
    // step of 872 to sample 1000 exceeds it, and the mean starts afresh with 10 alone.
    QTest::newRow("running average restarts after a gap")
        << WorkedCase{{scalar(kIn, {{0, 1}, {64, 2}, {128, 3}, {1000, 10}})},
                      average(128, 10, 2),
                      kSerial,
                      kOut,
                      {{0, 1}, {64, 1.5}, {128, 2}, {1000, 10}}};
    {
        // Values equal to their numbers, a centred mean of 4 with step 1: the mean of n-3..n lands
        // at n-2, so every number from 1 to count-3 holds itself + 0.5, across chunk edges too.
        Samples expected;
        // The first full window 0 to 3 has the mean 1.5 and lands at 1. The last one, 199996 to
        // 199999, has the mean 199997.5 and lands at 199997, where this loop ends.
        for (quint32 m = 1; m + 3 <= kLong; ++m)
            expected.append(qMakePair(m, m + 0.5));
        WorkedCase c{{scalar(kIn, generated(kLong, [](quint32 n) { return double(n); }))},
                     average(0xFFFFFFFFu, 4, 1),
                     kSerial,
                     kOut,
                     expected};
        // Must match the first number in the expected list, since the outputs left after this cut
        // are compared with it by count and then by position.
        c.compareFrom = 1;
        QTest::newRow("centred running average over three chunks") << c;
    }

    // Sample 0 has no partner and keeps its 1, and sample 1 gives 2 + 10. Sample 2 exists only in
    // the second track, beyond the end of the first, and gets no output.
    QTest::newRow("sum within the first track's chunk") << WorkedCase{
        {scalar(kIn, {{0, 1}, {1, 2}}), scalar(Track::MPU9250_ACC_Y_RAW, {{1, 10}, {2, 5}})},
        [](Processor &p) {
            p.SumTrack(kSerial, {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW}, kSerial, kOut);
        },
        kSerial,
        kOut,
        {{0, 1}, {1, 12}}};
    {
        // The row names the other serial as its output serial; the default would look for the copy
        // under the source's serial.
        const Samples values = generated(kLong, [](quint32 n) { return std::sin(n * 0.01); });
        QTest::newRow("copy to another serial over three chunks")
            << WorkedCase{{scalar(kIn, values)},
                          [](Processor &p) { p.CopyTrack(kSerial, kIn, kOtherSerial, kOut); },
                          kOtherSerial,
                          kOut,
                          values};
    }
    // The second track supplies the sample numbers: its values 1000 and 1600.7 become the numbers
    // of the values 200 and 180, with the fraction cut off rather than rounded.
    QTest::newRow("copy at sample numbers truncates them")
        << WorkedCase{{scalar(Track::DSP_GROUND_CONTACT_TIME, {{0, 200}, {1, 180}}),
                       scalar(Track::DSP_GROUND_CONTACT_TIME_TIME, {{0, 1000}, {1, 1600.7}})},
                      [](Processor &p) {
                          p.CopyTrackAtSampleNumbers(kSerial, Track::DSP_GROUND_CONTACT_TIME,
                                                     Track::DSP_GROUND_CONTACT_TIME_TIME, kOtherSerial,
                                                     Track::DSP_GROUND_CONTACT_TIME_LEFT);
                      },
                      kOtherSerial,
                      Track::DSP_GROUND_CONTACT_TIME_LEFT,
                      {{1000, 200}, {1600, 180}}};
    // Sample 1 has neither y nor z and still gives an angle, so only x decides which samples are
    // written.
    QTest::newRow("magnetometer earth angle is the negated x")
        << WorkedCase{{scalar(Track::MAG_X_EARTH_REF, {{0, 1.5}, {1, -2}}),
                       scalar(Track::MAG_Y_EARTH_REF, {{0, 1}}), scalar(Track::MAG_Z_EARTH_REF, {{0, 1}})},
                      [](Processor &p) { QVERIFY(p.calcMagEarthAngle(kSerial, nullptr)); },
                      kSerial,
                      Track::MAG_EARTH_ANGLE,
                      {{0, -1.5}, {1, 2}}};
    {
        // Sensor (1, 2, 3) is taken as (-x, -z, y) = (-1, -3, 2); the device quaternion (w, x, y, z)
        // rotates by (w, x, -z, y): the identity leaves it, a quarter turn about z becomes a quarter
        // turn backwards about y: (x, y, z) -> (-z, y, x). The second quaternion lies at 5 and is the
        // nearest earlier one for sample 6.
        const double c45 = std::sqrt(0.5);
        // Each vector is w, x, y, z. The half angle of a quarter turn is 45 degrees, whose sine
        // and cosine are both sqrt(0.5). It turns (-1, -3, 2) into (-2, -3, -1), which gives the x
        // and z expected at sample 6 in the two rows below.
        Input q{kSerial, Track::DSP_QUAT_MADGWICK, {}, {{0, {1, 0, 0, 0}}, {5, {c45, 0, 0, c45}}}};
        QTest::newRow("acceleration into the earth frame")
            << WorkedCase{{scalar(Track::MPU9250_ACC_X_RAW, {{0, 1}, {6, 1}}),
                           scalar(Track::MPU9250_ACC_Y_RAW, {{0, 2}, {6, 2}}),
                           scalar(Track::MPU9250_ACC_Z_RAW, {{0, 3}, {6, 3}}), q},
                          [](Processor &p) { QVERIFY(p.calcAccEarthReference(kSerial)); },
                          kSerial,
                          Track::ACC_Z_EARTH_REF,
                          {{0, 2}, {6, -1}}};
        // The same inputs and the same call again, because a row compares just one of the tracks
        // that the call writes.
        QTest::newRow("acceleration into the earth frame, x")
            << WorkedCase{{scalar(Track::MPU9250_ACC_X_RAW, {{0, 1}, {6, 1}}),
                           scalar(Track::MPU9250_ACC_Y_RAW, {{0, 2}, {6, 2}}),
                           scalar(Track::MPU9250_ACC_Z_RAW, {{0, 3}, {6, 3}}), q},
                          [](Processor &p) { QVERIFY(p.calcAccEarthReference(kSerial)); },
                          kSerial,
                          Track::ACC_X_EARTH_REF,
                          {{0, -1}, {6, -2}}};
    }
}

// Each row gets its own measurement and processor. The measurement is declared first and so
// destroyed last, which keeps the raw pointer handed to the processor valid for the processor's
// whole life.
void TestTrackRoutines::workedCases()
{
    QFETCH(WorkedCase, c);
    session::MeasurementPtr m = session::makeMeasurement();
    for (const Input &in : qAsConst(c.inputs)) {
        if (in.vectors.isEmpty())
            session::addScalarTrack(m.get(), in.serial, in.trackId, in.scalars);
        else
            session::addVectorTrack(m.get(), in.serial, in.trackId, in.vectors);
    }
    Processor processor;
    processor.addMeasurement(m.get());
    for (int round = 0; round < 2; ++round) {
        c.run(processor);
        // A QVERIFY inside the row's function leaves only that function. Without this check the
        // comparison would go on with an output that was never finished.
        if (QTest::currentTestFailed())
            return;
        // Looked up anew in each round, so that no pointer from before a repeated run is used
        // after it.
        Track *out = m->getTrack(c.outSerial, quint16(c.outTrack));
        QVERIFY(out);
        QCOMPARE(out->getSampleKind(), int(SampleScalar));
        Samples actual;
        for (const auto &s : session::scalarsOf(out))
            if (s.first >= c.compareFrom)
                actual.append(s);
        // Returns on a mismatch, so the loop below can index both lists with the same i.
        QCOMPARE(actual.size(), c.expected.size());
        for (int i = 0; i < actual.size(); ++i) {
            // Sample numbers must match exactly, values to within 1e-6. The first difference ends
            // the test, so a long case reports one line and not thousands.
            if (actual[i].first != c.expected[i].first ||
                std::abs(actual[i].second - c.expected[i].second) > 1e-6)
                QFAIL(qPrintable(QStringLiteral("round %1, sample %2: (%3, %4), expected (%5, %6)")
                                     .arg(round)
                                     .arg(i)
                                     .arg(actual[i].first)
                                     .arg(actual[i].second)
                                     .arg(c.expected[i].first)
                                     .arg(c.expected[i].second)));
        }
    }
}

void TestTrackRoutines::averageAndUnion()
{
    session::MeasurementPtr m = session::makeMeasurement();
    Track *a = session::addScalarTrack(m.get(), kSerial, kIn, {{1, 1}, {2, 2}, {3, 3}, {5, 4}});
    Track *b = session::addScalarTrack(m.get(), kSerial, Track::MPU9250_ACC_Y_RAW, {{3, 0}, {5, 0}, {9, 0}});
    Processor p;
    p.addMeasurement(m.get());
    // A start value that no count can have, so the 4 checked below must have been written by the
    // call.
    int count = -7;
    QCOMPARE(p.calcAverage(a, 0, 10, &count), 2.5);
    QCOMPARE(count, 4);
    // No sample lies in 6 to 100, and the result is 0.0. A caller that has to tell this from a
    // true mean of 0 cannot do it by the return value.
    QCOMPARE(p.calcAverage(a, 6, 100, &count), 0.0);
    QCOMPARE(count, 4); // untouched without samples
    QCOMPARE(p.calcAverage(nullptr, 0, 10, &count), 0.0);
    // Samples 3 and 5 are in both tracks and appear once, in rising order. The next check shows
    // that both limits belong to the range.
    QCOMPARE(p.unionOfSampleNumbers({a, b}, 0, 0xFFFFFFFFu), (QList<quint32>{1, 2, 3, 5, 9}));
    QCOMPARE(p.unionOfSampleNumbers({a, b}, 3, 5), (QList<quint32>{3, 5}));
}

void TestTrackRoutines::missingInputs()
{
    session::MeasurementPtr m = session::makeMeasurement();
    session::addScalarTrack(m.get(), kSerial, Track::MPU9250_ACC_X_RAW, {{0, 1}});
    Processor p;
    p.addMeasurement(m.get());
    // Only the x axis is stored, so each routine called here lacks at least one input and has to
    // report false.
    QVERIFY(!p.calcVecMagAccelerometer(kSerial, nullptr));
    QVERIFY(!p.runningAverage(kSerial, Track::MPU9250_ACC_Z_RAW, kOut, 1, 4, 1, 1));
    QVERIFY(!p.calcAccEarthReference(kSerial));
    // Starts as true, so a false afterwards can only come from the call.
    bool ok = true;
    const auto inputs =
        p.getInputTracks(kSerial, {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW}, "test", &ok);
    QVERIFY(!ok);
    // The tracks that were found are returned even though the call reports failure; a caller has
    // to look at the flag and not at whether the map is empty.
    QCOMPARE(inputs.keys(), (QList<int>{Track::MPU9250_ACC_X_RAW}));
    // The outputs the earth reference replaced before it found an input missing stay, empty.
    Track *out = m->getTrack(kSerial, Track::ACC_X_EARTH_REF);
    QVERIFY(out);
    QCOMPARE(out->getNumberOfSamples(), 0u);
}

void TestTrackRoutines::vectorMagnitudeReportsProgress()
{
    session::MeasurementPtr m = session::makeMeasurement();
    for (int id : {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW})
        session::addScalarTrack(m.get(), kSerial, id, generated(1000, [](quint32) { return 1.0; }));
    Processor p;
    p.addMeasurement(m.get());
    Kit kit(0x42);
    // Built by the processor's own key function from the serial, the output track and 0, so the
    // test does not depend on how the label is spelled.
    const QString label = Processor::progressKey(kSerial, Track::DSP_VEC_MAG_ACC, 0);
    p.registerProgress(&kit, label);
    QVERIFY(p.calcVecMagAccelerometer(kSerial, &kit));
    // One entry, the registered one, standing at 100 once the run is over.
    QCOMPARE(p.progressOf(&kit), (QList<ProgressEntry>{{label, 100}}));
}

void TestTrackRoutines::downSampleIntoVectorColumns()
{
    // Two calls fill two columns of one vector track; the second does not empty the first's column.
    session::MeasurementPtr m = session::makeMeasurement();
    session::addScalarTrack(m.get(), kSerial, kIn, {{1, 1}, {2, 2}, {11, 3}, {12, 4}});
    Processor p;
    p.addMeasurement(m.get());
    // Prepares the output track once, before both calls. Doing it again between them would lose
    // the first column.
    p.replaceTrack(kSerial, Track::DW1000_DECA_STATS);
    // Column 0 gets the sums 1 + 2 = 3 and 3 + 4 = 7. The next call writes the means 1.5 and 3.5
    // to column 2.
    p.downSample(nullptr, kSerial, {10, 20}, Track::DW1000_DECA_STATS, kIn, 0, 0, 0, 0, 0, false);
    p.downSample(nullptr, kSerial, {10, 20}, Track::DW1000_DECA_STATS, kIn, 1, 0, 2, 0, 0, true);
    Track *out = m->getTrack(kSerial, Track::DW1000_DECA_STATS);
    const auto pairs = out->getVectorSamplePairs(0, 100);
    QCOMPARE(pairs.first, (QList<quint32>{10, 20}));
    // Only the first three columns are compared. Column 1 was written by neither call and reads 0.
    QCOMPARE(pairs.second.at(0).mid(0, 3), (QList<double>{3, 0, 1.5}));
    QCOMPARE(pairs.second.at(1).mid(0, 3), (QList<double>{7, 0, 3.5}));
}

// A walk holds the session's data folder on the tracks and lists it pins, for tracks added to a pinned
// list too; a track with a folder of its own keeps it; afterwards the others follow the session again.
void TestTrackRoutines::dataRootPinnedForTheWalk()
{
    session::MeasurementPtr m = session::makeMeasurement();
    Track *follows =
        session::addScalarTrack(m.get(), kSerial, kIn, generated(10, [](quint32 n) { return n; }));
    Track *own = session::addScalarTrack(m.get(), kSerial, kOut, generated(10, [](quint32 n) { return n; }));
    const QString ownRoot = QDir::tempPath() + QStringLiteral("/elsewhere/");
    own->setDataRoot(ownRoot);
    // The list of another serial, so neither of the two tracks above belongs to it and its pinning
    // is tested separately from theirs.
    TrackList *list = m->getTrackList(kOtherSerial);
    const QString session = follows->dataRoot();
    QVERIFY(!session.isEmpty());
    // A track without a folder of its own reports the session's through dataRoot() while its
    // explicit one stays empty. That difference is what shows below whether a pin is in force.
    QVERIFY(follows->explicitDataRoot().isEmpty());
    {
        // The pin lasts until the end of this block, where its destructor releases it. A null
        // entry among the tracks is accepted.
        TrackWindows::DataRootPin pin{follows, own, nullptr};
        pin.addList(list);
        // Added after the list was pinned, so it can only get the folder from the list.
        Track *added = list->AddTrack(KorvanFactory::createTrack(kIn), false);
        QCOMPARE(follows->explicitDataRoot(), session);
        QCOMPARE(own->explicitDataRoot(), ownRoot);
        QCOMPARE(list->explicitDataRoot(), session);
        QCOMPARE(added->explicitDataRoot(), session);
        // The walk reads through the pinned folder.
        const TrackWindows::ScalarWindow w = TrackWindows::readScalars(follows, 0, 9);
        // Both ends of the range count, so 0 to 9 gives ten values.
        QCOMPARE(w.values.size(), size_t(10));
        QCOMPARE(w.values.back(), 9.0);
    }
    QVERIFY(follows->explicitDataRoot().isEmpty());
    QCOMPARE(own->explicitDataRoot(), ownRoot);
    QVERIFY(list->explicitDataRoot().isEmpty());
    // The track added under the pin is fetched from the list again, as its pointer went out of
    // scope with the block.
    QVERIFY(list->getTrack(kIn, false)->explicitDataRoot().isEmpty());
    QCOMPARE(follows->dataRoot(), session);
}

KORVAN_TEST_MAIN(TestTrackRoutines)
#include "tst_trackroutines.moc"
