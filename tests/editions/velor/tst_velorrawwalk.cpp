// The kit pipeline's walk over stored raw acceleration: window by window over the stored chunks, with
// the other axes read for each window's range, it must give bit for bit what the stages give in one
// pass over the whole recording held in memory: the magnitude where all three axes have a sample,
// the counts of each axis and of the magnitude, and the steps. Also when axes miss samples, across
// a chunk boundary or at the end.

#include "activitycounter.h"
#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "samplecompare.h"
#include "stepdetector.h"
#include "testenvironment.h"
#include "track.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitfixture.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include <QtTest>

#include <cmath>
#include <map>
#include <memory>
#include <set>

using namespace velorfixture;

namespace {

// More than one stored chunk (99968 samples) of 64 Hz samples.
constexpr quint32 kSamples = 100600;

struct Axis
{
    std::vector<quint32> numbers;
    std::vector<double> values;
};

double lcgUniform(quint64 &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / 9007199254740992.0;
}

// Walking-like swing plus noise; the sample numbers in `missing` are left out.
Axis makeAxis(int axis, const std::set<quint32> &missing)
{
    Axis a;
    quint64 state = 5 + quint64(axis);
    for (quint32 n = 0; n < kSamples; ++n) {
        const double noise = lcgUniform(state) - 0.5;
        if (missing.count(n))
            continue;
        a.numbers.push_back(n);
        a.values.push_back((axis == 2 ? 1.0 : 0.0) + 0.5 * std::sin(2 * kPi * 1.9 * n / 64.0) + 0.1 * noise);
    }
    return a;
}

std::vector<qint64> widened(const std::vector<quint32> &numbers)
{
    return std::vector<qint64>(numbers.begin(), numbers.end());
}

std::vector<VelorSample> countsInOnePass(const Axis &a)
{
    const std::vector<qint64> numbers = widened(a.numbers);
    ActivityCounter counter;
    std::vector<VelorSample> out;
    counter.process(numbers.data(), a.values.data(), numbers.size(), out);
    return out;
}

// The magnitude at the sample numbers all three axes hold.
Axis magnitudeOf(const Axis &x, const Axis &y, const Axis &z)
{
    Axis out;
    std::map<quint32, double> ys, zs;
    for (size_t i = 0; i < y.numbers.size(); ++i)
        ys[y.numbers[i]] = y.values[i];
    for (size_t i = 0; i < z.numbers.size(); ++i)
        zs[z.numbers[i]] = z.values[i];
    for (size_t i = 0; i < x.numbers.size(); ++i) {
        const auto yi = ys.find(x.numbers[i]), zi = zs.find(x.numbers[i]);
        if (yi == ys.end() || zi == zs.end())
            continue;
        out.numbers.push_back(x.numbers[i]);
        out.values.push_back(
            std::sqrt(x.values[i] * x.values[i] + yi->second * yi->second + zi->second * zi->second));
    }
    return out;
}

std::vector<VelorSample> asSamples(const Axis &a)
{
    std::vector<VelorSample> out;
    for (size_t i = 0; i < a.numbers.size(); ++i)
        out.push_back({qint64(a.numbers[i]), a.values[i]});
    return out;
}

std::set<quint32> range(quint32 from, quint32 to)
{
    std::set<quint32> numbers;
    for (quint32 n = from; n <= to; ++n)
        numbers.insert(n);
    return numbers;
}

} // namespace

class TestVelorRawWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), false);
    }

    void walkMatchesOnePass_data()
    {
        QTest::addColumn<QList<quint32>>("missingY");
        QTest::addColumn<QList<quint32>>("missingZ");
        QTest::newRow("all axes share every sample") << QList<quint32>{} << QList<quint32>{};
        // 99968 samples fill a stored chunk: y's gap spans the boundary of x's two chunks.
        QTest::newRow("y misses samples across a chunk boundary, z one sample and its end")
            << QList<quint32>{99900, 100100} << QList<quint32>{100301, 100301, kSamples - 50, kSamples - 1};
    }

    void walkMatchesOnePass()
    {
        QFETCH(QList<quint32>, missingY);
        QFETCH(QList<quint32>, missingZ);
        std::set<quint32> gapY, gapZ;
        for (int i = 0; i + 1 < missingY.size(); i += 2)
            for (quint32 n : range(missingY[i], missingY[i + 1]))
                gapY.insert(n);
        for (int i = 0; i + 1 < missingZ.size(); i += 2)
            for (quint32 n : range(missingZ[i], missingZ[i + 1]))
                gapZ.insert(n);
        const Axis x = makeAxis(0, {}), y = makeAxis(1, gapY), z = makeAxis(2, gapZ);

        constexpr quint64 kHip = 0xc1, kBackpack = 0xc2;
        std::unique_ptr<Measurement> m(makeMeasurement(0x3b01, kSamples / 64 + 1));
        VelorKit *kit = addKit(m.get(), 0x61, QStringLiteral("Walk"), kHip, kBackpack);
        QVERIFY(kit);
        for (quint64 serial : {kHip, kBackpack}) {
            addScalars(m.get(), serial, Track::MPU9250_ACC_X_RAW, x.numbers, x.values);
            addScalars(m.get(), serial, Track::MPU9250_ACC_Y_RAW, y.numbers, y.values);
            addScalars(m.get(), serial, Track::MPU9250_ACC_Z_RAW, z.numbers, z.values);
        }
        VelorProcessor processor;
        processor.addMeasurement(m.get());
        processor.calcBackpackCounts(kit, false);
        processor.calcHipCountsAndSteps(kit, false);

        const Axis magnitude = magnitudeOf(x, y, z);
        const std::vector<VelorSample> magnitudeCounts = countsInOnePass(magnitude);
        std::vector<VelorSample> steps;
        {
            const std::vector<qint64> numbers = widened(magnitude.numbers);
            StepDetector detector;
            detector.process(numbers.data(), magnitude.values.data(), numbers.size(), steps);
            detector.finish(steps);
        }
        compareSamples(storedSamples(m.get(), kHip, Track::DSP_VEC_MAG_ACC), asSamples(magnitude),
                       "hip magnitude");
        compareSamples(storedSamples(m.get(), kBackpack, Track::DSP_VEC_MAG_ACC), asSamples(magnitude),
                       "backpack magnitude");
        compareSamples(storedSamples(m.get(), kBackpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG),
                       magnitudeCounts, "backpack counts");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_COUNTS_X), countsInOnePass(x),
                       "counts x");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_COUNTS_Y), countsInOnePass(y),
                       "counts y");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_COUNTS_Z), countsInOnePass(z),
                       "counts z");
        compareSamples(storedSamples(m.get(), kHip, VelorTracks::DSP_VELOR_STEPS), steps, "steps");
    }
};

KORVAN_TEST_MAIN(TestVelorRawWalk)
#include "tst_velorrawwalk.moc"
