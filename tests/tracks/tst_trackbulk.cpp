// The bulk paths of a track: a streamed range read (chunk files read straight into plain arrays,
// nothing kept loaded) must give exactly the samples a loaded read gives, across chunk boundaries,
// gaps, samples still in memory, files in another writer's order and damaged files; a bulk append
// (scalars or vectors) must leave the same chunks and samples as appending one sample at a time.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "track.h"
#include "trackchunk.h"

#include <QtTest>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace fixtures;

namespace {

constexpr quint64 kSerial = 0x5b;
constexpr quint16 kTrack = Track::MPU9250_ACC_X_RAW;

double valueOf(quint32 n)
{
    return std::cos(n * 0.0007) * 250.0 + double(n % 11);
}

// Two full chunks and a partial one (210000 samples): 1..150000 without 120000..129999, then 400000..470000.
std::vector<quint32> storedNumbers()
{
    std::vector<quint32> numbers;
    for (quint32 n = 1; n <= 150000; ++n) {
        if (n < 120000 || n > 129999)
            numbers.push_back(n);
    }
    for (quint32 n = 400000; n <= 470000; ++n)
        numbers.push_back(n);
    return numbers;
}

// A track written sample by sample, saved, and read back as a session would find it: every
// chunk known by its header only.
std::unique_ptr<Track> storedTrack(quint64 mid)
{
    {
        std::unique_ptr<Track> writer(makeTrack(kTrack, mid, kSerial));
        for (quint32 n : storedNumbers())
            writer->addScalarSample(n, valueOf(n));
        if (!writer->saveAndReleaseAll())
            return nullptr;
    }
    return std::unique_ptr<Track>(readTrack(mid, kSerial, kTrack));
}

struct Samples
{
    std::vector<quint32> numbers;
    std::vector<double> values;
};

// Everything of the track, by loading its chunks.
Samples loadedContents(Track *track, quint32 from = 0, quint32 to = 0xFFFFFFFFu)
{
    Samples all;
    track->requestData(from, to);
    track->readScalarRange(from, to, all.numbers, all.values);
    track->releaseData(from, to);
    return all;
}

ChunkHeader scalarHeader(quint64 mid, quint32 lowest, quint32 highest, qint32 count)
{
    ChunkHeader h;
    h.mid = mid;
    h.serial = kSerial;
    h.trackId = kTrack;
    h.lowest = lowest;
    h.highest = highest;
    h.count = count;
    return h;
}

QList<QPair<quint32, quint32>> chunkLayout(Track *track)
{
    QList<QPair<quint32, quint32>> layout;
    for (TrackChunk *chunk : track->getTrackChunks())
        layout.append({chunk->getMinSample(), chunk->getNumberOfSamples()});
    return layout;
}

} // namespace

class TestTrackBulk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { trackThread(); }
    void cleanupTestCase() { stopTrackThread(); }

    void streamedRangeMatchesStoredSamples_data();
    void streamedRangeMatchesStoredSamples();
    void streamedRangeIncludesSamplesInMemory();
    void streamedRangeTakesAnotherWritersOrder();
    void streamedRangeRefusesDamagedFile();
    void streamedRangeLeavesNumbersBeyondItsHeaderToTheFullReader_data();
    void streamedRangeLeavesNumbersBeyondItsHeaderToTheFullReader();
    void bulkAppendMatchesSampleBySample_data();
    void bulkAppendMatchesSampleBySample();
    void bulkVectorAppendMatchesSampleBySample_data() { bulkAppendMatchesSampleBySample_data(); }
    void bulkVectorAppendMatchesSampleBySample();
};

void TestTrackBulk::streamedRangeMatchesStoredSamples_data()
{
    QTest::addColumn<quint32>("from");
    QTest::addColumn<quint32>("to");
    QTest::newRow("whole track") << 0u << 0xFFFFFFFFu;
    QTest::newRow("inside one chunk") << 500u << 700u;
    QTest::newRow("across the first chunk boundary") << 99000u << 101000u;
    QTest::newRow("across the gap") << 119990u << 130010u;
    QTest::newRow("inside the gap") << 120001u << 129998u;
    QTest::newRow("between chunks far apart") << 150001u << 399999u;
    QTest::newRow("last samples") << 469990u << 0xFFFFFFFFu;
    QTest::newRow("single sample") << 400000u << 400000u;
}

