// The chunk registry's release pass, with the chunk clock injected: idle
// chunks go lowest sample numbers first while three stay loaded, chunks in use
// and tracks holding a release lock are passed over, the team-sport edition
// releases nothing, and a destroyed track is never touched. Chunks and
// tracks that come and go before the registry's thread sees them leave
// nothing waiting for it.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "edition.h"
#include "helper.h"
#include "timescale.h"
#include "track.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "trackclock.h"
#include "tracklist.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {

constexpr quint64 kSerial = 0x31;
constexpr quint32 kChunk = 99968;

std::atomic<qint64> g_now{1000000};

qint64 fakeNow()
{
    return g_now.load();
}

// A track with `chunks` full chunks, all loaded, none in use, released at the
// current (injected) time.
Track *trackWithLoadedChunks(int chunks)
{
    Track *track = fixtures::makeTrack(Track::MPU9250_ACC_X_RAW, fixtures::nextMeasurementId(), kSerial);
    for (quint32 n = 0; n < quint32(chunks) * kChunk; ++n)
        track->addScalarSample(n, 1.0);
    track->saveAndReleaseAll();
    return track;
}

QList<bool> loadedFlags(Track *track)
{
    QList<bool> flags;
    for (TrackChunk *chunk : track->getTrackChunks())
        flags << chunk->isDataLoaded();
    return flags;
}

void pass()
{
    TrackChunkRegistry::instance()->checkLoadedChunks();
}

// As a start with this "selectedApp" would.
void useEdition(const QVariant &selectedApp)
{
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), selectedApp);
    Edition::loadFromSettings();
}

} // namespace

class TestChunkRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixtures::trackThread();
        TrackClock::setSource(&fakeNow);
    }
    void cleanupTestCase()
    {
        TrackClock::setSource(nullptr);
        fixtures::stopTrackThread();
    }
    void init() { useEdition(1); }

    void keepsThreeChunks();
    void releasesLowestIdleFirst();
    void skipsChunksInUse();
    void idleLimit();
    void releaseLockKeepsEverything();
    void teamSportEditionReleasesNothing();
    void releaseAllReleasesNothing();
    void destroyedTrackIsNotTouched();
    void trackTakenOverByAListIsForgotten();
    void releasedChunksReloadOnDemand();
    void timerRunsThePassInItsThread();
    void shortLivedObjectsLeaveNothingPending();
};

void TestChunkRegistry::keepsThreeChunks()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(3));
    g_now += 10000;
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{true, true, true}));
}

void TestChunkRegistry::releasesLowestIdleFirst()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    QCOMPARE(track->getLoadedTrackChunks().size(), 5);
    g_now += 1000;
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{false, false, true, true, true}));
    QCOMPARE(track->getLoadedTrackChunks().size(), 3);
    QCOMPARE(track->currentSamplesLoaded(), 3 * kChunk);
    // The samples are still there for the next reader.
    QCOMPARE(track->getNumberOfSamples(), 5 * kChunk);
}

void TestChunkRegistry::skipsChunksInUse()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    chunks[0]->increaseUsageCount();
    chunks[1]->increaseUsageCount();
    g_now += 1000;
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{true, true, false, false, true}));
    chunks[0]->decreaseUsageCount();
    chunks[1]->decreaseUsageCount();
}

void TestChunkRegistry::idleLimit()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    const qint64 start = g_now;
    // Chunk 0 fell idle 400 ms before the pass, chunk 1 500 ms, the others 1000 ms.
    g_now = start + 600;
    chunks[0]->increaseUsageCount();
    chunks[0]->decreaseUsageCount();
    g_now = start + 500;
    chunks[1]->increaseUsageCount();
    chunks[1]->decreaseUsageCount();
    g_now = start + 1000;
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{true, false, false, true, true}));
}

void TestChunkRegistry::releaseLockKeepsEverything()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    track->lockChunkRelease();
    QCOMPARE(track->getChunkReleaseLockCount(), 1u);
    g_now += 5000;
    pass();
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{true, true, true, true, true}));
    track->unlockChunkRelease();
    track->unlockChunkRelease(); // never below 0
    QCOMPARE(track->getChunkReleaseLockCount(), 0u);
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{false, false, true, true, true}));
}

void TestChunkRegistry::teamSportEditionReleasesNothing()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(6));
    useEdition(2);
    g_now += 5000;
    pass();
    QCOMPARE(track->getLoadedTrackChunks().size(), 6);
    // 0x102 names no edition (its low byte does not make it team sport).
    useEdition(0x102);
    pass();
    QCOMPARE(track->getLoadedTrackChunks().size(), 3);
}

void TestChunkRegistry::releaseAllReleasesNothing()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    g_now += 5000;
    TrackChunkRegistry::instance()->releaseAll();
    QCOMPARE(track->getLoadedTrackChunks().size(), 5);
}

