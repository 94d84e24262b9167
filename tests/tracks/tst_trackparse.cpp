// Decoding device samples into tracks: scalar widths 1, 2, 3, 4, 5 and 8, signed
// and unsigned, scales from the catalogue and the configuration index, vector
// columns, the reorder of device quaternions, the value transforms, and the
// batch hand-over of the record parser.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "track.h"
#include "trackchunk.h"
#include "tracktypeinfo.h"

#include <QSet>
#include <QtTest>

#include <cmath>

namespace {

// A type whose parsed values stop at a ceiling, entered the way an edition enters its own
// (unsigned, like the counts of a target).
constexpr quint16 kCappedType = 40400;

double storedValue(Track *track, quint32 sample)
{
    bool exact = false;
    const double value = track->getScalarSample(sample, &exact, nullptr, 0);
    return exact ? value : std::nan("");
}

} // namespace

class TestTrackParse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixtures::trackThread();
        QVERIFY(registerTrackTypes({{kCappedType, "Capped", "Capped", "cp2s", SampleScalar, false, 1.0, -1,
                                     false, nullptr, 1000.0}}));
    }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void scalars_data();
    void scalars();
    void vectors();
    void bedSensorColumns();
    void quaternionReorder_data();
    void quaternionReorder();
    void transforms();
    void batchFromRecordParser();
    void sampleEndingAtTheBufferEnd_data();
    void sampleEndingAtTheBufferEnd();
    void batchMatchesSampleBySample_data();
    void batchMatchesSampleBySample();
};

void TestTrackParse::scalars_data()
{
    QTest::addColumn<int>("trackId");
    QTest::addColumn<int>("configIndex"); // -1: not set
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");

    const int battery = Track::GPIO_BATT_VOLT;  // signed, scale 1
    const int heartRate = Track::BLE_HEARTRATE; // unsigned, scale 1
    const int pressure = Track::MS5637_PRESS;   // signed, scale 0.01
    const int acc = Track::MPU9250_ACC_X_RAW;   // signed, scale from the configuration index

    QTest::newRow("1 signed") << battery << -1 << 1 << QByteArray::fromHex("80") << true << -128.0;
    QTest::newRow("1 unsigned") << heartRate << -1 << 1 << QByteArray::fromHex("80") << true << 128.0;
    QTest::newRow("2 signed") << battery << -1 << 2 << QByteArray::fromHex("fffe") << true << -2.0;
    QTest::newRow("2 unsigned") << heartRate << -1 << 2 << QByteArray::fromHex("fffe") << true << 65534.0;
    QTest::newRow("2 signed, scale 0.01")
        << pressure << -1 << 2 << QByteArray::fromHex("7fff") << true << 32767 * 0.01;
    QTest::newRow("4 signed") << battery << -1 << 4 << QByteArray::fromHex("ffffffff") << true << -1.0;
    QTest::newRow("4 unsigned") << heartRate << -1 << 4 << QByteArray::fromHex("ffffffff") << true
                                << 4294967295.0;
    QTest::newRow("4 signed minimum, scale 0.01")
        << pressure << -1 << 4 << QByteArray::fromHex("80000000") << true << -2147483648.0 * 0.01;
    QTest::newRow("5 on a signed track is unsigned")
        << battery << -1 << 5 << QByteArray::fromHex("fffffffffe") << true << 1099511627774.0;
    QTest::newRow("5 unsigned") << heartRate << -1 << 5 << QByteArray::fromHex("0000000100") << true << 256.0;
    QTest::newRow("8 signed") << battery << -1 << 8 << QByteArray::fromHex("ffffffffffffffff") << true
                              << -1.0;
    QTest::newRow("8 unsigned") << heartRate << -1 << 8 << QByteArray::fromHex("ffffffffffffffff") << true
                                << 18446744073709551615.0;
    QTest::newRow("8 signed, scale 0.01")
        << pressure << -1 << 8 << QByteArray::fromHex("0000000000002710") << true << 100.0;
    QTest::newRow("acc low range") << acc << 0 << 2 << QByteArray::fromHex("4000") << true << 1.0;
    QTest::newRow("acc high range") << acc << 2 << 2 << QByteArray::fromHex("f800") << true << -1.0;
    QTest::newRow("3 signed") << battery << -1 << 3 << QByteArray::fromHex("fffffe") << true << -2.0;
    QTest::newRow("width 6 is not decoded")
        << battery << -1 << 6 << QByteArray::fromHex("000000000001") << false << 0.0;
    QTest::newRow("too few bytes") << battery << -1 << 4 << QByteArray::fromHex("000001") << false << 0.0;
}

