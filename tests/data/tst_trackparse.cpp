// Decoding device samples into tracks: scalar widths 1, 2, 4, 5 and 8, signed
// and unsigned, scales from the catalogue and the configuration index, vector
// columns, the reorder of device quaternions, the value transforms, and the
// batch hand-over of the record parser.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "track.h"

#include <QtTest>

#include <cmath>

namespace {

// Returns the value only when the track holds a sample at exactly this number. Otherwise it
// returns NaN, which equals no expected value, so a missing sample fails the comparison instead of
// passing on whatever getScalarSample gave back.
double storedValue(Track *track, quint32 sample)
{
    bool exact = false;
    const double value = track->getScalarSample(sample, &exact, nullptr, 0);
    return exact ? value : std::nan("");
}

} // namespace

// Qt Test calls the slots in declaration order and runs scalars and quaternionReorder once per row
// that the matching _data slot adds. The tracks come from KorvanFactory, and the track thread of
// the fixtures spans the whole run.
class TestTrackParse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void scalars_data();
    void scalars();
    void vectors();
    void quaternionReorder_data();
    void quaternionReorder();
    void transforms();
    void batchFromRecordParser();
};

// The track id chooses signedness and catalogue scale, while width and configIndex are set on the
// track by scalars(). The hex bytes are big-endian.
void TestTrackParse::scalars_data()
{
    QTest::addColumn<int>("trackId");
    QTest::addColumn<int>("configIndex"); // -1: not set
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");

    const int battery = Track::GPIO_BATT_VOLT;   // signed, scale 1
    const int heartRate = Track::BLE_HEARTRATE;  // unsigned, scale 1
    const int pressure = Track::MS5637_PRESS;    // signed, scale 0.01
    const int acc = Track::MPU9250_ACC_X_RAW;    // signed, scale from the configuration index

    // One byte pattern is used for both signs: 0x80 is -128 on the signed battery track and 128 on
    // the unsigned heart-rate track in the next row.
    QTest::newRow("1 signed") << battery << -1 << 1 << QByteArray::fromHex("80") << true << -128.0;
    QTest::newRow("1 unsigned") << heartRate << -1 << 1 << QByteArray::fromHex("80") << true << 128.0;
    QTest::newRow("2 signed") << battery << -1 << 2 << QByteArray::fromHex("fffe") << true << -2.0;
    QTest::newRow("2 unsigned") << heartRate << -1 << 2 << QByteArray::fromHex("fffe") << true << 65534.0;
    QTest::newRow("2 signed, scale 0.01") << pressure << -1 << 2 << QByteArray::fromHex("7fff") << true
                                          << 32767 * 0.01;
    QTest::newRow("4 signed") << battery << -1 << 4 << QByteArray::fromHex("ffffffff") << true << -1.0;
    QTest::newRow("4 unsigned") << heartRate << -1 << 4 << QByteArray::fromHex("ffffffff") << true << 4294967295.0;
    // The sign has to be resolved before the scale is applied: 0x80000000 becomes -2147483648 and
    // then -21474836.48.
    QTest::newRow("4 signed minimum, scale 0.01") << pressure << -1 << 4 << QByteArray::fromHex("80000000") << true
                                                  << -2147483648.0 * 0.01;
    // Five-byte values ignore the signedness of the track: 0xfffffffffe gives 2^40 - 2 =
    // 1099511627774, where a sign extension would give -2.
    QTest::newRow("5 on a signed track is unsigned") << battery << -1 << 5 << QByteArray::fromHex("fffffffffe")
                                                     << true << 1099511627774.0;
    QTest::newRow("5 unsigned") << heartRate << -1 << 5 << QByteArray::fromHex("0000000100") << true << 256.0;
    QTest::newRow("8 signed") << battery << -1 << 8 << QByteArray::fromHex("ffffffffffffffff") << true << -1.0;
    // A double cannot hold 2^64 - 1. The literal rounds to 2^64, so this row proves the unsigned
    // reading but not the lowest bits.
    QTest::newRow("8 unsigned") << heartRate << -1 << 8 << QByteArray::fromHex("ffffffffffffffff") << true
                                << 18446744073709551615.0;
    QTest::newRow("8 signed, scale 0.01") << pressure << -1 << 8 << QByteArray::fromHex("0000000000002710") << true
                                          << 100.0;
    // Index 0 scales by 1/16384, so 0x4000 = 16384 counts become 1.0. Index 2 in the next row
    // scales by 1/2048, so 0xf800 = -2048 counts become -1.0.
    QTest::newRow("acc low range") << acc << 0 << 2 << QByteArray::fromHex("4000") << true << 1.0;
    QTest::newRow("acc high range") << acc << 2 << 2 << QByteArray::fromHex("f800") << true << -1.0;
    // All three bytes are present, so it is the width itself that keeps the sample out. The value
    // 0.0 is a filler that scalars() does not compare.
    QTest::newRow("width 3 is not decoded") << battery << -1 << 3 << QByteArray::fromHex("000001") << false << 0.0;
    QTest::newRow("too few bytes") << battery << -1 << 4 << QByteArray::fromHex("000001") << false << 0.0;
}