void TestTrackBulk::streamedRangeMatchesStoredSamples()
{
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    std::unique_ptr<Track> track = storedTrack(nextMeasurementId());
    QVERIFY(track);
    QCOMPARE(track->getTrackChunks().size(), 3);
    QVERIFY(track->getLoadedTrackChunks().isEmpty());

    Samples expected;
    for (quint32 n : storedNumbers()) {
        if (n >= from && n <= to) {
            expected.numbers.push_back(n);
            expected.values.push_back(valueOf(n));
        }
    }
    // The arrays are appended to: what they held stays in front.
    Samples streamed;
    streamed.numbers = {7};
    streamed.values = {-1.0};
    track->streamScalarRange(from, to, streamed.numbers, streamed.values);
    QCOMPARE(streamed.numbers.front(), 7u);
    QCOMPARE(streamed.values.front(), -1.0);
    streamed.numbers.erase(streamed.numbers.begin());
    streamed.values.erase(streamed.values.begin());
    QCOMPARE(streamed.numbers, expected.numbers);
    QCOMPARE(streamed.values, expected.values);
    // Nothing was kept in memory for it.
    QVERIFY(track->getLoadedTrackChunks().isEmpty());

    const Samples loaded = loadedContents(track.get(), from, to);
    QCOMPARE(loaded.numbers, expected.numbers);
    QCOMPARE(loaded.values, expected.values);
}

void TestTrackBulk::streamedRangeIncludesSamplesInMemory()
{
    const quint64 mid = nextMeasurementId();
    std::unique_ptr<Track> track = storedTrack(mid);
    QVERIFY(track);
    // New samples after the last chunk and a changed one inside a stored chunk, none of them saved.
    track->addScalarSample(470001, 1.5);
    track->addScalarSample(470002, 2.5);
    track->addScalarSample(1000, -3.0);
    Samples streamed;
    track->streamScalarRange(999, 1001, streamed.numbers, streamed.values);
    QCOMPARE(streamed.numbers, (std::vector<quint32>{999, 1000, 1001}));
    QCOMPARE(streamed.values, (std::vector<double>{valueOf(999), -3.0, valueOf(1001)}));
    streamed = Samples();
    track->streamScalarRange(469999, 0xFFFFFFFFu, streamed.numbers, streamed.values);
    QCOMPARE(streamed.numbers, (std::vector<quint32>{469999, 470000, 470001, 470002}));
    QCOMPARE(streamed.values, (std::vector<double>{valueOf(469999), valueOf(470000), 1.5, 2.5}));
}

void TestTrackBulk::streamedRangeTakesAnotherWritersOrder()
{
    // Another writer's file lists 5, 9, 7, 9, 1: read sorted, the 9 read last counts.
    const quint64 mid = nextMeasurementId();
    const ChunkHeader h = scalarHeader(mid, 1, 9, 4);
    const QString path = chunkFile(mid, kSerial, kTrack, 0);
    QVERIFY(writeFile(path, chunkBytes(h, {{1, 10.0}, {9, 90.0}, {7, 70.0}, {9, 99.0}, {5, 50.0}})));
    TrackChunk chunk(nullptr, mid, kSerial, kTrack, SampleScalar, 0, 0, false, false);
    chunk.setLoadMode(Storable::HeaderOnly);
    QVERIFY(chunk.loadFromFile(path, true));
    QCOMPARE(chunk.getNumberOfSamples(), 4u);
    std::vector<quint32> numbers;
    std::vector<double> values;
    QVERIFY(chunk.streamScalarRange(2, 100, numbers, values));
    QCOMPARE(numbers, (std::vector<quint32>{5, 7, 9}));
    QCOMPARE(values, (std::vector<double>{50.0, 70.0, 90.0}));
}

