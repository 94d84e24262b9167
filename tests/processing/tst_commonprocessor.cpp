// The common stages and the per-device operations against stored tracks, and the stored calibration
// matrix. Expected values come from the inputs' construction (closed forms).

#include "calibrationdatamatrix.h"
#include "commonprocessor.h"
#include "filesystemfaults.h"
#include "korvanhelper.h"
#include "savetally.h"
#include "sessionfixture.h"
#include "testenvironment.h"
#include "track.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>

using session::Samples;

namespace {

// Two devices of one measurement; where a test gives the second one no tracks, it stands for a
// device without input.
constexpr quint64 kSerial = 0xd1;
constexpr quint64 kOther = 0xd2;

// The vector counterpart of session::scalarsOf, except that the track must exist: null is not
// handled here.
QVector<QPair<quint32, QList<double>>> vectorsOf(Track *track)
{
    QVector<QPair<quint32, QList<double>>> out;
    const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
    for (int i = 0; i < pairs.first.size(); ++i)
        out.append(qMakePair(pairs.first.at(i), pairs.second.at(i)));
    return out;
}

// Spelled out by hand instead of asking the matrix, so the tests also pin the file name: 0x1a2b
// and 0xc3 give 1a2b_c3.kqcdm.
QString calibrationFile(quint64 measurementId, quint64 serial)
{
    return KorvanHelper::instance()->getCalibrationPath() + QLatin1Char('/') +
           QString::number(measurementId, 16) + QLatin1Char('_') + QString::number(serial, 16) +
           QStringLiteral(".kqcdm");
}

// Magnetometer samples on an axis-aligned ellipsoid (a turned sensor), count samples from number 0.
void addEllipsoidRecording(Measurement *m, quint64 serial, int count, const double *centre,
                           const double *radii)
{
    Samples x, y, z;
    for (int i = 0; i < count; ++i) {
        // Spreads the points evenly over the sphere: the cosine of theta falls in equal steps, for
        // count 4 through 0.75, 0.25, -0.25 and -0.75. The half step keeps points off the poles,
        // where phi would have no effect.
        const double theta = std::acos(1.0 - 2.0 * (i + 0.5) / count);
        // The golden angle, about 137.5 degrees a step, keeps neighbouring points from lining up
        // in columns.
        const double phi = M_PI * (3.0 - std::sqrt(5.0)) * i;
        x.append(qMakePair(quint32(i), centre[0] + radii[0] * std::sin(theta) * std::cos(phi)));
        y.append(qMakePair(quint32(i), centre[1] + radii[1] * std::sin(theta) * std::sin(phi)));
        z.append(qMakePair(quint32(i), centre[2] + radii[2] * std::cos(theta)));
    }
    // The three axes share the sample numbers 0 to count - 1, so each number gives one complete
    // point.
    session::addScalarTrack(m, serial, Track::MPU9250_MAG_X_RAW, x);
    session::addScalarTrack(m, serial, Track::MPU9250_MAG_Y_RAW, y);
    session::addScalarTrack(m, serial, Track::MPU9250_MAG_Z_RAW, z);
}

} // namespace