void TestTrackParse::scalars()
{
    QFETCH(int, trackId);
    QFETCH(int, configIndex);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stored);
    QScopedPointer<Track> track(KorvanFactory::createTrack(trackId));
    track->setTrackWidth(quint8(width));
    // -1 leaves the index unset; cast to quint8 it would arrive as 255.
    if (configIndex >= 0)
        track->setConfigIndex(quint8(configIndex));
    // Two bytes of the record before the sample.
    const QByteArray data = QByteArray::fromHex("aa55") + bytes;
    // The offset is both input and output. In the "too few bytes" row the array holds 5 bytes in
    // all, enough for a width of 4 from the start but not from offset 2, so the length check has
    // to count from the offset.
    quint64 offset = 2;
    track->parseAndStoreSample(9, data, offset);
    QCOMPARE(track->getNumberOfSamples(), stored ? 1u : 0u);
    // A stored sample moves the offset past its bytes, for example from 2 to 6 at width 4. A
    // rejected one leaves it where it was.
    QCOMPARE(offset, stored ? quint64(2 + width) : quint64(2));
    if (stored)
        QTEST(storedValue(track.data(), 9), "value");
}

void TestTrackParse::vectors()
{
    // Time of arrival: 5-byte stamp, 1-byte tag, 2-byte sequence, all unsigned.
    QScopedPointer<Track> toa(KorvanFactory::createTrack(Track::DW1000_TOA));
    // The columns are read back to back: 0x0102030405 = 4328719365, 0xfe = 254 and 0x0102 = 258.
    // The 0xfe would be -2 if the tag were read as signed.
    const QByteArray record = QByteArray::fromHex("0102030405fe0102");
    quint64 offset = 0;
    toa->parseAndStoreSample(3, record, offset);
    QCOMPARE(offset, quint64(8));
    bool exact = false;
    QCOMPARE(toa->getVectorSample(3, &exact, nullptr, 0), (QList<double>{4328719365.0, 254.0, 258.0}));

    // Signed columns with a scale beside unsigned ones.
    QScopedPointer<Track> stats(KorvanFactory::createTrack(Track::DW1000_DECA_STATS));
    // 0xff38 is -200 and 0x0064 is 100, which the scale 0.01 turns into -2.0 and 1.0. 0xffff stays
    // 65535 because its column is unsigned.
    offset = 0;
    stats->parseAndStoreSample(4, QByteArray::fromHex("ff380064ffff0001"), offset);
    QCOMPARE(stats->getVectorSample(4, &exact, nullptr, 0), (QList<double>{-2.0, 1.0, 65535.0, 1.0}));

    // A record that ends inside the sample stores nothing.
    QTest::ignoreMessage(QtDebugMsg, "Tried to parse vector after end of stream.");
    offset = 0;
    toa->parseAndStoreSample(5, QByteArray::fromHex("0102030405fe01"), offset);
    // The record is one byte short of the 8 needed. The one sample counted is number 3 from the
    // start of this test, as the same track is used again.
    QCOMPARE(toa->getNumberOfSamples(), 1u);
}

