// A track's saves under file-system failures: a save reports success only when the track's file and
// every chunk file are in place, samples that could not be written stay in memory as unsaved, and a
// later save writes them.

#include "filesystemfaults.h"
#include "testenvironment.h"
#include "trackfixtures.h"

#include "savebatch.h"
#include "track.h"
#include "trackchunk.h"

#include <QtTest>

#include <memory>

using namespace fixtures;

namespace {

constexpr quint64 kSerial = 0x5c;
constexpr quint16 kTrack = Track::MS5637_PRESS;
// Two full chunks and part of a third.
constexpr quint32 kSamples = 230000;

std::unique_ptr<Track> filledTrack(quint64 mid)
{
    std::unique_ptr<Track> track(makeTrack(kTrack, mid, kSerial));
    for (quint32 n = 1; n <= kSamples; ++n)
        track->addScalarSample(n, n * 0.5);
    return track;
}

int unsavedChunks(Track *track)
{
    int unsaved = 0;
    for (TrackChunk *chunk : track->getTrackChunks())
        unsaved += chunk->hasUnsavedSamples() ? 1 : 0;
    return unsaved;
}

// The stored track as a session reads it: every sample with its value.
void checkStored(quint64 mid)
{
    std::unique_ptr<Track> read(readTrack(mid, kSerial, kTrack));
    QVERIFY(read);
    read->requestData(0, 0xFFFFFFFFu);
    const auto pairs = read->getScalarSamplePairs(0, 0xFFFFFFFFu);
    read->releaseData(0, 0xFFFFFFFFu);
    QCOMPARE(pairs.first.size(), int(kSamples));
    for (int i = 0; i < pairs.first.size(); i += 997) {
        QCOMPARE(pairs.first[i], quint32(i + 1));
        QCOMPARE(pairs.second[i], (i + 1) * 0.5);
    }
}

} // namespace

class TestTrackSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { trackThread(); }
    void cleanupTestCase() { stopTrackThread(); }

    // Writes into a batch: the unsaved chunk's record first (the full ones were saved as they
    // filled), the track's own record last. A failure of either fails the call, and what failed is
    // written again by the next save.
    void saveIntoNeedsEveryFile_data()
    {
        QTest::addColumn<int>("failingWrite");
        QTest::newRow("the chunk's file") << 1;
        QTest::newRow("the track's own file") << 2;
    }
    void saveIntoNeedsEveryFile()
    {
        QFETCH(int, failingWrite);
        const quint64 mid = nextMeasurementId();
        std::unique_ptr<Track> track = filledTrack(mid);
        QCOMPARE(track->getTrackChunks().size(), 3);
        FileSystemFaults faults;
        faults.failAt(FileSystemFaults::Write, failingWrite, ENOSPC);
        bool saved = true;
        {
            const FileSystemFaults::Scope scope(faults);
            SaveBatch batch;
            saved = track->saveInto(batch);
            QVERIFY(batch.commit());
        }
        QCOMPARE(faults.calls(FileSystemFaults::Write), 2);
        QVERIFY(!saved);
        if (failingWrite == 2)
            QVERIFY(!QFileInfo::exists(trackFile(mid, kSerial, kTrack)));
        // Nothing failed now: all of it is stored.
        QVERIFY(track->saveAndReleaseAll());
        QCOMPARE(unsavedChunks(track.get()), 0);
        checkStored(mid);
    }

    // A save whose syncs or renames fail reports it; the chunks stay unsaved and in memory, and the
    // next save stores every sample.
    void failedSaveKeepsTheSamples_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("nth");
        QTest::newRow("every sync fails") << int(FileSystemFaults::Sync) << 1;
        QTest::newRow("the first rename fails") << int(FileSystemFaults::Rename) << 1;
        QTest::newRow("the second rename fails") << int(FileSystemFaults::Rename) << 2;
        QTest::newRow("the first write fails") << int(FileSystemFaults::Write) << 1;
    }
    void failedSaveKeepsTheSamples()
    {
        QFETCH(int, call);
        QFETCH(int, nth);
        const quint64 mid = nextMeasurementId();
        std::unique_ptr<Track> track = filledTrack(mid);
        FileSystemFaults faults;
        if (call == FileSystemFaults::Sync)
            faults.failFrom(FileSystemFaults::Sync, nth);
        else
            faults.failAt(FileSystemFaults::Call(call), nth);
        {
            const FileSystemFaults::Scope scope(faults);
            QVERIFY(!track->saveAndReleaseAll());
        }
        QVERIFY(faults.calls(FileSystemFaults::Call(call)) >= nth);
        if (call == FileSystemFaults::Sync)
            QCOMPARE(unsavedChunks(track.get()), 1);
        QVERIFY(track->saveAndReleaseAll());
        QCOMPARE(unsavedChunks(track.get()), 0);
        checkStored(mid);
    }
};

KORVAN_TEST_MAIN(TestTrackSaveFaults)
#include "tst_tracksavefaults.moc"
