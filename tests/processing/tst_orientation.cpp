// The orientation filters and the orientation stage. The filters are checked against an independent
// numpy computation of the published filters in matrix form (data/orientation_fixture.py), against the
// closed form of a pure rotation and for convergence to a fixed tilt; the stage against stored tracks.

#include "orientationfilter.h"
#include "quaternionprocessor.h"
#include "sessionfixture.h"
#include "testenvironment.h"
#include "track.h"

#include <QtTest>

#include <cmath>

using session::Samples;

namespace {

constexpr quint64 kSerial = 0xc1;
constexpr quint64 kSecondSerial = 0xc2;

enum Form
{
    Madgwick,
    MadgwickImu,
    Mahony,
    MahonyImu
};

void update(OrientationFilter &f, Form form, const double *g, const double *a, const double *m)
{
    switch (form) {
    case Madgwick:
        f.madgwickUpdate(g[0], g[1], g[2], a[0], a[1], a[2], m[0], m[1], m[2]);
        break;
    case MadgwickImu:
        f.madgwickUpdateIMU(g[0], g[1], g[2], a[0], a[1], a[2]);
        break;
    case Mahony:
        f.mahonyUpdate(g[0], g[1], g[2], a[0], a[1], a[2], m[0], m[1], m[2]);
        break;
    case MahonyImu:
        f.mahonyUpdateIMU(g[0], g[1], g[2], a[0], a[1], a[2]);
        break;
    }
}

// The gravity direction the estimate predicts in the sensor frame.
void predictedGravity(const OrientationFilter &f, double *v)
{
    v[0] = 2.0 * (f.q1 * f.q3 - f.q0 * f.q2);
    v[1] = 2.0 * (f.q0 * f.q1 + f.q2 * f.q3);
    v[2] = f.q0 * f.q0 - f.q1 * f.q1 - f.q2 * f.q2 + f.q3 * f.q3;
}

Samples constant(quint32 first, quint32 count, double value)
{
    Samples s;
    for (quint32 n = first; n < first + count; ++n)
        s.append(qMakePair(n, value));
    return s;
}

QVector<QPair<quint32, QList<double>>> vectorsOf(Track *track)
{
    QVector<QPair<quint32, QList<double>>> out;
    if (!track)
        return out;
    const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
    for (int i = 0; i < pairs.first.size(); ++i)
        out.append(qMakePair(pairs.first.at(i), pairs.second.at(i)));
    return out;
}

// Raw accelerometer and gyroscope of a device (the stage requires both to exist).
void addInertialTracks(Measurement *m, quint64 serial, const Samples &accX, const Samples &accY,
                       const Samples &accZ, const Samples &gyro)
{
    session::addScalarTrack(m, serial, Track::MPU9250_ACC_X_RAW, accX);
    session::addScalarTrack(m, serial, Track::MPU9250_ACC_Y_RAW, accY);
    session::addScalarTrack(m, serial, Track::MPU9250_ACC_Z_RAW, accZ);
    for (int id : {Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW})
        session::addScalarTrack(m, serial, id, gyro);
}

} // namespace