void TestTrackParse::scalars()
{
    QFETCH(int, trackId);
    QFETCH(int, configIndex);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stored);
    QScopedPointer<Track> track(TrackFactory::createTrack(trackId));
    track->setTrackWidth(quint8(width));
    if (configIndex >= 0)
        track->setConfigIndex(quint8(configIndex));
    // Two bytes of the record before the sample.
    const QByteArray data = QByteArray::fromHex("aa55") + bytes;
    quint64 offset = 2;
    track->parseAndStoreSample(9, data, offset);
    QCOMPARE(track->getNumberOfSamples(), stored ? 1u : 0u);
    QCOMPARE(offset, stored ? quint64(2 + width) : quint64(2));
    if (stored)
        QTEST(storedValue(track.data(), 9), "value");
}

void TestTrackParse::vectors()
{
    // Time of arrival: 5-byte stamp, 1-byte tag, 2-byte sequence, all unsigned.
    QScopedPointer<Track> toa(TrackFactory::createTrack(Track::DW1000_TOA));
    const QByteArray record = QByteArray::fromHex("0102030405fe0102");
    quint64 offset = 0;
    toa->parseAndStoreSample(3, record, offset);
    QCOMPARE(offset, quint64(8));
    bool exact = false;
    QCOMPARE(toa->getVectorSample(3, &exact, nullptr, 0), (QList<double>{4328719365.0, 254.0, 258.0}));

    // Signed columns with a scale beside unsigned ones.
    QScopedPointer<Track> stats(TrackFactory::createTrack(Track::DW1000_DECA_STATS));
    offset = 0;
    stats->parseAndStoreSample(4, QByteArray::fromHex("ff380064ffff0001"), offset);
    QCOMPARE(stats->getVectorSample(4, &exact, nullptr, 0), (QList<double>{-2.0, 1.0, 65535.0, 1.0}));

    // A record that ends inside the sample stores nothing.
    QTest::ignoreMessage(QtDebugMsg, "Tried to parse vector after end of stream.");
    offset = 0;
    toa->parseAndStoreSample(5, QByteArray::fromHex("0102030405fe01"), offset);
    QCOMPARE(toa->getNumberOfSamples(), 1u);
}

// The bed sensor's record: eight signed 3-byte columns. Expected values are decoded here from the
// bytes as the column definition says, independently of the track's readers.
void TestTrackParse::bedSensorColumns()
{
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(Track::W40_BED_SENSOR_TRACK_RAW);
    QCOMPARE(info.columns.size(), 8);
    const QByteArray record = QByteArray::fromHex("000001ffffff7fffff800000123456edcba0000000010203");
    QList<double> expected;
    int at = 0;
    for (const TrackColumnInfo &column : info.columns) {
        QCOMPARE(int(column.width), 3);
        qint64 raw = 0;
        for (int i = 0; i < column.width; ++i)
            raw = (raw << 8) | quint8(record.at(at + i));
        if (column.isSigned && raw >= (qint64(1) << (8 * column.width - 1)))
            raw -= qint64(1) << (8 * column.width);
        expected << double(raw) * column.scale;
        at += column.width;
    }
    QCOMPARE(at, record.size());
    // The hand-picked bytes cover both signs and both ends of the range.
    QCOMPARE(expected, (QList<double>{1, -1, 8388607, -8388608, 1193046, -1193056, 0, 66051}));

    // Sample by sample, as the live stream hands them over.
    QScopedPointer<Track> track(TrackFactory::createTrack(Track::W40_BED_SENSOR_TRACK_RAW));
    quint64 offset = 0;
    track->parseAndStoreSample(7, record, offset);
    QCOMPARE(offset, quint64(record.size()));
    bool exact = false;
    QCOMPARE(track->getVectorSample(7, &exact, nullptr, 0), expected);
    QVERIFY(exact);

    // In a batch, as the record parser hands an uploaded page over.
    QScopedPointer<Track> batched(TrackFactory::createTrack(Track::W40_BED_SENSOR_TRACK_RAW));
    const QByteArray page = QByteArray(5, '\0') + record + record;
    const quint32 numbers[] = {20, 21};
    const int offsets[] = {5, 5 + int(record.size())};
    static_cast<SampleSink *>(batched.data())->storeSamples(page, record.size(), numbers, offsets, 2);
    const auto pairs = batched->getVectorSamplePairs(0, 100);
    QCOMPARE(pairs.first, (QList<quint32>{20, 21}));
    QCOMPARE(pairs.second, (QList<QList<double>>{expected, expected}));
}

