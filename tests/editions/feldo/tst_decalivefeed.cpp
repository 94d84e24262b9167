// The team-sport live feed reads the newest samples in the GUI thread and never waits there: a
// device's list that another thread holds, or that the measurement let go of, is passed by for that
// tick, and a newest sample no longer in memory is not read from disk.
#include "decalivefeed.h"
#include "edition.h"
#include "measurement.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

constexpr quint64 kTag = 0x4B5600000000E101ULL;

// A measurement holding a tag's positions 0..count-1 at (n, 2n, 0), in memory.
Measurement *measurementWithPositions(quint64 id, quint32 count)
{
    auto *measurement = new Measurement(nullptr, id);
    measurement->addDevice(kTag);
    Track *positions = measurement->addTrackForDevice(kTag, Track::DW1000_3DPOSITION, 0);
    for (quint32 n = 0; n < count; ++n)
        positions->addVectorSample(n, {double(n), 2.0 * n, 0.0});
    return measurement;
}

QList<double> location(const QList<QVariant> &args)
{
    return {args.at(1).toDouble(), args.at(2).toDouble(), args.at(3).toDouble()};
}

} // namespace

class TestDecaLiveFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Edition::setCurrent(Edition::fromIndex(Edition::Feldo)); }

    // The newest position saved and let go of is left on disk; one that arrives later is reported.
    void newestSampleIsReadOnlyFromMemory()
    {
        std::unique_ptr<Measurement> measurement(measurementWithPositions(0x11FE0000000000E1ULL, 10));
        Track *positions = measurement->getTrack(kTag, Track::DW1000_3DPOSITION);
        QVERIFY(positions->saveAndReleaseAll());
        for (TrackChunk *chunk : positions->getTrackChunks())
            positions->releaseChunk(chunk);
        QVERIFY(positions->getLoadedTrackChunks().isEmpty());
        DecaLiveFeed feed;
        QSignalSpy locations(&feed, &DecaLiveFeed::playerLocation);
        feed.start(measurement.get());
        feed.poll();
        QVERIFY(locations.isEmpty());
        QVERIFY(positions->getLoadedTrackChunks().isEmpty());
        // It was there to be read, from disk.
        positions->requestData(9, 9);
        const auto stored = positions->getVectorSamplePairs(9, 9);
        positions->releaseData(9, 9);
        QCOMPARE(stored.second, (QList<QList<double>>{{9.0, 18.0, 0.0}}));

        positions->addVectorSample(10, {10.0, 20.0, 1.0});
        feed.poll();
        feed.poll(); // reported once
        QCOMPARE(locations.size(), 1);
        QCOMPARE(locations.first().at(0).toString(), idToHexString(kTag));
        QCOMPARE(location(locations.first()), (QList<double>{10.0, 20.0, 1.0}));
        feed.stop();
        measurement->unloadAllData();
    }

    // A list held by another thread (a save) is passed by without waiting and read at a later tick;
    // a list the measurement let go of is not read at all.
    void busyOrReleasedListsArePassedBy()
    {
        std::unique_ptr<Measurement> measurement(measurementWithPositions(0x11FE0000000000E2ULL, 5));
        TrackList *list = measurement->findTrackList(kTag);
        QVERIFY(list);
        DecaLiveFeed feed;
        QSignalSpy locations(&feed, &DecaLiveFeed::playerLocation);
        feed.start(measurement.get());

        QSemaphore held;
        QSemaphore letGo;
        std::thread saver([&] {
            std::lock_guard<Storable> lock(*list);
            held.release();
            letGo.acquire();
        });
        held.acquire();
        feed.poll();
        const bool passedBy = locations.isEmpty();
        letGo.release();
        saver.join();
        QVERIFY(passedBy);
        feed.poll();
        QCOMPARE(locations.size(), 1);
        QCOMPARE(location(locations.first()), (QList<double>{4.0, 8.0, 0.0}));

        measurement->unloadDeviceData(kTag);
        QVERIFY(!measurement->tryLockTrackList(kTag));
        feed.poll();
        QCOMPARE(locations.size(), 1);
        feed.stop();
    }
};

KORVAN_TEST_MAIN(TestDecaLiveFeed)
#include "tst_decalivefeed.moc"
