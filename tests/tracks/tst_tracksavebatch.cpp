// A track whose full chunks are saved in a batch (as the processing stages write their outputs):
// a chunk's file appears only when the batch commits, its samples stay in memory and cannot be
// released until then, and a chunk whose file could not be placed keeps its samples in memory as
// unsaved, so the track's next save writes it and nothing is lost.

#include "filesystemfaults.h"
#include "testenvironment.h"
#include "trackfixtures.h"

#include "savebatch.h"
#include "track.h"
#include "trackchunk.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace fixtures;

namespace {

constexpr quint64 kSerial = 0x5c;
constexpr quint16 kTrack = Track::MPU9250_ACC_Y_RAW;

double valueOf(quint32 n)
{
    return double(n % 977) * 0.25 - 40.0;
}

// Two and a half chunks of samples, added in bulk.
void addSamples(Track *track, quint32 count)
{
    std::vector<quint32> numbers(count);
    std::vector<double> values(count);
    for (quint32 i = 0; i < count; ++i) {
        numbers[i] = i + 1;
        values[i] = valueOf(i + 1);
    }
    track->addScalarSamples(numbers.data(), values.data(), int(count));
}

// Every sample of the stored track, read back as a later session would.
bool storedSamplesAreWhole(quint64 mid, quint32 count)
{
    std::unique_ptr<Track> read(readTrack(mid, kSerial, kTrack));
    if (!read || read->getNumberOfSamples() != count)
        return false;
    std::vector<quint32> numbers;
    std::vector<double> values;
    read->requestData(0, 0xFFFFFFFFu);
    read->readScalarRange(0, 0xFFFFFFFFu, numbers, values);
    read->releaseData(0, 0xFFFFFFFFu);
    if (numbers.size() != count)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        if (numbers[i] != i + 1 || values[i] != valueOf(i + 1))
            return false;
    }
    return true;
}

} // namespace

class TestTrackSaveBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { trackThread(); }
    void cleanupTestCase() { stopTrackThread(); }
    void fullChunksReachDiskWhenTheBatchCommits();
    void aChunkThatCannotBePlacedStaysUnsaved();
    void aClosedChunkWhoseRenameFailedKeepsItsSamples();
};

void TestTrackSaveBatch::fullChunksReachDiskWhenTheBatchCommits()
{
    const quint64 mid = nextMeasurementId();
    std::unique_ptr<Track> track(makeTrack(kTrack, mid, kSerial));
    const quint32 perChunk = track->getMaxNumberOfSamplesPerChunk();
    const quint32 count = perChunk * 2 + perChunk / 2;
    track->setReleaseFullChunksOnceSaved(true);
    SaveBatch batch;
    track->setSaveBatch(&batch);
    addSamples(track.get(), count);

    QCOMPARE(batch.pendingFiles(), 2);
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    QCOMPARE(chunks.size(), 3);
    for (int i = 0; i < 2; ++i) {
        // Not on disk yet, so its samples must stay: the registry's release is refused.
        QVERIFY(!QFile::exists(chunkFile(mid, kSerial, kTrack, chunks[i]->getChunkIndex())));
        QVERIFY(chunks[i]->getUsageCount() > 0);
        track->releaseChunk(chunks[i]);
        QVERIFY(chunks[i]->isDataLoaded());
    }

    QVERIFY(track->commitSaveBatch());
    QCOMPARE(batch.pendingFiles(), 0);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(QFile::exists(chunkFile(mid, kSerial, kTrack, chunks[i]->getChunkIndex())));
        QCOMPARE(chunks[i]->getUsageCount(), 0);
        QVERIFY(!chunks[i]->hasUnsavedSamples());
        // Full and saved: it left memory with the commit.
        QVERIFY(!chunks[i]->isDataLoaded());
    }
    track->setSaveBatch(nullptr);
    QVERIFY(track->saveAndReleaseAll());
    track.reset();
    QVERIFY(storedSamplesAreWhole(mid, count));
}