void TestTrackParse::quaternionReorder_data()
{
    QTest::addColumn<int>("trackId");
    QTest::addColumn<int>("configIndex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<double>>("expected");

    // The record holds a, b, c, d; the quaternion is (w = d, x = c, y = b, z = a),
    // normalised in single precision, stored as [w, x, -y, -z].
    QTest::newRow("320 scalar part last") << int(Track::MPU9250_FUS_Q_DMP) << -1
                                          << QByteArray::fromHex("000000000000000000000000"
                                                                 "00000002")
                                          << QList<double>{1.0, 0.0, -0.0, -0.0};
    // Single-precision parts divided by the length taken in double precision.
    const double n = std::sqrt(30.0);
    QTest::newRow("321 normalised") << int(Track::MPU9250_FUS_Q_FUS) << -1
                                    << QByteArray::fromHex("00000001000000020000000300000004")
                                    << QList<double>{double(float(4.0 / n)), double(float(3.0 / n)),
                                                     -double(float(2.0 / n)), -double(float(1.0 / n))};
    QTest::newRow("384 fixed point, unit length kept")
        << int(Track::MPU9250_FUS_MAD) << 3 << QByteArray::fromHex("00000000000000000001000000000000")
        << QList<double>{0.0, 1.0, -0.0, -0.0};
    QTest::newRow("385 fixed point, normalised")
        << int(Track::MPU9250_FUS_MAH) << 0 << QByteArray::fromHex("00000000000000000000000000030000")
        << QList<double>{1.0, 0.0, -0.0, -0.0};
}

void TestTrackParse::quaternionReorder()
{
    QFETCH(int, trackId);
    QFETCH(int, configIndex);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<double>, expected);
    QScopedPointer<Track> track(TrackFactory::createTrack(trackId));
    if (configIndex >= 0)
        track->setConfigIndex(quint8(configIndex));
    quint64 offset = 0;
    track->parseAndStoreSample(1, bytes, offset);
    QCOMPARE(offset, quint64(16));
    bool exact = false;
    const QList<double> stored = track->getVectorSample(1, &exact, nullptr, 0);
    QVERIFY(exact);
    QCOMPARE(stored.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(stored[i], expected[i]);
        QCOMPARE(std::signbit(stored[i]), std::signbit(expected[i]));
    }
}

void TestTrackParse::transforms()
{
    QScopedPointer<Track> target(TrackFactory::createTrack(kCappedType));
    target->setTrackWidth(4);
    // The capped values are unsigned: nothing below 0 reaches the clamp.
    const QList<QPair<qint32, double>> cases{
        {1500, 1000.0}, {1000, 1000.0}, {1001, 1000.0}, {999, 999.0}, {0, 0.0}};
    quint32 sample = 0;
    for (const auto &c : cases) {
        QByteArray bytes(4, 0);
        qToBigEndian(c.first, bytes.data());
        quint64 offset = 0;
        target->parseAndStoreSample(++sample, bytes, offset);
        QCOMPARE(storedValue(target.data(), sample), c.second);
    }
    // Only parsed values are transformed.
    target->addScalarSample(100, 1500.0);
    QCOMPARE(storedValue(target.data(), 100), 1500.0);

    QScopedPointer<Track> plain(TrackFactory::createTrack(Track::GPIO_BATT_VOLT));
    plain->setTrackWidth(4);
    quint64 offset = 0;
    plain->parseAndStoreSample(1, QByteArray::fromHex("000005dc"), offset);
    QCOMPARE(storedValue(plain.data(), 1), 1500.0);

    // A flight time of 400 ms is a jump of g * t^2 / 8 = 19.62 cm.
    QScopedPointer<Track> jump(TrackFactory::createTrack(Track::DSP_SQUAT_JUMP_TIME));
    jump->setTrackWidth(2);
    offset = 0;
    jump->parseAndStoreSample(1, QByteArray::fromHex("0190"), offset);
    QCOMPARE(storedValue(jump.data(), 1), 0.4 * 0.4 * 9.81 / 8.0 * 100.0);
}

