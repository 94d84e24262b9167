// A measurement that lives in the GUI thread loads its data from disk in a worker, as a processing
// run does. When the load returns, the worker already holds the track lists and tracks read from
// disk, and nothing the GUI thread handles afterwards swaps them for others: a swap would delete
// the tracks the worker is using.
#include "barrier.h"
#include "datathreads.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"

#include <QDir>
#include <QPointer>
#include <QtTest>

#include <thread>

namespace {

constexpr quint64 kMeasurementId = 0x3a1d0001ULL;
const QList<quint64> kDevices{0xa1a1, 0xb2b2};
constexpr quint32 kSamples = 300;

double value(quint64 serial, quint32 n)
{
    return double(n) * 0.5 + double(serial % 97);
}

// What the worker saw of one device right after the load returned.
struct Seen
{
    bool found = false;
    bool listFromBefore = false; // the list the measurement held before the load
    QPointer<TrackList> list;
    QList<QPointer<Track>> tracks;
    QList<double> samples; // the scalar track's values, read in the worker
};

} // namespace

class TestWorkerLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadedInWorkerStaysLoaded()
    {
        DataThreads threads;
        QDir(KorvanHelper::instance()->getDataPath()).removeRecursively();
        Measurement measurement(nullptr, kMeasurementId);
        QMap<quint64, TrackList *> before; // only compared, never used
        for (quint64 serial : kDevices) {
            measurement.addDevice(serial);
            Track *scalar = measurement.addTrackForDevice(serial, Track::MPU9250_ACC_X_RAW, 0);
            Track *vector = measurement.addTrackForDevice(serial, Track::MPU9250_ACC_XYZ_RAW, 0);
            QVERIFY(scalar && vector);
            for (quint32 n = 1; n <= kSamples; ++n) {
                scalar->addScalarSample(n, value(serial, n));
                vector->addVectorSample(n, {double(n), -double(n), value(serial, n)});
            }
            QVERIFY(measurement.saveTrackListOfDevice(serial));
            // What the measurement holds before the load (as after an upload swapped its lists in).
            before.insert(serial, measurement.findTrackList(serial));
        }
        QVERIFY(measurement.saveToDisk());

        QMap<quint64, Seen> seen;
        std::thread worker([&] {
            measurement.loadMeasurementDataFromDisk();
            // A thread of its own reads the lists under the measurement's lease.
            const TrackLease lease = measurement.leaseTracks(0);
            const TrackLease::Read read = lease.read();
            for (quint64 serial : kDevices) {
                Seen &s = seen[serial];
                TrackList *list = measurement.findTrackList(serial);
                s.found = list != nullptr;
                s.listFromBefore = list == before.value(serial);
                s.list = list;
                if (!list)
                    continue;
                for (Track *track : s.list->getTracks())
                    s.tracks << track;
                if (Track *scalar = s.list->getTrack(Track::MPU9250_ACC_X_RAW, false)) {
                    scalar->requestData(0, 0xFFFFFFFFu);
                    s.samples = scalar->getScalarSamplePairs(0, 0xFFFFFFFFu).second;
                    scalar->releaseData(0, 0xFFFFFFFFu);
                }
            }
        });
        worker.join();

        // What the load handed to the GUI thread and the track thread has run.
        Barrier::drain(&threads.tracks, 3);

        for (quint64 serial : kDevices) {
            const Seen &s = seen.value(serial);
            QVERIFY2(s.found, "the worker found no list after the load");
            QVERIFY2(!s.listFromBefore,
                     "the worker still held the list from before the load, not the one read from disk");
            QVERIFY2(s.list, "the list the worker used was deleted");
            QCOMPARE(s.tracks.size(), 2);
            QList<double> expected;
            for (quint32 n = 1; n <= kSamples; ++n)
                expected << value(serial, n);
            QCOMPARE(s.samples, expected);

            // Still the measurement's list, with the very tracks the worker used, all alive.
            QCOMPARE(measurement.findTrackList(serial), s.list.data());
            QList<Track *> now = s.list->getTracks();
            for (const QPointer<Track> &track : s.tracks) {
                QVERIFY2(track, "a track the worker used was deleted");
                QVERIFY(now.contains(track.data()));
            }
        }
        measurement.unloadAllData();
        Barrier::drain(&threads.tracks);
    }
};

KORVAN_TEST_MAIN(TestWorkerLoad)
#include "tst_workerload.moc"