// Rows with index -1 hold integers, where normalising removes any common factor. The 384 and 385
// rows hold fixed point in units of 1/65536.
void TestTrackParse::quaternionReorder_data()
{
    QTest::addColumn<int>("trackId");
    QTest::addColumn<int>("configIndex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<double>>("expected");

    // The record holds a, b, c, d; the quaternion is (w = d, x = c, y = b, z = a),
    // normalised in single precision, stored as [w, x, -y, -z].
    QTest::newRow("320 scalar part last") << int(Track::MPU9250_FUS_Q_DMP) << -1
                                          << QByteArray::fromHex("000000000000000000000000" "00000002")
                                          << QList<double>{1.0, 0.0, -0.0, -0.0};
    // Single-precision parts divided by the length taken in double precision.
    const double n = std::sqrt(30.0);
    QTest::newRow("321 normalised") << int(Track::MPU9250_FUS_Q_FUS) << -1
                                    << QByteArray::fromHex("00000001000000020000000300000004")
                                    << QList<double>{double(float(4.0 / n)), double(float(3.0 / n)),
                                                     -double(float(2.0 / n)), -double(float(1.0 / n))};
    // The third word 0x00010000 is 65536, which the scale makes 1.0. It is c, so it ends up as x.
    QTest::newRow("384 fixed point, unit length kept") << int(Track::MPU9250_FUS_MAD) << 3
                                                       << QByteArray::fromHex("00000000000000000001000000000000")
                                                       << QList<double>{0.0, 1.0, -0.0, -0.0};
    // 0x00030000 is 3.0 after scaling, and only the normalising step brings w to 1.0.
    QTest::newRow("385 fixed point, normalised") << int(Track::MPU9250_FUS_MAH) << 0
                                                 << QByteArray::fromHex("00000000000000000000000000030000")
                                                 << QList<double>{1.0, 0.0, -0.0, -0.0};
}

void TestTrackParse::quaternionReorder()
{
    QFETCH(int, trackId);
    QFETCH(int, configIndex);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<double>, expected);
    QScopedPointer<Track> track(KorvanFactory::createTrack(trackId));
    if (configIndex >= 0)
        track->setConfigIndex(quint8(configIndex));
    quint64 offset = 0;
    track->parseAndStoreSample(1, bytes, offset);
    QCOMPARE(offset, quint64(16));
    bool exact = false;
    const QList<double> stored = track->getVectorSample(1, &exact, nullptr, 0);
    QVERIFY(exact);
    // Has to come before the loop, which indexes four elements. A failed QCOMPARE leaves the
    // function.
    QCOMPARE(stored.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(stored[i], expected[i]);
        // 0.0 and -0.0 compare as equal, so the sign bit is checked separately to prove that y and
        // z were negated even when they are zero.
        QCOMPARE(std::signbit(stored[i]), std::signbit(expected[i]));
    }
}

void TestTrackParse::transforms()
{
    QScopedPointer<Track> target(KorvanFactory::createTrack(Track::DSP_VELOR_COUNTS_X_TARGET));
    target->setTrackWidth(4);
    // The target counts are unsigned: nothing below 0 reaches the clamp.
    const QList<QPair<qint32, double>> cases{{1500, 1000.0}, {1000, 1000.0}, {1001, 1000.0}, {999, 999.0}, {0, 0.0}};
    quint32 sample = 0;
    for (const auto &c : cases) {
        QByteArray bytes(4, 0);
        qToBigEndian(c.first, bytes.data());
        quint64 offset = 0;
        // The sample number is raised before use, so the cases take 1 to 5 and stay clear of
        // sample 100 below.
        target->parseAndStoreSample(++sample, bytes, offset);
        QCOMPARE(storedValue(target.data(), sample), c.second);
    }
    // Only parsed values are transformed.
    target->addScalarSample(100, 1500.0);
    QCOMPARE(storedValue(target.data(), 100), 1500.0);

    // The clamp belongs to the target id alone: 0x05dc = 1500 passes unchanged on the plain counts
    // track.
    QScopedPointer<Track> plain(KorvanFactory::createTrack(Track::DSP_VELOR_COUNTS_X));
    plain->setTrackWidth(4);
    quint64 offset = 0;
    plain->parseAndStoreSample(1, QByteArray::fromHex("000005dc"), offset);
    QCOMPARE(storedValue(plain.data(), 1), 1500.0);

    // A flight time of 400 ms is a jump of g * t^2 / 8 = 19.62 cm.
    QScopedPointer<Track> jump(KorvanFactory::createTrack(Track::DSP_SQUAT_JUMP_TIME));
    jump->setTrackWidth(2);
    offset = 0;
    jump->parseAndStoreSample(1, QByteArray::fromHex("0190"), offset);
    // 0x0190 is 400 ms, taken as 0.4 s; the factor 100 turns metres into centimetres.
    QCOMPARE(storedValue(jump.data(), 1), 0.4 * 0.4 * 9.81 / 8.0 * 100.0);
}

void TestTrackParse::batchFromRecordParser()
{
    QScopedPointer<Track> track(KorvanFactory::createTrack(Track::MPU9250_ACC_X_RAW));
    track->setTrackWidth(2);
    track->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);
    // The batch goes in through the SampleSink interface, the side of the track that the record
    // parser sees.
    SampleSink *sink = track.data();
    const QByteArray data = QByteArray::fromHex("0800" "ffff" "f800" "1234");
    const quint32 numbers[] = {100, 101, 103};
    // The offsets jump over the two bytes 0xffff at position 2, just as the numbers leave out 102.
    // A track that read the data in sequence would store -1/2048 as its second value.
    const int offsets[] = {0, 4, 6};
    sink->storeSamples(data, 2, numbers, offsets, 3);
    const auto pairs = track->getScalarSamplePairs(0, 1000);
    QCOMPARE(pairs.first, (QList<quint32>{100, 101, 103}));
    QCOMPARE(pairs.second, (QList<double>{1.0, -1.0, double(0x1234) / 2048.0}));
}

// The .moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file;
// without it the meta-object code would be missing at link time.
KORVAN_TEST_MAIN(TestTrackParse)
#include "tst_trackparse.moc"