// The stage tests follow one path: store input tracks, hand the measurement to a processor, call
// one operation for a serial, then read the output tracks or the calibration file back.
class TestCommonProcessor : public QObject
{
    Q_OBJECT

private slots:
    void calibrationMatrixFile()
    {
        numeric::EllipsoidFit fit;
        for (int i = 0; i < 3; ++i) {
            // Values that need all the bits of a double: for the first axis 1e-17 is just enough
            // to reach the next double above 0.1, which a float or 15 printed digits would lose.
            fit.centre[size_t(i)] = 0.1 * (i + 1) + 1e-17;
            fit.radii[size_t(i)] = 40.0 + i / 3.0;
        }
        for (int i = 0; i < 9; ++i) {
            fit.axes[size_t(i)] = std::sin(i + 1.0);
            fit.coefficients[size_t(i)] = std::cos(i + 1.0) / 7.0;
        }
        CalibrationDataMatrix written(0x1a2b, 0xc3, fit);
        QVERIFY(written.saveToDisk());
        QFile file(calibrationFile(0x1a2b, 0xc3));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Room for 27 values of eight bytes: the leading number checked next, the two ids, and 24
        // doubles of the fit (3 centre, 3 radii, 9 axes, 9 coefficients).
        QCOMPARE(bytes.size(), 216);
        // Read as big-endian explicitly, so a file written in the byte order of a little-endian
        // host fails here.
        QCOMPARE(qFromBigEndian<qint64>(bytes.constData()), qint64(20190107));

        CalibrationDataMatrix read;
        QSignalSpy loaded(&read, &CalibrationDataMatrix::loadedCalibrationDataMatrixFromDisk);
        QVERIFY(read.loadFromFile(file.fileName(), true));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(read.measurementId(), quint64(0x1a2b));
        QCOMPARE(read.deviceSerial(), quint64(0xc3));
        // Compares bits rather than values, so even a change in the last place of one double is
        // caught.
        QVERIFY(std::memcmp(&read.fit(), &fit, sizeof(fit)) == 0);

        const QString truncated = file.fileName() + QStringLiteral(".cut");
        QFile cut(truncated);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // 200 bytes are exactly 25 whole values, so the cut falls between two values and the load
        // has to notice that the rest is absent. A failed load must not emit the signal either.
        cut.write(bytes.left(200));
        cut.close();
        CalibrationDataMatrix partial;
        QSignalSpy none(&partial, &CalibrationDataMatrix::loadedCalibrationDataMatrixFromDisk);
        QVERIFY(!partial.loadFromFile(truncated, true));
        QCOMPARE(none.count(), 0);
    }