void TestChunkRegistry::destroyedTrackIsNotTouched()
{
    // Registrations are queued: they may name a track that is already gone.
    Track *track = trackWithLoadedChunks(5);
    Track *const gone = track;
    delete track;
    g_now += 5000;
    pass(); // handles the queued registrations of the deleted track and its chunks
    QVERIFY(!TrackChunkRegistry::instance()->loadedTracks().contains(gone));

    // A registered track is dropped when it is destroyed.
    Track *listed = trackWithLoadedChunks(4);
    pass();
    QVERIFY(TrackChunkRegistry::instance()->loadedTracks().contains(listed));
    delete listed;
    QVERIFY(!TrackChunkRegistry::instance()->loadedTracks().contains(listed));
    pass();
}

void TestChunkRegistry::trackTakenOverByAListIsForgotten()
{
    // A producer's track registered its loaded chunks under its own ids; a list
    // then gives it the list's ids (and so another name) before it is destroyed.
    Track *track = trackWithLoadedChunks(5);
    pass();
    QVERIFY(TrackChunkRegistry::instance()->loadedTracks().contains(track));
    const QString registeredName = track->generateFileName();
    QScopedPointer<TrackList> list(TrackFactory::createTrackList(kSerial + 1, fixtures::nextMeasurementId()));
    list->AddTrack(track, false);
    QVERIFY(track->generateFileName() != registeredName);
    Track *const gone = track;
    delete track;
    QVERIFY(!TrackChunkRegistry::instance()->loadedTracks().contains(gone));
    g_now += 5000;
    pass(); // must not read the destroyed track
}

void TestChunkRegistry::releasedChunksReloadOnDemand()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    g_now += 1000;
    pass();
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{false, false, true, true, true}));
    bool exact = false;
    QCOMPARE(track->getScalarSample(5, &exact, nullptr, 0), 1.0);
    QVERIFY(exact);
    QCOMPARE(loadedFlags(track.data()).first(), true);
}

void TestChunkRegistry::timerRunsThePassInItsThread()
{
    QScopedPointer<Track> track(trackWithLoadedChunks(5));
    g_now += 1000;
    TimeScale::setFactor(0.001); // the 10 s period becomes 10 ms
    QThread thread;
    TrackChunkRegistry *registry = TrackChunkRegistry::instance();
    registry->setThread(&thread, QStringLiteral("TrackChunkRegistry"));
    QCOMPARE(thread.objectName(), QStringLiteral("TrackChunkRegistry"));
    thread.start();
    QVERIFY(
        QTest::qWaitFor([&] { return track->getLoadedTrackChunks().size() == 3; }, korvanTestTimeout(30000)));
    QCOMPARE(loadedFlags(track.data()), (QList<bool>{false, false, true, true, true}));
    // Back to the test thread before the thread goes.
    registry->moveBackTo(QCoreApplication::instance()->thread());
    thread.quit();
    thread.wait();
    TimeScale::setFactor(1.0);
}

void TestChunkRegistry::shortLivedObjectsLeaveNothingPending()
{
    TrackChunkRegistry *registry = TrackChunkRegistry::instance();
    pass(); // whatever earlier cases left waiting
    const int registered = registry->chunkCount();
    // The registry's thread is kept busy (or, when it is this one, given no events) meanwhile, as
    // a reader of many files in a thread without an event loop would keep it.
    QSemaphore busy, release;
    const bool otherThread = registry->thread() != QThread::currentThread();
    if (otherThread) {
        QMetaObject::invokeMethod(
            registry,
            [&busy, &release] {
                busy.release();
                release.acquire();
            },
            Qt::QueuedConnection);
        busy.acquire();
    }
    const int before = registry->pendingCount();
    const quint64 measurement = fixtures::nextMeasurementId();
    for (int i = 0; i < 500; ++i)
        delete new TrackChunk(nullptr, measurement, kSerial, Track::MPU9250_ACC_X_RAW, 0, i, 0, false, false);
    // A track that loaded a chunk, gone with it.
    Track *track = fixtures::makeTrack(Track::MPU9250_ACC_X_RAW, fixtures::nextMeasurementId(), kSerial);
    for (quint32 n = 0; n < 100; ++n)
        track->addScalarSample(n, 1.0);
    delete track;
    const int afterShortLived = registry->pendingCount();
    // Chunks still alive wait to be registered.
    QList<TrackChunk *> kept;
    for (int i = 0; i < 3; ++i)
        kept << new TrackChunk(nullptr, measurement, kSerial, Track::MPU9250_ACC_Y_RAW, 0, i, 0, false,
                               false);
    const int withKept = registry->pendingCount();
    if (otherThread)
        release.release();
    QCOMPARE(afterShortLived, before);
    QCOMPARE(withKept, before + 3);
    pass(); // handles what waits
    QCOMPARE(registry->chunkCount(), registered + 3);
    qDeleteAll(kept);
    pass();
    QCOMPARE(registry->chunkCount(), registered);
}

KORVAN_TEST_MAIN(TestChunkRegistry)
#include "tst_chunkregistry.moc"
