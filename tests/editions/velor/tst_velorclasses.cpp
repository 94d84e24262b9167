/*
 * Tests the two steps that turn recorded tracks into activity classes: epochs first, then minutes
 * made of up to 30 epochs. EpochClassifier takes windows of counts and step rate through its
 * lookups and gives one class for every mark, 128 samples apart; each window must be fed before
 * classifyUpTo() is called for its end. MinuteClassifier takes the classified epochs in order,
 * with counts and heart rate, and finish() must follow the last one to close a minute that is not
 * full. The expected energies and classes are worked out by hand from the inputs. The helpers
 * build the tracks and epoch lists.
 */
#include "activityclasses.h"
#include "testenvironment.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Feeds one track window [from, to] of a track given as a function of the mark.
void feedWindow(MarkLookup &lookup, const std::vector<VelorSample> &track, qint64 from, qint64 to)
{
    // Both ends belong to the window, so consecutive windows must not share a border. Samples are
    // appended in the order of the track, which therefore has to be sorted.
    for (const VelorSample &s : track) {
        if (s.sampleNumber >= from && s.sampleNumber <= to)
            lookup.append(&s.sampleNumber, &s.value, 1);
    }
}

// The input of one epoch for the minute classifier. A heart rate of 0 means there is none, and the
// minute then gets no activity energy.
struct Epoch
{
    int epochClass;
    double counts;
    double hr;
};

// Runs a list of epochs through a new classifier. The first epoch is at sample 128 and the nth at
// n * 128, so the first full minute ends at 30 * 128 = 3840.
std::vector<MinuteActivity> minutes(const std::vector<Epoch> &epochs, double ree = 0.0,
                                    const SampleIntervals &sports = {})
{
    MinuteClassifier classifier(ree, sports);
    std::vector<MinuteActivity> out;
    qint64 at = 128;
    for (const Epoch &e : epochs) {
        classifier.addEpoch(at, e.epochClass, e.counts, e.hr, out);
        at += 128;
    }
    classifier.finish(out);
    return out;
}

std::vector<Epoch> repeat(int n, Epoch e)
{
    return std::vector<Epoch>(n, e);
}

