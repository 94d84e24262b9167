#include "testenvironment.h"
#include "walking.h"

#include <QTest>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

struct Climb
{
    std::vector<VelorSample> differences, climbed, descended;
};

// Altitude and step rate given per sample number, fed in windows of 'window' sample numbers.
Climb climb(const std::vector<VelorSample> &altitude, const std::vector<VelorSample> &steps, qint64 window)
{
    HeightWalked walked;
    Climb c;
    const qint64 last = altitude.back().sampleNumber;
    for (qint64 from = 0; from <= last; from += window) {
        const qint64 to = from + window - 1;
        for (const VelorSample &s : steps) {
            if (s.sampleNumber >= from && s.sampleNumber <= to)
                walked.stepRate.append(&s.sampleNumber, &s.value, 1);
        }
        for (const VelorSample &a : altitude) {
            if (a.sampleNumber >= from && a.sampleNumber <= to)
                walked.process(&a.sampleNumber, &a.value, 1, c.differences, c.climbed, c.descended);
        }
    }
    return c;
}

double sum(const std::vector<VelorSample> &v)
{
    double s = 0.0;
    for (const VelorSample &x : v)
        s += x.value;
    return s;
}

} // namespace

class TestVelorWalking : public QObject
{
    Q_OBJECT

private slots:
    void altitude_data()
    {
        QTest::addColumn<double>("mbar");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("reference pressure") << 1015.7 << 0.0 << 0.0;
        QTest::newRow("900 mbar") << 900.0 << 1067.0 << 1069.0;
        QTest::newRow("above reference: 0, not negative") << 1030.0 << 0.0 << 0.0;
        QTest::newRow("no pressure") << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative pressure") << -5.0 << 0.0 << 0.0;
    }
    void altitude()
    {
        QFETCH(double, mbar);
        QFETCH(double, low);
        QFETCH(double, high);
        const double h = altitudeFromPressure(mbar);
        QVERIFY2(h >= low && h <= high, qPrintable(QString::number(h)));
    }

    // Pressure steps: a known climb of 12 m while walking, then a descent of 5 m
    // standing, then 3 m down while walking; a sample 256 after the previous one
    // gives no difference.
    void climbAndDescent()
    {
        std::vector<VelorSample> altitude, steps;
        qint64 s = 64;
        auto add = [&](double alt, double stepRate) {
            altitude.push_back({s, alt});
            steps.push_back({s - 10, stepRate}); // the step grid lies 10 before the pressure samples
            s += 128;
        };
        for (int i = 0; i < 5; ++i)
            add(100.0, 4.0);
        for (int i = 1; i <= 6; ++i)
            add(100.0 + 2.0 * i, 4.0); // +12 walking
        for (int i = 1; i <= 5; ++i)
            add(112.0 - i, 0.0); // -5 standing
        s += 128;                // a gap: the next sample is 256 after the previous
        add(150.0, 4.0);
        for (int i = 1; i <= 3; ++i)
            add(150.0 - i, 4.0); // -3 walking

        for (qint64 window : {qint64(100000), qint64(300), qint64(128)}) {
            const Climb c = climb(altitude, steps, window);
            QCOMPARE(c.differences.size(), altitude.size() - 2); // the first and the one after the gap
            QCOMPARE(sum(c.climbed), 12.0);
            QCOMPARE(sum(c.descended), -3.0);
            QCOMPARE(c.climbed.size(), std::size_t(6));
            QCOMPARE(sum(c.differences), 12.0 - 5.0 - 3.0);
        }
    }

