// A chunk on its own: point lookups with distance and direction, range reads,
// replacing samples, value ranges, usage counts and releasing memory, and the
// sorted-array storage behind it (out-of-order inserts, removal, memory held).

#include "testenvironment.h"
#include "trackfixtures.h"

#include "sampleseries.h"
#include "track.h"
#include "trackchunk.h"

#include <QtTest>

#include <cfloat>

namespace {

// Every chunk here carries these two ids, so chunks of one track type differ only in the remaining
// constructor arguments.
constexpr quint64 kMid = 0xabc;
constexpr quint64 kSerial = 0x123;

// A chunk open for writing (counts as loaded) of a scalar track, without owner.
TrackChunk *scalarChunk()
{
    // The caller must delete the chunk; the tests hold it in a QScopedPointer.
    auto *chunk = new TrackChunk(nullptr, kMid, kSerial, Track::MPU9250_ACC_X_RAW, SampleScalar, 0, 0, false, true);
    // Gaps of ten leave numbers between the samples: 25 is 5 away from both 20 and 30, which the
    // distance rows of scalarLookup_data count on. Each value is its number divided by ten, so
    // picking the wrong neighbour shows in the value.
    chunk->addScalarSample(10, 1.0);
    chunk->addScalarSample(20, 2.0);
    chunk->addScalarSample(30, 3.0);
    return chunk;
}

} // namespace

// Holds no data of its own: each test builds its chunks afresh, and only the track thread is
// shared by them all.
class TestTrackChunk : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test and cleanupTestCase once after the last, not
    // around each test.
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    // Qt Test pairs the _data slot with the slot of the same name and runs the latter once per
    // row.
    void scalarLookup_data();
    void scalarLookup();
    void vectorAndMapLookups();
    void rangeReads();
    void replaceAndValueRange();
    void usageAndRelease();
    void seriesOutOfOrder();
    void seriesMemory();
    void recordHintCoversTheRecord_data();
    void recordHintCoversTheRecord();
};

void TestTrackChunk::scalarLookup_data()
{
    QTest::addColumn<quint32>("sample");
    QTest::addColumn<quint32>("distance");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("near");
    QTest::addColumn<quint32>("found");

    // Must equal the start value of found in scalarLookup, or the rows that find nothing would
    // fail.
    const quint32 none = 0xdeadu; // the found number stays untouched
    QTest::newRow("exact with distance 0") << 20u << 0u << 0 << 2.0 << true << false << 20u;
    // Direction 0 takes the neighbour below (20), direction 1 the one above (30).
    QTest::newRow("between, backward") << 25u << 100u << 0 << 2.0 << false << true << 20u;
    QTest::newRow("between, forward") << 25u << 100u << 1 << 3.0 << false << true << 30u;
    // The limit is strict: 25 - 20 = 5 is not less than 5, while the distance 6 of the next row
    // lets the same sample in.
    QTest::newRow("neighbour at the distance is not near") << 25u << 5u << 0 << 0.0 << false << false << none;
    QTest::newRow("neighbour just inside the distance") << 25u << 6u << 0 << 2.0 << false << true << 20u;
    QTest::newRow("distance 0 never near") << 21u << 0u << 1 << 0.0 << false << false << none;
    // Sample 30 is only 5 away, yet a lookup needs some sample at or above the number asked for.
    // Below the first sample there is one, so the next row falls back to 10 even when searching
    // backward.
    QTest::newRow("above every sample finds nothing") << 35u << 0xFFFFFFFFu << 0 << 0.0 << false << false << none;
    QTest::newRow("below the first, backward keeps the first") << 5u << 100u << 0 << 1.0 << false << true << 10u;
    QTest::newRow("unlimited distance") << 15u << 0xFFFFFFFFu << 1 << 2.0 << false << true << 20u;
}