void TestTrackBulk::streamedRangeRefusesDamagedFile()
{
    const quint64 mid = nextMeasurementId();
    const ChunkHeader h = scalarHeader(mid, 1, 3, 3);
    const QString path = chunkFile(mid, kSerial, kTrack, 0);
    const QByteArray whole = chunkBytes(h, {{1, 1.0}, {2, 2.0}, {3, 3.0}});
    QVERIFY(writeFile(path, whole));
    TrackChunk chunk(nullptr, mid, kSerial, kTrack, SampleScalar, 0, 0, false, false);
    chunk.setLoadMode(Storable::HeaderOnly);
    QVERIFY(chunk.loadFromFile(path, true));
    // The records end in the middle of the second one.
    QVERIFY(writeFile(path, whole.left(61 + 4 + 12 + 5)));
    std::vector<quint32> numbers{42};
    std::vector<double> values{4.2};
    QVERIFY(!chunk.streamScalarRange(0, 100, numbers, values));
    QCOMPARE(numbers, (std::vector<quint32>{42}));
    QCOMPARE(values, (std::vector<double>{4.2}));
}

void TestTrackBulk::streamedRangeLeavesNumbersBeyondItsHeaderToTheFullReader_data()
{
    QTest::addColumn<quint32>("lowest");
    QTest::addColumn<quint32>("highest");
    // The file holds samples 1, 4 and 9.
    QTest::newRow("above the header's highest") << 1u << 7u;
    QTest::newRow("below the header's lowest") << 3u << 9u;
}

// A file whose samples lie outside the range its header gives is not taken as the header says: the
// streamed read leaves it to the full reader, so it answers what a full load answers and the chunk
// knows the range its samples really have.
void TestTrackBulk::streamedRangeLeavesNumbersBeyondItsHeaderToTheFullReader()
{
    QFETCH(quint32, lowest);
    QFETCH(quint32, highest);
    const quint64 mid = nextMeasurementId();
    const QString path = chunkFile(mid, kSerial, kTrack, 0);
    QVERIFY(writeFile(path,
                      chunkBytes(scalarHeader(mid, lowest, highest, 3), {{1, 10.0}, {4, 40.0}, {9, 90.0}})));

    TrackChunk full(nullptr, mid, kSerial, kTrack, SampleScalar, 0, 0, false, false);
    full.setLoadMode(Storable::FullData);
    const bool loaded = full.loadFromFile(path, true);
    const auto reference = full.getScalarSamplePairs(0, 100);

    TrackChunk chunk(nullptr, mid, kSerial, kTrack, SampleScalar, 0, 0, false, false);
    chunk.setLoadMode(Storable::HeaderOnly);
    QVERIFY(chunk.loadFromFile(path, true));
    QCOMPARE(chunk.getMaxSample(), highest);
    std::vector<quint32> numbers;
    std::vector<double> values;
    QCOMPARE(chunk.streamScalarRange(0, 100, numbers, values), loaded);
    QCOMPARE(numbers, std::vector<quint32>(reference.first.cbegin(), reference.first.cend()));
    QCOMPARE(values, std::vector<double>(reference.second.cbegin(), reference.second.cend()));
    if (loaded) {
        QCOMPARE(chunk.getMinSample(), 1u);
        QCOMPARE(chunk.getMaxSample(), 9u);
    }
}

void TestTrackBulk::bulkAppendMatchesSampleBySample_data()
{
    QTest::addColumn<QVector<quint32>>("numbers");
    auto run = [](quint32 first, quint32 count, quint32 step = 1) {
        QVector<quint32> numbers;
        for (quint32 i = 0; i < count; ++i)
            numbers.append(first + i * step);
        return numbers;
    };
    QTest::newRow("ascending across two chunk boundaries") << run(1, 230000);
    QTest::newRow("ascending with gaps") << run(10, 120000, 3) + run(900000, 5000);
    // A stored run, then numbers coming in descending order over the end of its full chunk (a
    // long descending run from the start costs a sorted insert at the front per sample).
    QVector<quint32> descending = run(99001, 2000);
    std::reverse(descending.begin(), descending.end());
    QTest::newRow("descending across a boundary") << run(1, 99000) + descending;
    QTest::newRow("repeated numbers") << run(1, 100) + run(50, 100) + run(140, 10);
    // Numbers below the ones already stored go to the chunk that holds them (splitting a full one).
    QTest::newRow("back into a full chunk") << run(2, 110000, 2) + run(1, 3000, 2);
}