void TestTrackParse::batchFromRecordParser()
{
    QScopedPointer<Track> track(TrackFactory::createTrack(Track::MPU9250_ACC_X_RAW));
    track->setTrackWidth(2);
    track->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);
    SampleSink *sink = track.data();
    const QByteArray data = QByteArray::fromHex("0800"
                                                "ffff"
                                                "f800"
                                                "1234");
    const quint32 numbers[] = {100, 101, 103};
    const int offsets[] = {0, 4, 6};
    sink->storeSamples(data, 2, numbers, offsets, 3);
    const auto pairs = track->getScalarSamplePairs(0, 1000);
    QCOMPARE(pairs.first, (QList<quint32>{100, 101, 103}));
    QCOMPARE(pairs.second, (QList<double>{1.0, -1.0, double(0x1234) / 2048.0}));
}

// A sample whose last byte is the buffer's last byte is whole, wherever it stands in the batch; one
// byte more than the buffer holds is not.
void TestTrackParse::sampleEndingAtTheBufferEnd_data()
{
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QList<quint32>>("stored");
    QTest::addColumn<QList<double>>("values");
    // Big-endian 16-bit counts of 1/2048: 0x0800 is 1, 0x1000 is 2, 0xf800 is -1.
    QTest::newRow("every sample inside, the last one up to the end")
        << QList<int>{0, 2, 4} << QList<quint32>{1, 2, 3} << QList<double>{1.0, 2.0, -1.0};
    QTest::newRow("after a sample outside the buffer")
        << QList<int>{0, 10, 4} << QList<quint32>{1, 3} << QList<double>{1.0, -1.0};
    QTest::newRow("one byte beyond the end") << QList<int>{0, 5} << QList<quint32>{1} << QList<double>{1.0};
}

void TestTrackParse::sampleEndingAtTheBufferEnd()
{
    QFETCH(QList<int>, offsets);
    QFETCH(QList<quint32>, stored);
    QFETCH(QList<double>, values);
    QScopedPointer<Track> track(TrackFactory::createTrack(Track::MPU9250_ACC_X_RAW));
    track->setTrackWidth(2);
    track->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);
    const QByteArray data = QByteArray::fromHex("0800"
                                                "1000"
                                                "f800");
    QVector<quint32> numbers;
    QVector<int> at;
    for (int i = 0; i < offsets.size(); ++i) {
        numbers << quint32(i + 1);
        at << offsets[i];
    }
    static_cast<SampleSink *>(track.data())
        ->storeSamples(data, 2, numbers.constData(), at.constData(), offsets.size());
    const auto pairs = track->getScalarSamplePairs(0, 1000);
    QCOMPARE(pairs.first, stored);
    QCOMPARE(pairs.second, values);
}