void TestTrackChunk::scalarLookup()
{
    QFETCH(quint32, sample);
    QFETCH(quint32, distance);
    QFETCH(int, direction);
    QScopedPointer<TrackChunk> chunk(scalarChunk());
    // Both start as true, so an expected false proves that the lookup wrote the flag, also when it
    // found nothing.
    bool exact = true, near = true;
    quint32 found = 0xdeadu;
    const double value = chunk->getScalarSample(sample, &exact, &near, distance, direction, &found);
    QTEST(value, "value");
    QTEST(exact, "exact");
    QTEST(near, "near");
    QTEST(found, "found");
    // Null pointers are allowed.
    chunk->getScalarSample(sample, nullptr, nullptr, distance, direction, nullptr);
    // Lookups must leave no usage behind: with a count above 0 releaseData refuses to free the
    // chunk.
    QCOMPARE(chunk->getUsageCount(), 0);
}

void TestTrackChunk::vectorAndMapLookups()
{
    TrackChunk vectors(nullptr, kMid, kSerial, Track::MPU9250_ACC_XYZ_RAW, SampleVector, 0, 0, false, true);
    vectors.addVectorSample(100, QList<double>{1, 2, 3});
    vectors.addVectorSample(200, QList<double>{4, 5, 6});
    // One value against the stored three, so the default can't be mistaken for a sample.
    const QList<double> fallback{-1};
    bool exact = true, near = true;
    QCOMPARE(vectors.getVectorSample(200, &exact, &near, 0, fallback), (QList<double>{4, 5, 6}));
    QVERIFY(exact && !near);
    // Vector lookups always search downward.
    QCOMPARE(vectors.getVectorSample(150, &exact, &near, 51, fallback), (QList<double>{1, 2, 3}));
    QVERIFY(!exact && near);
    // 150 - 100 = 50 is not less than 50: the same strict limit as for scalars.
    QCOMPARE(vectors.getVectorSample(150, &exact, &near, 50, fallback), fallback);
    QVERIFY(!exact && !near);
    // No sample at or above the number: the default, flags untouched.
    exact = near = true;
    QCOMPARE(vectors.getVectorSample(201, &exact, &near, 1000, fallback), fallback);
    QVERIFY(exact && near);

    TrackChunk maps(nullptr, kMid, kSerial, Track::USER_TAG_ONE, SampleVariantMap, 0, 0, false, true);
    // Not an empty map despite its name: the key tells the returned default from a
    // default-constructed map.
    const QVariantMap empty{{"none", true}};
    exact = near = true;
    QCOMPARE(maps.getVariantMapSample(5, &exact, &near, 10, empty), empty);
    QVERIFY(exact && near); // an empty chunk does not touch the flags
    maps.addVariantMapSample(7, QVariantMap{{"label", "start"}});
    QCOMPARE(maps.getVariantMapSample(7, &exact, &near, 0, empty).value("label").toString(), QStringLiteral("start"));
    QVERIFY(exact && !near);
    // Sample 7 lies above 6, so the search does run and clears both flags, unlike in the empty
    // chunk.
    QCOMPARE(maps.getVariantMapSample(6, &exact, &near, 0, empty), empty);
    QVERIFY(!exact && !near);
}

void TestTrackChunk::rangeReads()
{
    QScopedPointer<TrackChunk> chunk(scalarChunk());
    auto all = chunk->getScalarSamplePairs(0, 100);
    QCOMPARE(all.first, (QList<quint32>{10, 20, 30}));
    QCOMPARE(all.second, (QList<double>{1, 2, 3}));
    // Both bounds are inclusive.
    auto cut = chunk->getScalarSamplePairs(20, 30);
    QCOMPARE(cut.first, (QList<quint32>{20, 30}));
    QCOMPARE(cut.second, (QList<double>{2, 3}));
    QVERIFY(chunk->getScalarSamplePairs(21, 29).first.isEmpty());
    // Reversed bounds give an empty result.
    QVERIFY(chunk->getScalarSamplePairs(30, 10).first.isEmpty());
}