void TestTrackBulk::bulkAppendMatchesSampleBySample()
{
    QFETCH(QVector<quint32>, numbers);
    std::vector<double> values(size_t(numbers.size()));
    for (int i = 0; i < numbers.size(); ++i)
        values[size_t(i)] = valueOf(numbers[i]) + i; // a repeated number takes its last value
    std::unique_ptr<Track> single(makeTrack(kTrack, nextMeasurementId(), kSerial));
    std::unique_ptr<Track> bulk(makeTrack(kTrack, nextMeasurementId(), kSerial));
    for (int i = 0; i < numbers.size(); ++i)
        single->addScalarSample(numbers[i], values[size_t(i)]);
    // In batches of uneven size, so runs start and end anywhere.
    for (int first = 0; first < numbers.size();) {
        const int count = qMin(numbers.size() - first, 777 + first % 5000);
        bulk->addScalarSamples(numbers.constData() + first, values.data() + first, count);
        first += count;
    }
    std::map<quint32, double> expected;
    for (int i = 0; i < numbers.size(); ++i)
        expected[numbers[i]] = values[size_t(i)];
    const Samples got = loadedContents(bulk.get());
    QCOMPARE(got.numbers.size(), expected.size());
    size_t i = 0;
    for (const auto &sample : expected) {
        QCOMPARE(got.numbers[i], sample.first);
        QCOMPARE(got.values[i], sample.second);
        ++i;
    }
    QCOMPARE(chunkLayout(bulk.get()), chunkLayout(single.get()));
    QCOMPARE(bulk->getNumberOfSamples(), quint32(expected.size()));
    bool found = false;
    QCOMPARE(bulk->getMinSampleValue(0, 0xFFFFFFFFu, &found),
             single->getMinSampleValue(0, 0xFFFFFFFFu, &found));
    QCOMPARE(bulk->getMaxSampleValue(0, 0xFFFFFFFFu, &found),
             single->getMaxSampleValue(0, 0xFFFFFFFFu, &found));
}

void TestTrackBulk::bulkVectorAppendMatchesSampleBySample()
{
    QFETCH(QVector<quint32>, numbers);
    constexpr int kColumns = 4;
    constexpr quint16 kVectorTrack = Track::DSP_QUAT_MADGWICK;
    std::vector<double> values(size_t(numbers.size()) * kColumns);
    for (int i = 0; i < numbers.size(); ++i) {
        for (int c = 0; c < kColumns; ++c)
            values[size_t(i) * kColumns + size_t(c)] = valueOf(numbers[i] + quint32(c)) + i;
    }
    std::unique_ptr<Track> single(makeTrack(kVectorTrack, nextMeasurementId(), kSerial));
    std::unique_ptr<Track> bulk(makeTrack(kVectorTrack, nextMeasurementId(), kSerial));
    QList<double> sample;
    for (int i = 0; i < numbers.size(); ++i) {
        sample.clear();
        for (int c = 0; c < kColumns; ++c)
            sample.append(values[size_t(i) * kColumns + size_t(c)]);
        single->addVectorSample(numbers[i], sample);
    }
    for (int first = 0; first < numbers.size();) {
        const int count = qMin(numbers.size() - first, 777 + first % 5000);
        bulk->addVectorSamples(numbers.constData() + first, values.data() + size_t(first) * kColumns,
                               kColumns, count);
        first += count;
    }
    std::map<quint32, QList<double>> expected;
    for (int i = 0; i < numbers.size(); ++i) {
        QList<double> row;
        for (int c = 0; c < kColumns; ++c)
            row.append(values[size_t(i) * kColumns + size_t(c)]);
        expected[numbers[i]] = row;
    }
    bulk->requestData(0, 0xFFFFFFFFu);
    const QPair<QList<quint32>, QList<QList<double>>> got = bulk->getVectorSamplePairs(0, 0xFFFFFFFFu);
    bulk->releaseData(0, 0xFFFFFFFFu);
    QCOMPARE(size_t(got.first.size()), expected.size());
    int i = 0;
    for (const auto &row : expected) {
        QCOMPARE(got.first.at(i), row.first);
        QCOMPARE(got.second.at(i), row.second);
        ++i;
    }
    QCOMPARE(chunkLayout(bulk.get()), chunkLayout(single.get()));
    QCOMPARE(bulk->getNumberOfSamples(), quint32(expected.size()));
}

KORVAN_TEST_MAIN(TestTrackBulk)
#include "tst_trackbulk.moc"