    void gyroCompensationRemovesRestingMean()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        Samples raw;
        // Samples 0 to 5000 rest at 3.0 and the last 999 read 5.0. With the mean taken from the
        // resting part the outputs are 0.0 and 2.0; a mean over all 6000 would be about 3.33 and
        // spoil both.
        for (quint32 n = 0; n < 6000; ++n)
            raw.append(qMakePair(n, n <= 5000 ? 3.0 : 5.0));
        for (int id : {Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW})
            session::addScalarTrack(m.get(), kSerial, id, raw);
        CommonProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.calcGyroCompensated(kSerial));
        QVERIFY(p.calcGyroCompensated(kSerial)); // a repeated run replaces
        for (int id : {Track::DSP_GYR_X_COMP, Track::DSP_GYR_Y_COMP, Track::DSP_GYR_Z_COMP}) {
            const Samples out = session::scalarsOf(m->getTrack(kSerial, quint16(id)));
            // An equal size after two runs shows that the second run did not append to the first
            // one's output.
            QCOMPARE(out.size(), raw.size());
            for (const auto &s : out)
                QCOMPARE(s.second, s.first <= 5000 ? 0.0 : 2.0);
        }
        // This device has no gyroscope tracks, so the stage has to report failure.
        QVERIFY(!p.calcGyroCompensated(kOther));
    }

    // A stage whose outputs cannot be stored reports the failure, counted for the run's report;
    // on a sound disk the same stage stores them.
    void unstoredOutputsFailTheStage_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no metatype of its
        // own.
        QTest::addColumn<int>("call");
        QTest::newRow("syncs fail") << int(FileSystemFaults::Sync);
        QTest::newRow("renames fail") << int(FileSystemFaults::Rename);
        QTest::newRow("writes fail") << int(FileSystemFaults::Write);
    }
    void unstoredOutputsFailTheStage()
    {
        QFETCH(int, call);
        session::MeasurementPtr m = session::makeMeasurement();
        Samples raw;
        for (quint32 n = 0; n < 6000; ++n)
            raw.append(qMakePair(n, 1.0));
        // The input is stored before the faults are in force, so only the stage's own saving can
        // fail.
        for (int id : {Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW})
            session::addScalarTrack(m.get(), kSerial, id, raw);
        CommonProcessor p;
        p.addMeasurement(m.get());
        FileSystemFaults faults;
        faults.failFrom(FileSystemFaults::Call(call), 1);
        {
            // The faults and the tally share this block, so both have ended before the run on a
            // sound disk below.
            const FileSystemFaults::Scope scope(faults);
            const SaveTally tally;
            QVERIFY(!p.calcGyroCompensated(kSerial));
            // There is one output track for each of the three axes, and each must be counted at
            // least once.
            QVERIFY(tally.failed() >= 3);
        }
        // Run on the same processor and measurement, so nothing left by the failed run may stand
        // in the way.
        QVERIFY(p.calcGyroCompensated(kSerial));
    }

    void idealSphere()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        CommonProcessor p;
        p.addMeasurement(m.get());
        p.generateIdealMagnetoSphere(kSerial);
        const Samples x = session::scalarsOf(m->getTrack(kSerial, Track::MAG_X_IDEAL));
        const Samples y = session::scalarsOf(m->getTrack(kSerial, Track::MAG_Y_IDEAL));
        const Samples z = session::scalarsOf(m->getTrack(kSerial, Track::MAG_Z_IDEAL));
        QCOMPARE(x.size(), 400);
        // Sample numbers start at 1 while the lists start at 0, so index 1 below is sample 2.
        QCOMPARE(x.first().first, 1u);
        QCOMPARE(x.last().first, 400u);
        // Roll changes fastest, in 20 steps of 18 degrees, so index 20 is back at roll zero with
        // the pitch one step on.
        for (int n : {0, 20}) { // no rotation; pitch only (about x, which leaves x in place)
            QVERIFY(std::fabs(x[n].second - 20.0) < 1e-5);
            QVERIFY(std::fabs(y[n].second) < 1e-5 && std::fabs(z[n].second) < 1e-5);
        }
        // A rotation keeps the length, so each point has to stay at distance 20 from the origin
        // whatever its angles.
        for (int i = 0; i < 400; ++i) {
            const double r =
                std::sqrt(x[i].second * x[i].second + y[i].second * y[i].second + z[i].second * z[i].second);
            QVERIFY(std::fabs(r - 20.0) < 1e-4);
        }
        // Sample 2: roll 18 degrees about z turns (20, 0, 0) towards y.
        QVERIFY(std::fabs(x[1].second - 20.0 * std::cos(M_PI / 10)) < 1e-4);
        QVERIFY(std::fabs(y[1].second - 20.0 * std::sin(M_PI / 10)) < 1e-4);
    }

    // B's orientation is A's turned by a fixed angle about z; pairs are matched by sample number.
    void anglesBetweenSensors()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        QVector<QPair<quint32, QList<double>>> a, b;
        const double turn = 0.4;
        for (quint32 n = 0; n < 100; ++n) {
            const double t = 0.01 * n; // A turns about x
            // Quaternions are written with the scalar part first, followed by x, y and z.
            const QList<double> qa = {std::cos(t / 2), std::sin(t / 2), 0.0, 0.0};
            a.append(qMakePair(n, qa));
            // Numbers 3, 13, up to 93 are left out, which leaves 90 of the 100 samples to pair.
            // Pairing by position in the list would match different moments from number 4 on.
            if (n % 10 == 3)
                continue; // B misses some samples
            // qb = rz(turn) * qa
            const double c = std::cos(turn / 2), s = std::sin(turn / 2);
            // With rz = (c, 0, 0, s) and qa = (w, x, 0, 0) the product is (c*w, c*x, s*x, s*w);
            // the y part comes from k * i = j.
            b.append(qMakePair(n, QList<double>{c * qa[0], c * qa[1], s * qa[1], s * qa[0]}));
        }
        session::addVectorTrack(m.get(), kSerial, Track::DSP_QUAT_MADGWICK, a);
        session::addVectorTrack(m.get(), kOther, Track::DSP_QUAT_MADGWICK, b);
        CommonProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.anglesBetweenSensors(kSerial, kOther));
        // The result is stored under both devices, with the same sign of the roll.
        for (quint64 serial : {kSerial, kOther}) {
            const Samples pitch = session::scalarsOf(m->getTrack(serial, Track::DSP_GONIO_PITCH));
            const Samples yaw = session::scalarsOf(m->getTrack(serial, Track::DSP_GONIO_YAW));
            const Samples roll = session::scalarsOf(m->getTrack(serial, Track::DSP_GONIO_ROLL));
            QCOMPARE(pitch.size(), 90);
            for (int i = 0; i < pitch.size(); ++i) {
                QVERIFY(pitch[i].first % 10 != 3);
                // A's own turn about x must cancel and leave only the fixed 0.4 about z. Taking
                // the difference in A's turning frame instead would tilt that axis and show up in
                // pitch or yaw.
                QVERIFY(std::fabs(pitch[i].second) < 1e-5);
                QVERIFY(std::fabs(yaw[i].second) < 1e-5);
                QVERIFY(std::fabs(roll[i].second - turn) < 1e-5);
            }
        }
        // A serial without an orientation track makes the operation fail.
        QVERIFY(!p.anglesBetweenSensors(kSerial, 0xee));
    }

    void calibrationStoresFitOfWholeRecording()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        const double centre[3] = {12.0, -30.0, 7.5};
        const double radii[3] = {45.0, 50.0, 55.0};
        // 3000 samples is the shortest recording accepted here; the one with 2999 further down is
        // refused.
        addEllipsoidRecording(m.get(), kSerial, 3000, centre, radii);
        CommonProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.magnetoMeterCalibration(kSerial));
        CalibrationDataMatrix stored;
        QVERIFY(stored.loadFromFile(calibrationFile(m->getId(), kSerial), true));
        // The points lie on the ellipsoid without noise, so the centre must come back almost
        // exactly.
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::fabs(stored.fit().centre[size_t(i)] - centre[i]) < 1e-6);

        // Too short, and a recording that is no ellipsoid (the sensor was not turned): no file.
        session::MeasurementPtr shortOne = session::makeMeasurement();
        addEllipsoidRecording(shortOne.get(), kSerial, 2999, centre, radii);
        p.addMeasurement(shortOne.get());
        QVERIFY(!p.magnetoMeterCalibration(kSerial));
        QVERIFY(!QFile::exists(calibrationFile(shortOne->getId(), kSerial)));
        session::MeasurementPtr flat = session::makeMeasurement();
        // A zero radius puts every z at 7.5, a flat disc that does not determine an ellipsoid. The
        // 4000 samples make sure that the length is not what gets it refused.
        const double flatRadii[3] = {45.0, 50.0, 0.0};
        addEllipsoidRecording(flat.get(), kSerial, 4000, centre, flatRadii);
        p.addMeasurement(flat.get());
        QVERIFY(!p.magnetoMeterCalibration(kSerial));
        QVERIFY(!QFile::exists(calibrationFile(flat->getId(), kSerial)));
        // No magnetometer tracks exist for this device.
        QVERIFY(!p.magnetoMeterCalibration(kOther));
    }

    void groundContactWithoutAngleTrack()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        for (int id : {Track::ACC_X_EARTH_REF, Track::ACC_Y_EARTH_REF, Track::ACC_Z_EARTH_REF})
            session::addScalarTrack(m.get(), kSerial, id, {{1, 1.0}, {2, 1.0}});
        CommonProcessor p;
        p.addMeasurement(m.get());
        // The call fails, yet the three output tracks must exist and be empty, so a reader finds a
        // track without samples and not null.
        QVERIFY(!p.calculateGCT(kSerial));
        for (int id : {Track::DSP_GROUND_CONTACT_TOE_OFF, Track::DSP_GROUND_CONTACT_IMPACT,
                       Track::DSP_GROUND_CONTACT_TIME}) {
            Track *out = m->getTrack(kSerial, quint16(id));
            QVERIFY(out);
            QCOMPARE(out->getNumberOfSamples(), 0u);
        }
    }

    void tagCounts()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        Track *tags =
            m->getTrackList(kSerial)->AddTrack(KorvanFactory::createTrack(Track::USER_TAG_ONE), true);
        tags->AddVariantMapSample(5, {{"a", 1}, {"b", "x"}});
        tags->AddVariantMapSample(9, {{"a", 2}});
        // The same tag as sample 5 with its keys in another order. QVariantMap keeps its keys
        // sorted, so both become "a: 1 b: x " and are counted together, giving 2.
        tags->AddVariantMapSample(12, {{"b", "x"}, {"a", 1}});
        tags->saveAndReleaseAll();
        CommonProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.countTagTypes(kSerial));
        const auto stats =
            m->getTrack(kSerial, Track::USER_TAG_ONE_STAT)->getVariantMapSamplePairs(0, 0xFFFFFFFFu);
        // The counts of the whole recording sit in one map, stored at sample number 0.
        QCOMPARE(stats.first, QList<quint32>{0});
        const QVariantMap expected = {{"a: 1 b: x ", 2}, {"a: 2 ", 1}};
        QCOMPARE(stats.second.first(), expected);
    }

    // Speed of a tag moving at 5 units/s, then the sprint stage over it: above 15 throughout the
    // steady part, so one sprint, stored as one five-value sample at its start.
    void speedAndSprintStages()
    {
        session::MeasurementPtr m = session::makeMeasurement();
        QVector<QPair<quint32, QList<double>>> positions;
        // A step of 0.25 at 20 samples a second is 5 units/s, and times 3.6 that is the 18.0
        // expected below.
        for (quint32 n = 0; n < 1000; ++n)
            positions.append(qMakePair(100 + n, QList<double>{0.25 * n, 2.0, 0.0}));
        session::addVectorTrack(m.get(), kSerial, Track::DW1000_3DPOSITION_MEDIAN_REF2, positions);
        CommonProcessor p;
        p.addMeasurement(m.get());
        QVERIFY(p.calculateSpeedDeca(kSerial));
        const Samples speed = session::scalarsOf(m->getTrack(kSerial, Track::DW1000_SPEED));
        // Each speed lies between two neighbouring positions and takes the number of the earlier
        // one, so 1000 positions numbered 100 to 1099 give 999 speeds numbered 100 to 1098.
        QCOMPARE(speed.size(), 999);
        QCOMPARE(speed.first().first, 100u);
        QCOMPARE(speed.last().first, 1098u);
        // Checked in the middle, well away from both ends of the track.
        QVERIFY(std::fabs(speed[500].second - 18.0) < 1e-4);
        // The expected sprint is taken from the stored speeds, so the test need not assume how
        // many samples pass before the speed exceeds 15. Counting is enough only while those
        // samples form one unbroken stretch.
        int above = 0, firstAbove = -1;
        for (int i = 0; i < speed.size(); ++i) {
            if (speed[i].second > 15.0) {
                ++above;
                if (firstAbove < 0)
                    firstAbove = i;
            }
        }
        QVERIFY(p.detectSprints(kSerial));
        const auto sprints = vectorsOf(m->getTrack(kSerial, Track::DW1000_SPRINTS));
        QCOMPARE(sprints.size(), 1);
        QCOMPARE(sprints[0].first, speed[firstAbove].first);
        QCOMPARE(sprints[0].second.size(), 5);
        // The first two values are positions in the speed list counted from 1. If index 2 were the
        // first above 15 and 997 samples were above, they would be 3 and 999.
        QCOMPARE(sprints[0].second[0], double(firstAbove + 1));
        QCOMPARE(sprints[0].second[1], double(firstAbove + above));
        // The duration in seconds counts the steps between samples, not the samples: 997 of them
        // span 996 / 20 = 49.8.
        QCOMPARE(sprints[0].second[4], (above - 1) / 20.0);
    }
};

KORVAN_TEST_MAIN(TestCommonProcessor)
#include "tst_commonprocessor.moc"