void TestTrackChunk::replaceAndValueRange()
{
    TrackChunk empty(nullptr, kMid, kSerial, Track::MPU9250_ACC_X_RAW, SampleScalar, 0, 0, false, true);
    // Without samples the lowest value lies above the highest. DBL_MIN is the smallest positive
    // normal double, so a maximum merely compared against it would never take in the negative
    // values below.
    QCOMPARE(empty.getMinValue(), DBL_MAX);
    QCOMPARE(empty.getMaxValue(), DBL_MIN);

    TrackChunk chunk(nullptr, kMid, kSerial, Track::MPU9250_ACC_X_RAW, SampleScalar, 0, 0, false, true);
    chunk.addScalarSample(5, -4.0);
    chunk.addScalarSample(6, -2.5);
    QCOMPARE(chunk.getMinValue(), -4.0);
    QCOMPARE(chunk.getMaxValue(), -2.5); // all negative: a negative highest value
    chunk.addScalarSample(6, -7.0);      // replaces, the count stays
    QCOMPARE(chunk.getNumberOfSamples(), 2u);
    QCOMPARE(chunk.getScalarSamplePairs(0, 10).second, (QList<double>{-4.0, -7.0}));
    QCOMPARE(chunk.getMinValue(), -7.0);
    QCOMPARE(chunk.getMinSample(), 5u);
    QCOMPARE(chunk.getMaxSample(), 6u);
}

void TestTrackChunk::usageAndRelease()
{
    QScopedPointer<TrackChunk> chunk(scalarChunk());
    chunk->setOpenForWriting(false);
    chunk->increaseUsageCount();
    QVERIFY(!chunk->releaseData());
    QCOMPARE(chunk->getScalarSamplePairs(0, 100).first.size(), 3);
    chunk->decreaseUsageCount();
    // A count of -1 would make the next increase reach only 0, and a chunk in use would look free.
    chunk->decreaseUsageCount(); // never below 0
    QCOMPARE(chunk->getUsageCount(), 0);
    QVERIFY(chunk->msSinceLastRelease() < 60000);
    // Unsaved samples are written before the memory goes.
    QVERIFY(chunk->releaseData());
    QVERIFY(!chunk->isDataLoaded());
    QCOMPARE(chunk->bytesHeld(), size_t(0));
    QVERIFY(QFile::exists(chunk->getAbsoluteFileName()));
    QCOMPARE(chunk->getNumberOfSamples(), 3u); // the header stays
    // The next lookup reads the samples again.
    QCOMPARE(chunk->getScalarSample(20, nullptr, nullptr, 0, 0, nullptr), 2.0);

    // Variant-map samples stay in memory on release.
    TrackChunk maps(nullptr, kMid, kSerial, Track::USER_TAG_ONE, SampleVariantMap, 1, 0, false, true);
    maps.addVariantMapSample(3, QVariantMap{{"a", 1}});
    // True does not mean that the memory went: the maps are still held.
    QVERIFY(maps.releaseData());
    QVERIFY(maps.bytesHeld() > 0);
}

void TestTrackChunk::seriesOutOfOrder()
{
    ScalarSeries series;
    // Number 10 comes twice, so seven inserts leave six samples and the later value 1.5 wins.
    const quint32 numbers[] = {50, 10, 30, 20, 40, 10, 60};
    const double values[] = {5, 1, 3, 2, 4, 1.5, 6};
    for (int i = 0; i < 7; ++i)
        series.insert(numbers[i], values[i], 0);
    QCOMPARE(series.size(), 6u);
    QList<quint32> n;
    QList<double> v;
    series.appendRange(0, 100, n, v);
    QCOMPARE(n, (QList<quint32>{10, 20, 30, 40, 50, 60}));
    QCOMPARE(v, (QList<double>{1.5, 2, 3, 4, 5, 6}));
    QVERIFY(series.remove(30));
    QVERIFY(!series.remove(31));
    // With 30 gone the numbers are 10, 20, 40, 50, 60, and the first one not below 30 is 40 at
    // index 2.
    QCOMPARE(series.lowerBound(30), 2u);

    VectorSeries vectors;
    vectors.insert(20, QList<double>{2, 2}, 0);
    vectors.insert(10, QList<double>{1}, 0);
    vectors.insert(30, QList<double>{3, 3, 3}, 0);
    // The middle entry grows from two values to four, so the neighbours must still read back
    // whole. valueAt takes an index, not a sample number.
    vectors.insert(20, QList<double>{9, 9, 9, 9}, 0); // replaced with another length
    QCOMPARE(vectors.valueAt(0), (QList<double>{1}));
    QCOMPARE(vectors.valueAt(1), (QList<double>{9, 9, 9, 9}));
    QCOMPARE(vectors.valueAt(2), (QList<double>{3, 3, 3}));
    QVERIFY(vectors.remove(20));
    QCOMPARE(vectors.size(), 2u);
    QCOMPARE(vectors.valueAt(1), (QList<double>{3, 3, 3}));

    ScalarSeries lower;
    for (quint32 i = 0; i < 10; ++i)
        lower.insert(i, i, 0);
    ScalarSeries upper;
    // The boundary stays below: 0 to 4 remain, 5 to 9 move, so index 4 of upper is number 9.
    lower.moveAbove(4, upper);
    QCOMPARE(lower.size(), 5u);
    QCOMPARE(upper.size(), 5u);
    QCOMPARE(upper.firstNumber(), 5u);
    QCOMPARE(upper.valueAt(4), 9.0);
}