class TestOrientation : public QObject
{
    Q_OBJECT

private slots:
    void matchesIndependentComputation_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("column");
        QTest::newRow("madgwick") << int(Madgwick) << 1;
        QTest::newRow("madgwick imu") << int(MadgwickImu) << 5;
        QTest::newRow("mahony") << int(Mahony) << 9;
        QTest::newRow("mahony imu") << int(MahonyImu) << 13;
    }
    void matchesIndependentComputation()
    {
        QFETCH(int, form);
        QFETCH(int, column);
        QFile file(QFINDTESTDATA("data/orientation_fixture.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        file.readLine();
        OrientationFilter f;
        f.sampleFrequency = 100.0;
        int steps = 0;
        while (!file.atEnd()) {
            const QList<QByteArray> cells = file.readLine().trimmed().split(',');
            QCOMPARE(cells.size(), 17);
            const int i = cells[0].toInt();
            QCOMPARE(i, steps);
            const double t = i / 100.0;
            const double g[3] = {2.0 * std::sin(1.1 * t), -1.5 * std::cos(0.7 * t),
                                 1.8 * std::sin(0.3 * t + 0.4)};
            const double a[3] = {0.1 + 0.2 * std::sin(0.9 * t), -0.15 * std::cos(1.3 * t),
                                 0.95 + 0.05 * std::sin(2 * t)};
            const double m[3] = {0.4 + 0.1 * std::cos(0.5 * t), 0.05 * std::sin(0.8 * t),
                                 -0.3 + 0.1 * std::sin(1.7 * t)};
            update(f, Form(form), g, a, m);
            const double q[4] = {f.q0, f.q1, f.q2, f.q3};
            for (int k = 0; k < 4; ++k) {
                const double expected = cells[column + k].toDouble();
                if (std::fabs(q[k] - expected) > 1e-12)
                    QFAIL(qPrintable(QStringLiteral("step %1 q%2: %3 expected %4")
                                         .arg(i)
                                         .arg(k)
                                         .arg(q[k], 0, 'g', 17)
                                         .arg(expected, 0, 'g', 17)));
            }
            ++steps;
        }
        QCOMPARE(steps, 250);
    }

    // Without an accelerometer sample there is no correction: each step turns the estimate about the
    // rate's axis by 2 atan(|w| dt / 2), the normalised first-order step.
    void pureRotation_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("axis");
        QTest::newRow("madgwick about z") << int(Madgwick) << 2;
        QTest::newRow("madgwick about x") << int(Madgwick) << 0;
        QTest::newRow("mahony about y") << int(Mahony) << 1;
        QTest::newRow("mahony imu about z") << int(MahonyImu) << 2;
    }
    void pureRotation()
    {
        QFETCH(int, form);
        QFETCH(int, axis);
        OrientationFilter f;
        f.sampleFrequency = 50.0;
        const double rate = 1.3;
        double g[3] = {0, 0, 0};
        g[axis] = rate;
        const double a[3] = {0, 0, 0};
        const double m[3] = {0.2, 0.1, -0.4};
        const int steps = 120;
        for (int i = 0; i < steps; ++i)
            update(f, Form(form), g, a, m);
        const double angle = steps * 2.0 * std::atan(rate / 50.0 / 2.0);
        const double q[4] = {f.q0, f.q1, f.q2, f.q3};
        QVERIFY(std::fabs(q[0] - std::cos(angle / 2)) < 1e-12);
        for (int k = 0; k < 3; ++k)
            QVERIFY(std::fabs(q[k + 1] - (k == axis ? std::sin(angle / 2) : 0.0)) < 1e-12);
    }

    void tiltConverges_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("madgwick imu") << int(MadgwickImu);
        QTest::newRow("mahony imu") << int(MahonyImu);
    }
    void tiltConverges()
    {
        QFETCH(int, form);
        OrientationFilter f;
        const double tilt = 30.0 * M_PI / 180.0;
        const double g[3] = {0, 0, 0};
        const double a[3] = {0.0, std::sin(tilt) * 9.81, std::cos(tilt) * 9.81};
        const double m[3] = {0, 0, 0};
        for (int i = 0; i < 3000; ++i)
            update(f, Form(form), g, a, m);
        double v[3];
        predictedGravity(f, v);
        // Madgwick's correction is a step of fixed length beta / frequency along the normalised
        // gradient, so it keeps circling within a step or two of the solution; Mahony's converges.
        const double tolerance = form == MadgwickImu ? 2.0 * f.beta / f.sampleFrequency : 1e-6;
        QVERIFY2(std::fabs(v[0]) < tolerance && std::fabs(v[1] - std::sin(tilt)) < tolerance &&
                     std::fabs(v[2] - std::cos(tilt)) < tolerance,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(v[0]).arg(v[1]).arg(v[2])));
    }

    void restingSensorKeepsIdentity_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("madgwick") << int(MadgwickImu);
        QTest::newRow("mahony") << int(MahonyImu);
    }
    void restingSensorKeepsIdentity()
    {
        QFETCH(int, form);
        OrientationFilter f;
        const double zero[3] = {0, 0, 0};
        const double down[3] = {0, 0, 1};
        for (int i = 0; i < 10; ++i)
            update(f, Form(form), zero, down, zero);
        QCOMPARE(f.q0, 1.0);
        QCOMPARE(f.q1, 0.0);
        QCOMPARE(f.q2, 0.0);
        QCOMPARE(f.q3, 0.0);
    }

    // The stage's time base and gyroscope scale: a constant compensated rate of 60 * w turns the
    // estimate by 2 atan(w dt / 2) per sample, dt = down-sampling / sampling rate.
    void stageTimeBaseAndScale_data()
    {
        QTest::addColumn<int>("downSampling");
        QTest::addColumn<double>("frequency");
        QTest::newRow("no down-sampling") << 0 << 100.0;
        QTest::newRow("by 4") << 4 << 25.0;
        QTest::newRow("by 3, integer division") << 3 << 33.0;
    }
    void stageTimeBaseAndScale()
    {
        QFETCH(int, downSampling);
        QFETCH(double, frequency);
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(100);
        const quint32 count = 50;
        addInertialTracks(m.get(), kSerial, constant(0, count, 0.0), constant(0, count, 0.0),
                          constant(0, count, 0.0), constant(0, count, 0.0));
        m->getTrack(kSerial, Track::MPU9250_ACC_X_RAW)->setDownSampling(quint16(downSampling));
        const double rate = 0.8;
        session::addScalarTrack(m.get(), kSerial, Track::DSP_GYR_X_COMP, constant(0, count, 0.0));
        session::addScalarTrack(m.get(), kSerial, Track::DSP_GYR_Y_COMP, constant(0, count, 0.0));
        session::addScalarTrack(m.get(), kSerial, Track::DSP_GYR_Z_COMP, constant(0, count, 60.0 * rate));
        QuaternionProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.calcQuaternions(kSerial));
        const auto out = vectorsOf(m->getTrack(kSerial, Track::DSP_QUAT_MADGWICK));
        QCOMPARE(out.size(), int(count));
        for (int i = 0; i < out.size(); ++i) {
            const double angle = (i + 1) * 2.0 * std::atan(rate / frequency / 2.0);
            QCOMPARE(out[i].first, quint32(i));
            // Stored as (q0, q1, -q2, -q3).
            QVERIFY(std::fabs(out[i].second[0] - std::cos(angle / 2)) < 1e-12);
            QVERIFY(std::fabs(out[i].second[3] + std::sin(angle / 2)) < 1e-12);
        }
    }

    void stageRestingSensorAndGaps()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        Samples numbers = {{10, 0.0}, {11, 0.0}, {13, 0.0}, {13 + QuaternionProcessor::kMaxGapFill + 2, 0.0}};
        Samples up = numbers;
        for (auto &s : up)
            s.second = 1.0;
        m->addDevice(kSerial);
        addInertialTracks(m.get(), kSerial, numbers, numbers, up, numbers);
        QuaternionProcessor p;
        p.setAttribute(QStringLiteral("quatAlgo"), Processor::QUAT_MAHONY);
        p.addMeasurement(m.get());
        p.startProcessing();
        const auto out = vectorsOf(m->getTrack(kSerial, Track::DSP_QUAT_MAHONY));
        QVERIFY(!m->getTrack(kSerial, Track::DSP_QUAT_MADGWICK));
        QList<quint32> at;
        for (const auto &s : out) {
            at << s.first;
            QCOMPARE(s.second, (QList<double>{1.0, 0.0, -0.0, -0.0}));
        }
        // A short gap is filled, a long one (a pause) is not.
        QCOMPARE(at, (QList<quint32>{10, 11, 12, 13, 13 + QuaternionProcessor::kMaxGapFill + 2}));
    }

    // Inputs read window by window from stored chunks across a chunk boundary, with short gaps in the
    // accelerometer (one right at the boundary), give exactly the filter run over the held inputs of
    // every sample number: with gyroscope samples at the accelerometer's numbers only, and with extra
    // gyroscope samples inside the gaps, which the gap steps must take.
    void stageHoldsInputsAcrossChunks_data()
    {
        QTest::addColumn<bool>("gyroInGaps");
        QTest::newRow("inputs share the numbers") << false;
        QTest::newRow("gyroscope also in the gaps") << true;
    }
    void stageHoldsInputsAcrossChunks()
    {
        QFETCH(bool, gyroInGaps);
        const quint32 last = 101000;
        // Gaps: 500..502, right after the first chunk's last sample (its 99968th, number 99970), and a
        // long pause.
        auto inAccelerometer = [](quint32 n) {
            return !(n >= 500 && n <= 502) && !(n >= 99971 && n <= 99974) && !(n >= 100200 && n <= 100700);
        };
        auto acc = [](int axis, quint32 n) {
            return (axis == 2 ? 1.0 : 0.1) + 0.2 * std::sin(0.001 * n + axis);
        };
        auto gyro = [](int axis, quint32 n) { return 30.0 * std::sin(0.0007 * n * (axis + 1)); };
        Samples a[3], g[3];
        for (quint32 n = 0; n <= last; ++n) {
            const bool accHere = inAccelerometer(n);
            for (int axis = 0; axis < 3; ++axis) {
                if (accHere)
                    a[axis].append(qMakePair(n, acc(axis, n)));
                if (accHere || gyroInGaps)
                    g[axis].append(qMakePair(n, gyro(axis, n)));
            }
        }
        session::MeasurementPtr m = session::makeMeasurement();
        addInertialTracks(m.get(), kSerial, a[0], a[1], a[2], constant(0, 1, 0.0));
        const int gyroIds[3] = {Track::DSP_GYR_X_COMP, Track::DSP_GYR_Y_COMP, Track::DSP_GYR_Z_COMP};
        for (int axis = 0; axis < 3; ++axis)
            session::addScalarTrack(m.get(), kSerial, gyroIds[axis], g[axis]);
        QVERIFY(m->getTrack(kSerial, Track::MPU9250_ACC_X_RAW)->getTrackChunks().size() >= 2);

        QuaternionProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.calcQuaternions(kSerial));
        const auto out = vectorsOf(m->getTrack(kSerial, Track::DSP_QUAT_MADGWICK));

        // The expected run: every number from the first to the last accelerometer sample except the
        // long pause, each input at its latest sample up to that number.
        OrientationFilter f;
        f.sampleFrequency = 64.0;
        double held[6] = {};
        int checked = 0;
        for (quint32 n = 0; n <= last; ++n) {
            if (n >= 100200 && n <= 100700)
                continue; // longer than the gap the stage fills
            const bool accHere = inAccelerometer(n);
            for (int axis = 0; axis < 3; ++axis) {
                if (accHere)
                    held[axis] = acc(axis, n);
                if (accHere || gyroInGaps)
                    held[3 + axis] = gyro(axis, n);
            }
            f.madgwickUpdate(held[3] / 60.0, held[4] / 60.0, held[5] / 60.0, held[0], held[1], held[2], 0, 0,
                             0);
            QVERIFY(checked < out.size());
            const auto &sample = out.at(checked++);
            QCOMPARE(sample.first, n);
            const QList<double> expected{f.q0, f.q1, -f.q2, -f.q3};
            if (sample.second != expected)
                QFAIL(qPrintable(QStringLiteral("sample %1 differs").arg(n)));
        }
        QCOMPARE(checked, out.size());
    }

    void missingInputsAndEmptyTrack()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        session::addScalarTrack(m.get(), kSerial, Track::MPU9250_ACC_X_RAW, constant(0, 5, 1.0));
        session::addScalarTrack(m.get(), kSerial, Track::MPU9250_ACC_Y_RAW, constant(0, 5, 1.0));
        QuaternionProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(!p.calcQuaternions(kSerial));
        QVERIFY(!m->getTrack(kSerial, Track::DSP_QUAT_MADGWICK));

        addInertialTracks(m.get(), kSecondSerial, {}, {}, {}, {});
        QVERIFY(p.calcQuaternions(kSecondSerial));
        Track *out = m->getTrack(kSecondSerial, Track::DSP_QUAT_MADGWICK);
        QVERIFY(out);
        QCOMPARE(out->getNumberOfSamples(), 0u);

        p.setAttribute(QStringLiteral("quatAlgo"), 7);
        QVERIFY(!p.calcQuaternions(kSecondSerial));
    }

    // Each device starts from the same state: two devices with the same recording give the same track,
    // whatever the first device's run left in the Mahony integral.
    void devicesStartAfresh()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        m->setSamplingRate(100);
        Samples ax, ay, az, gyro;
        for (quint32 n = 0; n < 300; ++n) {
            ax.append(qMakePair(n, 0.3 * std::sin(n * 0.05)));
            ay.append(qMakePair(n, 0.2));
            az.append(qMakePair(n, 0.9));
            gyro.append(qMakePair(n, 10.0 * std::cos(n * 0.03)));
        }
        m->addDevice(kSerial);
        m->addDevice(kSecondSerial);
        addInertialTracks(m.get(), kSerial, ax, ay, az, gyro);
        addInertialTracks(m.get(), kSecondSerial, ax, ay, az, gyro);
        QuaternionProcessor p;
        p.setAttribute(QStringLiteral("quatAlgo"), Processor::QUAT_MAHONY);
        p.addMeasurement(m.get());
        p.startProcessing();
        const auto first = vectorsOf(m->getTrack(kSerial, Track::DSP_QUAT_MAHONY));
        const auto second = vectorsOf(m->getTrack(kSecondSerial, Track::DSP_QUAT_MAHONY));
        QCOMPARE(first.size(), 300);
        QCOMPARE(second, first);
        QVERIFY(first.last().second[0] < 0.9999); // the run did turn the estimate
    }
};

KORVAN_TEST_MAIN(TestOrientation)
#include "tst_orientation.moc"