    void speed_data()
    {
        QTest::addColumn<double>("stepsPer2s");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("epochClass");
        QTest::addColumn<double>("expected");
        QTest::newRow("1 step/s, 170 cm") << 2.0 << 170 << 2 << 0.705 * 0.925;
        QTest::newRow("2 steps/s, 184 cm") << 4.0 << 184 << 2 << 1.886 * 0.975;
        QTest::newRow("2 steps/s, 185 cm, march") << 4.0 << 185 << 3 << 1.886 * 0.97;
        QTest::newRow("2 steps/s, 164 cm") << 4.0 << 164 << 0 << 1.886 * 0.875;
        QTest::newRow("1.42 steps/s, 175 cm") << 2.84 << 175 << 2 << (1.675 * 1.42 - 1.464) * 0.95;
        QTest::newRow("1.4 steps/s, 165 cm") << 2.8 << 165 << 2 << 0.705 * 1.4 * 0.9;
        QTest::newRow("no steps") << 0.0 << 180 << 3 << 0.0;
    }
    void speed()
    {
        QFETCH(double, stepsPer2s);
        QFETCH(int, height);
        QFETCH(int, epochClass);
        QFETCH(double, expected);
        SpeedEstimator estimator(height);
        const qint64 s = 1280;
        const double c = epochClass;
        estimator.epochClasses.append(&s, &c, 1);
        std::vector<SpeedEstimator::Sample> out;
        estimator.process(&s, &stepsPer2s, 1, out);
        QVERIFY(std::fabs(out[0].speed - expected) < 1e-12);
        QVERIFY(std::fabs(out[0].perEpoch - 2 * expected) < 1e-12);
        QVERIFY(std::fabs(out[0].perStep - (stepsPer2s > 0 ? expected / (stepsPer2s / 2) : 0.0)) < 1e-12);
    }

    // Distance over a stretch: the class counts only at its own sample number,
    // epochs without steps repeat the total, and the total never falls.
    void distance()
    {
        SpeedEstimator estimator(185);
        const qint64 classAt = 384;
        const double march = 3;
        estimator.epochClasses.append(&classAt, &march, 1);
        const qint64 sn[] = {128, 256, 384, 512, 640};
        const double rates[] = {4.0, 0.0, 4.0, 4.0, 0.0};
        std::vector<SpeedEstimator::Sample> out;
        estimator.process(sn, rates, 2, out);
        estimator.process(sn + 2, rates + 2, 3, out);
        const double walk = 2 * 1.886;
        const double expected[] = {walk, walk, walk + walk * 0.97, 2 * walk + walk * 0.97,
                                   2 * walk + walk * 0.97};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(std::fabs(out[i].accumulated - expected[i]) < 1e-12, qPrintable(QString::number(i)));
    }

    // A walk of steady 2 steps per second: each step-rate sample is one 2-s epoch, so each adds the
    // walking speed times 2 s, wherever it stands (the rate has one sample per epoch; a pause has
    // none).
    void distanceCoversTheRecordedTime_data()
    {
        QTest::addColumn<QVector<qint64>>("numbers");
        QTest::addColumn<double>("seconds");
        QVector<qint64> grid, paused, closer;
        for (qint64 s = 128; s <= 60 * 64; s += 128)
            grid << s;
        for (qint64 s = 128; s <= 20 * 64; s += 128)
            paused << s << s + 100 * 64; // two 20-s stretches 100 s apart
        std::sort(paused.begin(), paused.end());
        for (qint64 s = 0; s < 30 * 64; s += 64)
            closer << s;
        QTest::newRow("one sample per epoch, 60 s") << grid << 60.0;
        QTest::newRow("two stretches with a pause") << paused << 40.0;
        QTest::newRow("30 samples half an epoch apart") << closer << 60.0;
    }
    void distanceCoversTheRecordedTime()
    {
        QFETCH(QVector<qint64>, numbers);
        QFETCH(double, seconds);
        const double speed = (1.675 * 2.0 - 1.464) * 0.925; // 170 cm
        SpeedEstimator estimator(170);
        const std::vector<double> rates(std::size_t(numbers.size()), 4.0);
        std::vector<SpeedEstimator::Sample> out;
        // Fed in two windows, as the stage's chunks come.
        const int half = numbers.size() / 2;
        estimator.process(numbers.constData(), rates.data(), std::size_t(half), out);
        estimator.process(numbers.constData() + half, rates.data() + half, std::size_t(numbers.size() - half),
                          out);
        QCOMPARE(int(out.size()), numbers.size());
        double sum = 0;
        for (const auto &sample : out)
            sum += sample.perEpoch;
        QVERIFY2(std::fabs(out.back().accumulated - speed * seconds) < 1e-6,
                 qPrintable(QString::number(out.back().accumulated)));
        QVERIFY(std::fabs(sum - out.back().accumulated) < 1e-6);
    }
};

KORVAN_TEST_MAIN(TestVelorWalking)
#include "tst_velorwalking.moc"
