// The kit pipeline's later stages read their per-epoch inputs window by window over the stored
// chunks and write their outputs as they go. Over a recording longer than one stored chunk (99968
// epochs, about 2.3 days) whose inputs have their chunk boundaries at different sample numbers, the
// speed and the 2-s and minute classes with their energies must equal, bit for bit, one pass of the
// same stage objects over the whole tracks held in memory.

#include "activityclasses.h"
#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "samplecompare.h"
#include "testenvironment.h"
#include "track.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitfixture.h"
#include "velorperson.h"
#include "velorprocessor.h"
#include "velortracks.h"
#include "walking.h"

#include <QtTest>

#include <memory>

using namespace velorfixture;

namespace {

// Epochs of the recording: more than one stored chunk of an epoch track.
constexpr qint64 kEpochs = 100600;
// A stretch without heart rate across the counts' chunk boundary (epoch 99968), so that track's
// own boundary falls elsewhere.
constexpr qint64 kHrGapFrom = 99800, kHrGapTo = 100150;

struct Series
{
    std::vector<quint32> numbers;
    std::vector<double> values;
};

quint64 nextState(quint64 &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

// One value per epoch from `pick`, leaving out epochs [skipFrom, skipTo].
template <typename Pick> Series epochSeries(quint64 seed, Pick pick, qint64 skipFrom = -1, qint64 skipTo = -1)
{
    Series s;
    quint64 state = seed;
    for (qint64 e = 0; e < kEpochs; ++e) {
        const quint64 r = nextState(state);
        if (e >= skipFrom && e <= skipTo)
            continue;
        s.numbers.push_back(quint32(e * VelorEpochs::kEpoch));
        s.values.push_back(pick(r));
    }
    return s;
}

void append(MarkLookup &lookup, const Series &s)
{
    const std::vector<qint64> numbers(s.numbers.begin(), s.numbers.end());
    lookup.append(numbers.data(), s.values.data(), numbers.size());
}

} // namespace

class TestVelorEpochWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
    }

    void speedAndClassesMatchOnePass()
    {
        constexpr quint64 kHip = 0xd1;
        const qint64 seconds = kEpochs * 2 + 60;
        std::unique_ptr<Measurement> m(makeMeasurement(0x3c01, seconds));
        VelorKit *kit = addKit(m.get(), 0x62, QStringLiteral("Epochs"), kHip, 0);
        QVERIFY(kit);

        const Series counts = epochSeries(11, [](quint64 r) { return r % 3 ? double(r % 4000) : 0.0; });
        const Series relativeHr = epochSeries(
            12, [](quint64 r) { return double(r % 90); }, kHrGapFrom, kHrGapTo);
        const Series backpack = epochSeries(13, [](quint64 r) { return double(r % 2500); });
        const Series stepRate = epochSeries(14, [](quint64 r) { return r % 2 ? double(r % 7) : 0.0; });
        const int earlierClasses[] = {0, 2, 3, 3, 6};
        const Series earlier = epochSeries(15, [&](quint64 r) { return double(earlierClasses[r % 5]); });
        addScalars(m.get(), kHip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT, counts.numbers, counts.values);
        addScalars(m.get(), kHip, VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR, relativeHr.numbers,
                   relativeHr.values);
        addScalars(m.get(), kHip, VelorTracks::DSP_VELOR_COUNTS_BACKPACK, backpack.numbers, backpack.values);
        addScalars(m.get(), kHip, VelorTracks::DSP_VELOR_STEPS_AVG, stepRate.numbers, stepRate.values);
        addScalars(m.get(), kHip, VelorTracks::DSP_VELOR_CLASS_2s, earlier.numbers, earlier.values);

        VelorProcessor processor;
        processor.addMeasurement(m.get());
        processor.calcSpeed(kit);
        processor.calcClassesAndEnergy(kit);

        // Speed from the earlier run's classes, in one pass.
        const VelorPerson person = VelorPerson::fromKit(*kit);
        SpeedEstimator estimator(person.heightCm);
        append(estimator.epochClasses, earlier);
        const std::vector<qint64> rateNumbers(stepRate.numbers.begin(), stepRate.numbers.end());
        std::vector<SpeedEstimator::Sample> speed;
        estimator.process(rateNumbers.data(), stepRate.values.data(), rateNumbers.size(), speed);
        std::vector<VelorSample> speeds, perStep, perEpoch, accumulated;
        for (const auto &s : speed) {
            speeds.push_back({s.sampleNumber, s.speed});
            perStep.push_back({s.sampleNumber, s.perStep});
            perEpoch.push_back({s.sampleNumber, s.perEpoch});
            accumulated.push_back({s.sampleNumber, s.accumulated});
        }

        // Classes and energies in one pass.
        EpochClassifier classifier;
        append(classifier.counts, counts);
        append(classifier.relativeHr, relativeHr);
        append(classifier.backpackCounts, backpack);
        append(classifier.stepRate, stepRate);
        std::vector<VelorSample> epochs;
        classifier.classifyUpTo(qint64(counts.numbers.back()), epochs);
        // The minutes take the resting energy as the kit stores it (six digits).
        const double ree =
            restingEnergyExpenditure(person.male, person.weightKg, person.ageYears, person.heightCm);
        QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_REE).toString(), QString::number(ree, 'g', 6));
        MinuteClassifier minutes(QString::number(ree, 'g', 6).toDouble());
        MarkLookup countAt, hrAt;
        append(countAt, counts);
        append(hrAt, relativeHr);
        std::vector<MinuteActivity> out;
        for (const VelorSample &e : epochs)
            minutes.addEpoch(e.sampleNumber, int(e.value), countAt.at(e.sampleNumber),
                             hrAt.at(e.sampleNumber), out);
        minutes.finish(out);
        std::vector<VelorSample> minuteClasses, activityEnergy, totalEnergy;
        for (const MinuteActivity &minute : out) {
            minuteClasses.push_back({minute.sampleNumber, double(minute.activityClass)});
            activityEnergy.push_back({minute.sampleNumber, minute.activityEnergy});
            totalEnergy.push_back({minute.sampleNumber, minute.totalEnergy});
        }

        // The walk crossed a chunk boundary of every epoch input.
        QVERIFY(speeds.size() > size_t(99968) && epochs.size() > size_t(99968));
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_SPEED), speeds, "speed");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_DISTANCE_PER_STEP), perStep,
                       "distance per step");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_DISTANCE_PER_2S), perEpoch,
                       "distance per 2 s");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_DISTANCE_ACCUMULATED), accumulated,
                       "distance");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_CLASS_2s), epochs, "2-s classes");
        // About 3350 minutes: the minute tracks fit one chunk, but their epochs came from two.
        const auto compareMinutes = [&](int trackId, const std::vector<VelorSample> &expected) {
            const std::vector<VelorSample> got = storedSamples(m.get(), kHip, trackId);
            QVERIFY(expected.size() > 3000);
            QCOMPARE(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                QCOMPARE(got[i].sampleNumber, expected[i].sampleNumber);
                QCOMPARE(got[i].value, expected[i].value);
            }
        };
        compareMinutes(VelorTracks::DSP_VELOR_CLASS_60s, minuteClasses);
        compareMinutes(VelorTracks::DSP_VELOR_PAEE_AC_DEP, activityEnergy);
        compareMinutes(VelorTracks::DSP_VELOR_TOTAL_EE, totalEnergy);
    }
};

KORVAN_TEST_MAIN(TestVelorEpochWalk)
#include "tst_velorepochwalk.moc"