// The batch path of storeSamples (bulk decode, bulk append to the write chunk) must store exactly
// what handing the same samples one by one to parseAndStoreSample stores: values, numbers, value
// ranges and chunk boundaries, whatever the order of the numbers.
void TestTrackParse::batchMatchesSampleBySample_data()
{
    QTest::addColumn<int>("trackId");
    QTest::addColumn<int>("width");     // scalar tracks; vectors take their columns
    QTest::addColumn<QString>("order"); // how the sample numbers run
    QTest::addColumn<int>("count");
    // Whether the buffer ends with the last sample's last byte; otherwise that byte is missing.
    QTest::addColumn<bool>("lastSampleWhole");

    QTest::newRow("scalar 2 signed, ascending")
        << int(Track::MPU9250_ACC_X_RAW) << 2 << "ascending" << 5000 << false;
    QTest::newRow("scalar 1 unsigned, gaps") << int(Track::BLE_HEARTRATE) << 1 << "gaps" << 5000 << false;
    QTest::newRow("scalar 4 signed, scale") << int(Track::MS5637_PRESS) << 4 << "ascending" << 3000 << false;
    QTest::newRow("scalar 5, unsigned always")
        << int(Track::GPIO_BATT_VOLT) << 5 << "ascending" << 2000 << false;
    QTest::newRow("scalar 8 signed") << int(Track::GPIO_BATT_VOLT) << 8 << "ascending" << 2000 << false;
    QTest::newRow("scalar, out of order and repeats")
        << int(Track::GPIO_BATT_VOLT) << 2 << "shuffled" << 4000 << false;
    QTest::newRow("scalar, wraps back to 0") << int(Track::GPIO_BATT_VOLT) << 2 << "restart" << 4000 << false;
    QTest::newRow("scalar, over several chunks")
        << int(Track::GPIO_BATT_VOLT) << 2 << "ascending" << 230000 << false;
    QTest::newRow("scalar width 3 signed") << int(Track::GPIO_BATT_VOLT) << 3 << "ascending" << 3000 << false;
    QTest::newRow("scalar width 6, not decoded")
        << int(Track::GPIO_BATT_VOLT) << 6 << "ascending" << 100 << false;
    QTest::newRow("values capped at a ceiling") << int(kCappedType) << 2 << "ascending" << 3000 << false;
    QTest::newRow("squat jump heights") << int(Track::DSP_SQUAT_JUMP_TIME) << 2 << "gaps" << 2000 << false;
    QTest::newRow("vector 3 x 2, ascending")
        << int(Track::MPU9250_ACC_XYZ_RAW) << 6 << "ascending" << 5000 << false;
    QTest::newRow("vector, out of order and repeats")
        << int(Track::MPU9250_ACC_XYZ_RAW) << 6 << "shuffled" << 4000 << false;
    QTest::newRow("vector, over several chunks")
        << int(Track::MPU9250_ACC_XYZ_RAW) << 6 << "ascending" << 210000 << false;
    QTest::newRow("vector of mixed columns") << int(Track::DW1000_DECA_STATS) << 8 << "gaps" << 3000 << false;
    QTest::newRow("bed sensors, 3-byte columns")
        << int(Track::W40_BED_SENSOR_TRACK_RAW) << 24 << "gaps" << 3000 << false;
    QTest::newRow("quaternions, one by one")
        << int(Track::MPU9250_FUS_Q_FUS) << 16 << "ascending" << 1000 << false;
    // The last sample ends exactly where the buffer ends: it is whole and stored, on the batch path
    // as on the path sample by sample.
    QTest::newRow("scalar 2, the last sample up to the end")
        << int(Track::MPU9250_ACC_X_RAW) << 2 << "ascending" << 5000 << true;
    QTest::newRow("scalar 3, the last sample up to the end")
        << int(Track::GPIO_BATT_VOLT) << 3 << "gaps" << 3000 << true;
    QTest::newRow("scalar 8, one sample up to the end")
        << int(Track::GPIO_BATT_VOLT) << 8 << "ascending" << 1 << true;
    QTest::newRow("vector 3 x 2, the last sample up to the end")
        << int(Track::MPU9250_ACC_XYZ_RAW) << 6 << "ascending" << 5000 << true;
    QTest::newRow("vector of mixed columns, the last sample up to the end")
        << int(Track::DW1000_DECA_STATS) << 8 << "shuffled" << 3000 << true;
    QTest::newRow("bed sensors, the last sample up to the end")
        << int(Track::W40_BED_SENSOR_TRACK_RAW) << 24 << "ascending" << 3000 << true;
    QTest::newRow("quaternions, the last sample up to the end")
        << int(Track::MPU9250_FUS_Q_FUS) << 16 << "ascending" << 1000 << true;
}

