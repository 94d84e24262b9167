// The simulator's turned magnetometer: its samples lie on the ellipsoid it was given, cover every
// direction, keep their noise within the bound, and are stored as the firmware stores them.
#include "devicesimulator.h"
#include "recordingwriter.h"
#include "simdevice.h"
#include "simmagnetometer.h"
#include "simrecorder.h"
#include "testenvironment.h"
#include "testlog.h"

#include <QtTest>

#include <cmath>

using namespace devsim;

namespace {

SimMagnetometer ellipsoid(double noise)
{
    SimMagnetometer m;
    QString error;
    if (!SimMagnetometer::parse(QStringLiteral("-120,85,40,300,330,360,%1").arg(noise), &m, &error))
        qFatal("%s", qPrintable(error));
    return m;
}

// The ellipsoid's equation at a point: 1 on its surface.
double level(const SimMagnetometer &m, const double p[3])
{
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        sum += std::pow((p[k] - m.centre[k]) / m.radii[k], 2);
    return sum;
}

} // namespace

class TestSimMagnetometer : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("centre and radii") << "1,2,3,4,5,6" << true;
        QTest::newRow("with noise") << "1,2,3,4,5,6,0.5" << true;
        QTest::newRow("too few") << "1,2,3,4,5" << false;
        QTest::newRow("too many") << "1,2,3,4,5,6,7,8" << false;
        QTest::newRow("zero radius") << "1,2,3,4,0,6" << false;
        QTest::newRow("negative noise") << "1,2,3,4,5,6,-1" << false;
        QTest::newRow("not a number") << "1,2,x,4,5,6" << false;
        QTest::newRow("infinite") << "1,2,3,inf,5,6" << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        SimMagnetometer m;
        QString error;
        QCOMPARE(SimMagnetometer::parse(text, &m, &error), accepted);
        QCOMPARE(m.active, accepted);
        QCOMPARE(error.isEmpty(), accepted);
    }

    // Without noise every sample is on the surface; with noise n each axis strays at most n; over
    // 20 s at 100 Hz each axis reaches both ends of its radius.
    void samplesLieOnTheEllipsoid()
    {
        const SimMagnetometer exact = ellipsoid(0.0);
        const SimMagnetometer noisy = ellipsoid(2.0);
        double low[3] = {1e9, 1e9, 1e9}, high[3] = {-1e9, -1e9, -1e9};
        for (quint32 n = 0; n < 2000; ++n) {
            double p[3], q[3];
            for (int k = 0; k < 3; ++k) {
                const quint16 track = quint16(SimMagnetometer::FirstTrack + k);
                p[k] = exact.value(7, track, n, 100);
                q[k] = noisy.value(7, track, n, 100);
                QVERIFY(std::fabs(q[k] - p[k]) <= 2.0);
                low[k] = qMin(low[k], p[k]);
                high[k] = qMax(high[k], p[k]);
            }
            QVERIFY2(std::fabs(level(exact, p) - 1.0) < 1e-9, qPrintable(QString::number(n)));
        }
        for (int k = 0; k < 3; ++k) {
            QVERIFY(low[k] < exact.centre[k] - 0.95 * exact.radii[k]);
            QVERIFY(high[k] > exact.centre[k] + 0.95 * exact.radii[k]);
        }
    }

    // Stored big-endian and signed, rounded to counts, in the record of the magnetometer tracks only.
    // A device records the earth's field unless told otherwise: at the host's 0.15 uT a count, every
    // sample of a minute lies within what the earth gives with a sensor's offset (under 100 uT).
    void deviceRecordsTheEarthsField()
    {
        DeviceSimulator simulator(9);
        SimDevice *device = simulator.addDevices(1).first();
        SimRecorder::install(device);
        RecordingSpec spec = SimRecorder::of(device)->currentSpec();
        spec.tracks = {{0x130, 2, 1, 0}, {0x131, 2, 1, 0}, {0x132, 2, 1, 0}};
        spec.baseFrequency = 100;
        double largest = 0;
        for (quint32 n = 0; n < 6000; ++n) {
            const QByteArray record = RecordingWriter::recordBytes(spec, n);
            double squares = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const double uT = qint16(quint16(readBigEndian(record, 8 + 2 * axis, 2))) * 0.15;
                largest = qMax(largest, qAbs(uT));
                squares += uT * uT;
            }
            KORVAN_VERIFY2(
                squares > 10.0 * 10.0,
                qPrintable(QStringLiteral("a field of %1 uT at %2").arg(std::sqrt(squares)).arg(n)));
        }
        QVERIFY2(largest < 100.0, qPrintable(QString::number(largest)));
    }

    void storedAsTheFirmwareDoes()
    {
        const SimMagnetometer m = ellipsoid(0.0);
        for (quint32 n : {0u, 37u, 1234u}) {
            const QByteArray bytes = m.bytes(7, 0x131, n, 100, 2);
            QCOMPARE(bytes.size(), 2);
            const qint16 stored = qint16((quint8(bytes[0]) << 8) | quint8(bytes[1]));
            QCOMPARE(int(stored), int(std::lround(m.value(7, 0x131, n, 100))));
        }
        RecordingSpec spec;
        spec.seed = 7;
        spec.magnetometer = m;
        spec.tracks = {RecordedTrack{0x130, 2, 1, 1}, RecordedTrack{0x110, 2, 1, 1}};
        const QByteArray record = RecordingWriter::recordBytes(spec, 37);
        // flags (2), flags CRC (2), sample number (4), then the two samples.
        QCOMPARE(record.mid(8, 2), m.bytes(7, 0x130, 37, 100, 2));
        QCOMPARE(record.mid(10, 2), RecordingWriter::sampleBytes(7, 0x110, 37, 2, spec.baseFrequency));
    }
};

KORVAN_TEST_MAIN(TestSimMagnetometer)
#include "tst_simmagnetometer.moc"