// Takes the left list by value, so it can be extended and returned, and longer sequences can be
// chained from repeat() calls.
std::vector<Epoch> operator+(std::vector<Epoch> a, const std::vector<Epoch> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class TestVelorClasses : public QObject
{
    Q_OBJECT

private slots:
    void epochClass_data()
    {
        QTest::addColumn<double>("hr");
        QTest::addColumn<double>("counts");
        QTest::addColumn<double>("backpack");
        QTest::addColumn<double>("stepsPerSecond");
        QTest::addColumn<int>("expected");
        QTest::newRow("running") << 0.0 << 300.0 << 0.0 << 2.5 << 6;
        // Both running limits belong to running: 220 counts and 2.3 steps per second are just
        // enough.
        QTest::newRow("running at both limits") << 0.0 << 220.0 << 0.0 << 2.3 << 6;
        QTest::newRow("counts just short of running: walking") << 0.0 << 219.9 << 0.0 << 2.5 << 2;
        QTest::newRow("march with backpack") << 0.0 << 100.0 << 60.0 << 1.5 << 3;
        QTest::newRow("walking, light backpack") << 0.0 << 100.0 << 40.0 << 1.5 << 2;
        // Handling needs a heart rate between two limits: 60 gives class 4, while the next two
        // rows give 0 with 140 and with 50 and all else equal.
        QTest::newRow("material handling") << 60.0 << 150.0 << 0.0 << 0.5 << 4;
        QTest::newRow("heart rate too high for handling") << 140.0 << 150.0 << 0.0 << 0.5 << 0;
        QTest::newRow("heart rate at 50: inactive") << 50.0 << 150.0 << 0.0 << 0.5 << 0;
        QTest::newRow("no data") << 0.0 << 0.0 << 0.0 << 0.0 << 0;
    }
    void epochClass()
    {
        QFETCH(double, hr);
        QFETCH(double, counts);
        QFETCH(double, backpack);
        QFETCH(double, stepsPerSecond);
        QFETCH(int, expected);
        QCOMPARE(classOfEpoch(hr, counts, backpack, stepsPerSecond), expected);
    }

    // One grid of marks over the whole recording, the same whatever the data
    // windows (100000 is no multiple of 128); values are looked up by sample number.
    void epochGridAcrossWindows()
    {
        std::vector<VelorSample> counts, steps;
        // Every fourth mark has no counts sample of its own.
        for (qint64 s = 128; s <= 300000; s += 128) {
            // Marks 1, 5, 9 and so on get 300 counts, marks 2 and 3 of each four get 10, and every
            // fourth gets none.
            if ((s / 128) % 4 != 0)
                counts.push_back({s, (s / 128) % 4 == 1 ? 300.0 : 10.0});
            // 5 steps per 2-s epoch are 2.5 per second, enough for running, so the counts alone
            // decide the class here.
            steps.push_back({s, 5.0});
        }
        // A counts value between the marks: used by the mark 24 later.
        counts.push_back({1000, 300.0});
        // The sample at 1000 was added at the end but belongs between the marks 896 and 1024, and
        // feedWindow passes samples on in list order.
        std::sort(counts.begin(), counts.end(),
                  [](const VelorSample &a, const VelorSample &b) { return a.sampleNumber < b.sampleNumber; });

        std::vector<std::vector<VelorSample>> results;
        // With windows of 1000 the sample at 1000 arrives in the first window and mark 1024 is
        // classified in the second, so a value has to be kept across the border.
        for (qint64 window : {qint64(100000), qint64(1000)}) {
            EpochClassifier classifier;
            std::vector<VelorSample> out;
            // The step is one more than the window because both ends are included: 0 to 100000,
            // then 100001 to 200001. No sample is fed twice or left out.
            for (qint64 from = 0; from <= 300000; from += window + 1) {
                const qint64 to = std::min<qint64>(300000, from + window);
                feedWindow(classifier.counts, counts, from, to);
                feedWindow(classifier.stepRate, steps, from, to);
                classifier.classifyUpTo(to, out);
            }
            results.push_back(out);
        }
        // 300000 / 128 is 2343 in whole numbers, and the mark at 0 makes it 2344.
        QCOMPARE(results[0].size(), std::size_t(300000 / 128 + 1));
        for (std::size_t i = 0; i < results[0].size(); ++i) {
            QCOMPARE(results[0][i].sampleNumber, qint64(i) * 128);
            QCOMPARE(results[1][i].sampleNumber, results[0][i].sampleNumber);
            QCOMPARE(results[1][i].value, results[0][i].value);
        }
        QCOMPARE(results[0][0].value, 0.0); // nothing at or before 0
        QCOMPARE(results[0][3].value, 0.0); // 384: counts 10, too few for walking
        QCOMPARE(results[0][4].value, 0.0); // 512: the last counts lie 128 before
        QCOMPARE(results[0][5].value, 6.0); // 640: counts 300, 2.5 steps/s
        QCOMPARE(results[0][8].value, 6.0); // 1024: the value at 1000
        QCOMPARE(results[0][9].value, 6.0); // 1152: its own sample
        // Mark 1280 has its own sample of 10 counts, which replaces the 300 of the mark before.
        QCOMPARE(results[0][10].value, 0.0);
    }

    // The step-rate track counts steps per 2-s epoch; the class thresholds are steps per second.
    void epochClassesTakeStepsPerSecond_data()
    {
        QTest::addColumn<double>("stepsPerEpoch");
        QTest::addColumn<double>("counts");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 steps/s with high counts: walking") << 4.0 << 300.0 << int(ActivityClass::Walking);
        // 4.6 steps per epoch are exactly the limit of 2.3 per second. If the halving were lost,
        // the row above with 4.0 would come out as running too.
        QTest::newRow("2.3 steps/s: running") << 4.6 << 300.0 << int(ActivityClass::Running);
        QTest::newRow("0.95 steps/s: too few for walking") << 1.9 << 100.0 << int(ActivityClass::Inactivity);
        QTest::newRow("1 step/s: walking") << 2.0 << 100.0 << int(ActivityClass::Walking);
    }
    void epochClassesTakeStepsPerSecond()
    {
        QFETCH(double, stepsPerEpoch);
        QFETCH(double, counts);
        QFETCH(int, expected);
        EpochClassifier classifier;
        const qint64 mark = 128;
        classifier.counts.append(&mark, &counts, 1);
        classifier.stepRate.append(&mark, &stepsPerEpoch, 1);
        std::vector<VelorSample> out;
        classifier.classifyUpTo(mark, out);
        // Two results for one sample, because the grid begins with a mark at 0; the last one is
        // the mark under test.
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(out.back().sampleNumber, mark);
        QCOMPARE(int(out.back().value), expected);
    }

    void restingEnergy()
    {
        // The two calls differ only in the first argument. The tolerance fits expected values
        // given to four decimals.
        QVERIFY(std::fabs(restingEnergyExpenditure(true, 80, 30, 180) - 5.1765) < 1e-4);
        QVERIFY(std::fabs(restingEnergyExpenditure(false, 80, 30, 180) - 4.6942) < 1e-4);
    }

    void minuteClasses_data()
    {
        QTest::addColumn<int>("walking");
        QTest::addColumn<int>("expected");
        // One epoch decides: with 21 walking epochs the minute is walking, with 20, exactly two
        // thirds, it stays inactive.
        QTest::newRow("21 of 30 walking") << 21 << 2;
        QTest::newRow("20 of 30 walking") << 20 << 0;
    }
    void minuteClasses()
    {
        QFETCH(int, walking);
        QFETCH(int, expected);
        const auto m = minutes(repeat(walking, {2, 100, 0}) + repeat(30 - walking, {0, 0, 0}));
        QCOMPARE(m.size(), std::size_t(1));
        QCOMPARE(m[0].activityClass, expected);
        QCOMPARE(m[0].activityEnergy, 0.0); // no heart rate
    }

    void minutesOf45Epochs()
    {
        const auto m = minutes(repeat(45, {0, 0, 0}), 5.0);
        QCOMPARE(m.size(), std::size_t(2));
        // A minute carries the sample number of its last epoch, also when it is cut short: 45 *
        // 128 for the second.
        QCOMPARE(m[0].sampleNumber, qint64(30 * 128));
        QCOMPARE(m[1].sampleNumber, qint64(45 * 128));
        QCOMPARE(m[0].totalEnergy, 5.0);
        // The shorter last minute holds its share of a minute's energy: 15 of 30 epochs.
        QCOMPARE(m[1].totalEnergy, 2.5);
    }

    void energyClasses()
    {
        // HRrel 50, CPM 1000 in class 0: E = 0.484 * 50 + 1 - 4.7964 = 20.4036 -> moderate.
        auto m = minutes(repeat(30, {0, 1000.0 / 30, 50}), 4.0);
        QCOMPARE(m[0].activityClass, 5);
        QVERIFY(std::fabs(m[0].activityEnergy - 20.4036) < 1e-9);
        // The total is the activity energy plus the resting energy passed in: 20.4036 + 4.0.
        QVERIFY(std::fabs(m[0].totalEnergy - 24.4036) < 1e-9);
        // HRrel 10: E = 4.84 - 4.7964 < 2.6 -> stays inactive; HRrel 20: 4.8836 -> low.
        QCOMPARE(minutes(repeat(30, {0, 0, 10}))[0].activityClass, 0);
        QCOMPARE(minutes(repeat(30, {0, 0, 20}))[0].activityClass, 1);
        // HRrel 70, CPM 3000: 33.88 + 3 - 4.7964 = 32.08 -> intense.
        QCOMPARE(minutes(repeat(30, {0, 100, 70}))[0].activityClass, 8);
        // Walking at HRrel 50: 0.5859 * 50 - 5.1508.
        QVERIFY(std::fabs(minutes(repeat(30, {2, 100, 50}))[0].activityEnergy - 24.1442) < 1e-9);
    }

    void runningBlocksMixedHandling()
    {
        // 12 handling and 9 walking epochs make 21 of 30, with handling the larger part. After a
        // running minute the first two such minutes stay inactive, and the third counts as
        // handling.
        const auto mixed = repeat(12, {4, 100, 0}) + repeat(9, {2, 100, 0}) + repeat(9, {0, 0, 0});
        const auto m = minutes(repeat(30, {6, 300, 0}) + mixed + mixed + mixed);
        QCOMPARE(m.size(), std::size_t(4));
        QCOMPARE(m[0].activityClass, 6);
        QCOMPARE(m[1].activityClass, 0);
        QCOMPARE(m[2].activityClass, 0);
        QCOMPARE(m[3].activityClass, 4);
        // Without running before, the mixed minute is handling at once.
        QCOMPARE(minutes(mixed)[0].activityClass, 4);
    }

    void sportsLesson()
    {
        SampleIntervals sports;
        // The interval covers a single sample, and that is enough to make the whole minute class
        // 7. The second minute lies outside and stays walking.
        sports.add(30 * 128, 30 * 128); // the first minute's last epoch
        const auto m = minutes(repeat(60, {2, 100, 50}), 0.0, sports);
        QCOMPARE(m[0].activityClass, 7);
        // The sports class replaces the walking class, but the energy is still the walking value
        // for a heart rate of 50.
        QVERIFY(std::fabs(m[0].activityEnergy - 24.1442) < 1e-9);
        QCOMPARE(m[1].activityClass, 2);

        std::array<double, 9> classes, energy;
        MinuteClassifier::columns(m[0], classes, energy);
        // The minute is spread over nine columns, one for each class: a 1 and the energy in column
        // 7, zeros elsewhere.
        for (int k = 0; k < 9; ++k) {
            QCOMPARE(classes[k], k == 7 ? 1.0 : 0.0);
            QCOMPARE(energy[k], k == 7 ? m[0].activityEnergy : 0.0);
        }
    }
};

KORVAN_TEST_MAIN(TestVelorClasses)
#include "tst_velorclasses.moc"