void TestTrackParse::batchMatchesSampleBySample()
{
    QFETCH(int, trackId);
    QFETCH(int, width);
    QFETCH(QString, order);
    QFETCH(int, count);
    QFETCH(bool, lastSampleWhole);

    // Samples `width` bytes apart in one buffer.
    QByteArray data(count * width - (lastSampleWhole ? 0 : 1), Qt::Uninitialized);
    quint32 state = quint32(trackId) * 2654435761u + quint32(count);
    for (char &c : data) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    QVector<quint32> numbers(count);
    QVector<int> offsets(count);
    quint32 number = 1000;
    for (int i = 0; i < count; ++i) {
        offsets[i] = i * width;
        if (order == "gaps")
            number += 1 + (i % 7 == 0 ? 5 : 0);
        else if (order == "shuffled")
            number = 500 + quint32((i * 7919) % 1500); // jumps back and forth, with repeats
        else if (order == "restart" && i == count / 2)
            number = 0;
        else
            ++number;
        numbers[i] = number;
    }

    const auto makeTrack = [&](quint64 measurementId) {
        Track *track = TrackFactory::createTrack(quint16(trackId));
        track->setMeasurementId(measurementId);
        track->setDeviceSerial(0xB47C);
        if (track->getSampleKind() == SampleScalar)
            track->setTrackWidth(quint8(width));
        return track;
    };
    QScopedPointer<Track> batched(makeTrack(0xB47C01));
    QScopedPointer<Track> single(makeTrack(0xB47C02));
    // Batches of uneven size, as pages hand them over.
    for (int from = 0; from < count;) {
        const int n = qMin(count - from, 1 + (from * 31 + 97) % 400);
        static_cast<SampleSink *>(batched.data())
            ->storeSamples(data, width, numbers.constData() + from, offsets.constData() + from, n);
        from += n;
    }
    for (int i = 0; i < count; ++i) {
        quint64 offset = quint64(offsets[i]);
        single->parseAndStoreSample(numbers[i], data, offset);
    }

    // Every sample whose bytes are all in the buffer is stored, once per number; a scalar width
    // the decoder does not read stores nothing.
    QSet<quint32> whole;
    for (int i = 0; i < count - (lastSampleWhole ? 0 : 1); ++i)
        whole.insert(numbers[i]);
    const bool undecodable = batched->getSampleKind() == SampleScalar && width == 6;
    const quint32 expected = undecodable ? 0 : quint32(whole.size());
    QCOMPARE(batched->getNumberOfSamples(), expected);
    QCOMPARE(single->getNumberOfSamples(), expected);
    if (batched->getSampleKind() == SampleScalar) {
        QCOMPARE(batched->getScalarSamplePairs(0, 0xFFFFFFFFu), single->getScalarSamplePairs(0, 0xFFFFFFFFu));
    } else {
        QCOMPARE(batched->getVectorSamplePairs(0, 0xFFFFFFFFu), single->getVectorSamplePairs(0, 0xFFFFFFFFu));
    }
    const QList<TrackChunk *> chunksA = batched->getTrackChunks();
    const QList<TrackChunk *> chunksB = single->getTrackChunks();
    QCOMPARE(chunksA.size(), chunksB.size());
    if (count > 100000)
        QVERIFY(chunksA.size() >= 2);
    for (int i = 0; i < chunksA.size(); ++i) {
        QCOMPARE(chunksA[i]->getMinSample(), chunksB[i]->getMinSample());
        QCOMPARE(chunksA[i]->getMaxSample(), chunksB[i]->getMaxSample());
        QCOMPARE(chunksA[i]->getNumberOfSamples(), chunksB[i]->getNumberOfSamples());
        QCOMPARE(chunksA[i]->getMinValue(), chunksB[i]->getMinValue());
        QCOMPARE(chunksA[i]->getMaxValue(), chunksB[i]->getMaxValue());
    }
}

KORVAN_TEST_MAIN(TestTrackParse)
#include "tst_trackparse.moc"