void TestTrackChunk::seriesMemory()
{
    // A chunk filled to its capacity holds no slack beyond it.
    ScalarSeries series;
    for (quint32 i = 0; i < 99968; ++i)
        series.insert(i, i, 99968);
    // Each sample takes 4 bytes for its number and 8 for its double: 99968 * 12 = 1199616. Spare
    // room left by growth would break the equality.
    QCOMPARE(series.bytesHeld(), size_t(99968) * 12);
    series.release();
    QCOMPARE(series.bytesHeld(), size_t(0));
    QVERIFY(series.isEmpty());
}

void TestTrackChunk::recordHintCoversTheRecord_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("columns"); // values per vector sample, alternating with one more
    QTest::addColumn<int>("samples");
    QTest::newRow("empty scalar") << int(SampleScalar) << 0 << 0;
    QTest::newRow("scalar") << int(SampleScalar) << 0 << 40000;
    QTest::newRow("vector") << int(SampleVector) << 3 << 40000;
    QTest::newRow("vector of mixed widths") << int(SampleVector) << 1 << 5000;
}

// A chunk's record is made in room reserved from its hint: the hint must cover the record (or the
// record grows page by page after all) and not claim much more than it.
void TestTrackChunk::recordHintCoversTheRecord()
{
    QFETCH(int, kind);
    QFETCH(int, columns);
    QFETCH(int, samples);
    const quint16 trackId = kind == SampleScalar ? Track::MPU9250_ACC_X_RAW : Track::MPU9250_ACC_XYZ_RAW;
    TrackChunk chunk(nullptr, kMid, kSerial, trackId, SampleKind(kind), 0, 0, false, true);
    for (int i = 0; i < samples; ++i) {
        if (kind == SampleScalar) {
            chunk.addScalarSample(quint32(i * 2), i * 0.25);
        } else {
            QList<double> values;
            // With columns = 3 the samples hold 3, 4, 3, 4 values and so on, so the hint can't
            // rest on one width for all.
            for (int c = 0; c < columns + i % 2; ++c)
                values << i + c * 0.5;
            chunk.addVectorSample(quint32(i * 2), values);
        }
    }
    QByteArray bytes;
    QString path;
    QVERIFY(chunk.recordForSave(&bytes, &path));
    const qint64 hint = chunk.recordBytesHint();
    QVERIFY2(hint >= bytes.size(), qPrintable(QStringLiteral("%1 < %2").arg(hint).arg(bytes.size())));
    // The allowance is a fixed 64 bytes whatever the sample count, so even a single spare byte per
    // sample would fail at 40000 samples.
    QVERIFY2(hint <= bytes.size() + 64, qPrintable(QStringLiteral("%1 > %2").arg(hint).arg(bytes.size())));
}

// The include below brings in the meta-object code through which Qt Test finds the slots; it has
// to follow the class definition.
KORVAN_TEST_MAIN(TestTrackChunk)
#include "tst_trackchunk.moc"