void TestTrackSaveBatch::aChunkThatCannotBePlacedStaysUnsaved()
{
    const quint64 mid = nextMeasurementId();
    std::unique_ptr<Track> track(makeTrack(kTrack, mid, kSerial));
    const quint32 perChunk = track->getMaxNumberOfSamplesPerChunk();
    const quint32 count = perChunk * 2 + 10;
    track->setReleaseFullChunksOnceSaved(true);
    SaveBatch batch;
    track->setSaveBatch(&batch);
    addSamples(track.get(), count);
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    QCOMPARE(batch.pendingFiles(), 2);

    // A folder with something in it where the first chunk's file should go.
    const QString blocked = chunkFile(mid, kSerial, kTrack, chunks[0]->getChunkIndex());
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(writeFile(blocked + "/inside", "x"));
    QVERIFY(!track->commitSaveBatch());
    QVERIFY(chunks[0]->isDataLoaded());
    QVERIFY(chunks[0]->hasUnsavedSamples());
    QCOMPARE(chunks[0]->getUsageCount(), 0);
    QVERIFY(QFile::exists(chunkFile(mid, kSerial, kTrack, chunks[1]->getChunkIndex())));
    QVERIFY(!chunks[1]->isDataLoaded());
    // Unsaved samples are never dropped: the registry's release saves them first, which fails too.
    track->releaseChunk(chunks[0]);
    QVERIFY(chunks[0]->isDataLoaded());

    // Once the way is clear, the track's own save writes what the batch could not.
    track->setSaveBatch(nullptr);
    QVERIFY(QDir(blocked).removeRecursively());
    QVERIFY(track->saveAndReleaseAll());
    track.reset();
    QVERIFY(storedSamplesAreWhole(mid, count));
}

// Only the rename of the first closed chunk fails, once: a save of that file made after the commit
// would succeed, so nothing but the chunk's own state tells whether it was let go. It must stay in
// memory, unsaved and readable, with no file of its own, until the track's next save writes it.
void TestTrackSaveBatch::aClosedChunkWhoseRenameFailedKeepsItsSamples()
{
    const quint64 mid = nextMeasurementId();
    std::unique_ptr<Track> track(makeTrack(kTrack, mid, kSerial));
    const quint32 perChunk = track->getMaxNumberOfSamplesPerChunk();
    const quint32 count = perChunk * 2 + 10;
    track->setReleaseFullChunksOnceSaved(true);
    SaveBatch batch;
    track->setSaveBatch(&batch);
    addSamples(track.get(), count);
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    QCOMPARE(chunks.size(), 3);
    QCOMPARE(batch.pendingFiles(), 2);
    const QString failing = chunkFile(mid, kSerial, kTrack, chunks[0]->getChunkIndex());

    FileSystemFaults faults;
    faults.onlyRenamesBelow(failing);
    faults.failAt(FileSystemFaults::Rename, 1);
    {
        const FileSystemFaults::Scope scope(faults);
        QVERIFY(!track->commitSaveBatch());
        // The batch's rename, and no other write of the file behind its back.
        QCOMPARE(faults.calls(FileSystemFaults::Rename), 1);
    }
    QVERIFY(!QFile::exists(failing));
    QVERIFY(chunks[0]->isDataLoaded());
    QVERIFY(chunks[0]->hasUnsavedSamples());
    QCOMPARE(chunks[0]->getUsageCount(), 0);
    // The other closed chunk is in place and gone from memory, as without the fault.
    QVERIFY(QFile::exists(chunkFile(mid, kSerial, kTrack, chunks[1]->getChunkIndex())));
    QVERIFY(!chunks[1]->isDataLoaded());

    std::vector<quint32> numbers;
    std::vector<double> values;
    track->requestData(1, perChunk);
    track->readScalarRange(1, perChunk, numbers, values);
    track->releaseData(1, perChunk);
    QCOMPARE(numbers.size(), size_t(perChunk));
    for (quint32 i = 0; i < perChunk; ++i) {
        QCOMPARE(numbers[i], i + 1);
        QCOMPARE(values[i], valueOf(i + 1));
    }

    track->setSaveBatch(nullptr);
    QVERIFY(track->saveAndReleaseAll());
    QVERIFY(QFile::exists(failing));
    track.reset();
    QVERIFY(storedSamplesAreWhole(mid, count));
}

KORVAN_TEST_MAIN(TestTrackSaveBatch)
#include "tst_tracksavebatch.moc"
