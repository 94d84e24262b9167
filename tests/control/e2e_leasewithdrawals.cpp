// What a release of a measurement's tracks does to the holders it withdraws, when they lag: a run
// gets no list after its withdrawal and writes nothing more, a step of a run stops at its next chunk
// (a writer does not),
// an upload whose page store or whose swap outlasts the release's wait fails once and says why,
// leaving the files as they were, a live stream keeps running through a run's own replacement of
// an output track and stops (and says so) when its tracks go while it connects, and a measurement
// that goes keeps its kits until the reads it waits for have ended.
#include "editions.h"
#include "inprocessbridge.h"
#include "kit.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "notificationhub.h"
#include "processor.h"
#include "readerhold.h"
#include "runlease.h"
#include "simflash.h"
#include "streamingdevice.h"
#include "testenvironment.h"
#include "timescale.h"
#include "tracklease.h"
#include "tracklist.h"
#include "uploadrig.h"
#include "utils.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kMeasurementId = 0x1EA5E00000000002ULL;
constexpr quint64 kDevice = 0xC6;
constexpr quint16 kInput = Track::MPU9250_GYR_X_RAW;
constexpr quint16 kOutput = Track::DSP_GYR_X_COMP;
constexpr quint16 kLiveTrack = 0x113;

double valueOf(quint16 trackId, quint32 n)
{
    return 10.0 + trackId % 7 + n % 50;
}

// Waits, without running this thread's events, until done() or the test's bound has passed.
template <typename Done> bool spinUntil(Done done)
{
    const QDeadlineTimer deadline = korvanTestDeadline(10000);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(1);
    return done();
}

// A measurement of one device whose tracks (id, samples 0..count-1) are saved, read back from disk
// as a run finds a stored measurement: no chunk in memory.
Measurement *storedDevice(const QList<QPair<quint16, quint32>> &tracks)
{
    {
        Measurement made(nullptr, kMeasurementId);
        made.setMeasurementType(KorvanApp::NEMBA);
        made.setSamplingRate(64);
        made.addDevice(kDevice);
        for (const auto &t : tracks) {
            std::vector<quint32> numbers(t.second);
            std::vector<double> values(t.second);
            for (quint32 n = 0; n < t.second; ++n) {
                numbers[n] = n;
                values[n] = valueOf(t.first, n);
            }
            Track *track = made.addTrackForDevice(kDevice, t.first, 0);
            track->addScalarSamples(numbers.data(), values.data(), int(t.second));
        }
        made.saveToDisk();
        made.saveAllDeviceData();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *m = new Measurement(nullptr, kMeasurementId);
    m->loadMeasurementDataFromDisk();
    return m;
}

// The samples of the track as stored on disk, read by a measurement of its own.
QMap<quint32, double> storedSamples(quint64 measurementId, quint64 serial, quint16 trackId)
{
    QMap<quint32, double> stored;
    Measurement back(nullptr, measurementId);
    back.loadMeasurementDataFromDisk();
    TrackList *list = back.findTrackList(serial);
    Track *track = list ? list->getTrack(trackId, false) : nullptr;
    if (!track)
        return stored;
    std::vector<quint32> numbers;
    std::vector<double> values;
    track->readScalarRange(0, 0xFFFFFFFFu, numbers, values);
    for (size_t i = 0; i < numbers.size(); ++i)
        stored.insert(numbers[i], values[i]);
    return stored;
}

// Holds the first track reader once armed (an upload's first page store) until the test lets it go.
struct PageHold
{
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<bool> go{false};

    static void enter(const Track *)
    {
        bool expected = true;
        if (!armed.compare_exchange_strong(expected, false))
            return;
        reached = true;
        spinUntil([] { return go.load(); });
    }
};

// A reader in a thread of its own that holds a read of a lease until it is let go (bounded).
class HeldRead
{
public:
    explicit HeldRead(std::function<TrackLease()> take)
    {
        std::promise<bool> taken;
        std::future<bool> hasRead = taken.get_future();
        std::shared_future<void> letGo = m_letGo.get_future().share();
        m_thread = std::async(std::launch::async, [take, letGo, taken = std::move(taken)]() mutable {
            const TrackLease lease = take();
            const TrackLease::Read read = lease.read();
            taken.set_value(bool(read));
            letGo.wait_for(std::chrono::milliseconds(korvanTestTimeout(30000)));
        });
        m_hasRead = hasRead.get();
    }
    ~HeldRead() { end(); }
    bool hasRead() const { return m_hasRead; }
    // The read ends; what a release left to it runs now, in its thread.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_letGo.set_value();
        m_thread.wait();
    }

private:
    std::promise<void> m_letGo;
    std::future<void> m_thread;
    bool m_hasRead = false;
    bool m_ended = false;
};

int countTexts(const QSignalSpy &spy, const QString &part)
{
    int count = 0;
    for (const QList<QVariant> &args : spy)
        count += args.at(0).toString().contains(part);
    return count;
}

} // namespace

class TestLeaseWithdrawals : public QObject
{
    Q_OBJECT

    // The rig of an upload from one simulated device into a measurement with earlier data.
    struct UploadSetUp
    {
        devsim::InProcessBridge bridge;
        MeasurementController measurements;
        UploadController upload{&bridge, &measurements};
        quint64 serial = 0;
        Measurement *measurement = nullptr;

        bool start()
        {
            devsim::SimDeviceConfig config;
            config.serial = 0x0C0A1EA5E002ULL;
            config.firmwareRevision = "190611120000";
            auto *device = new devsim::SimDevice(config, config.serial, &bridge);
            devsim::SimFlash::install(device);
            bridge.attach(device, true);
            bridge.setFirmware(config.serial, QString::fromLatin1(device->state().firmwareText()));
            serial = device->serial();
            if (!devsim::SimFlash::of(device)->addRecording(UploadRig::threeTracks(40)).ok)
                return false;
            measurement = UploadRig::hostMeasurement(measurements, serial);
            UploadRig::storeEarlierData(measurement, serial);
            return !QTest::currentTestFailed();
        }
    };

private slots:
    void initTestCase() { registerEditions(); }
    void init()
    {
        QDir(KorvanHelper::instance()->getDataPath()).removeRecursively();
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
    }
    void cleanup()
    {
        ReaderHold::disarm();
        PageHold::armed = false;
        TrackLeases::setReleaseWaitMsForTests(0);
        TimeScale::setFactor(1.0);
    }

    // ---------------------------------------------------------------- processing runs

    // A run holds the device's list while it is unloaded, and asks for its data again once the
    // unload waits for it: it gets no list (found or made), no track, no replacement of its
    // output, and the output it made before (stored) is not cleared.
    void withdrawnRunGetsNothingAndWritesNothing()
    {
        Measurement *m = storedDevice({{kInput, 1000}, {kOutput, 1000}});
        auto deleteMeasurement = qScopeGuard([m] { delete m; });
        const QMap<quint32, double> outputBefore = storedSamples(kMeasurementId, kDevice, kOutput);
        QCOMPARE(outputBefore.size(), 1000);

        Processor processor;
        processor.addMeasurement(m);
        const std::shared_ptr<TrackLeases> leases = m->trackLeases();
        std::atomic<bool> holding{false}, hadList{false};
        std::atomic<int> gotAfter{-1};
        QFuture<void> run = processor.runInPool([&] {
            hadList = processor.trackList(kDevice, false) != nullptr;
            holding = true;
            spinUntil([&] { return leases->isWaiting(); });
            int got = 0;
            got |= processor.trackList(kDevice, false) ? 1 : 0;
            got |= processor.trackList(kDevice, true) ? 2 : 0;
            got |= processor.findTrack(kDevice, kInput) ? 4 : 0;
            got |= processor.replaceTrack(kDevice, kOutput) ? 8 : 0;
            gotAfter = got;
        });
        QTRY_VERIFY_WITH_TIMEOUT(holding.load(), korvanTestTimeout(10000));
        QVERIFY(hadList.load());
        QElapsedTimer took;
        took.start();
        m->unloadDeviceData(kDevice);
        QVERIFY2(took.elapsed() < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished() && processor.isIdle(), korvanTestTimeout(10000));
        QVERIFY(processor.wasWithdrawn());
        QCOMPARE(gotAfter.load(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(storedSamples(kMeasurementId, kDevice, kOutput), outputBefore);
    }

    // A step of a run that reads a whole long track at once (no window walk between) is held as it
    // starts, and the track is unloaded: it reads no chunk once told to stop.
    void runStepStopsReadingOnceReleased()
    {
        Measurement *m = storedDevice({{kInput, 250000}});
        auto deleteMeasurement = qScopeGuard([m] { delete m; });
        Track *track = m->findTrackList(kDevice)->getTrack(kInput, false);
        QVERIFY(track && track->getTrackChunks().size() >= 3);
        QCOMPARE(track->getLoadedTrackChunks().size(), 0);

        Processor processor;
        processor.addMeasurement(m);
        ReaderHold::arm(m->trackLeases(), track);
        std::atomic<int> counted{-2};
        QFuture<void> run = processor.runInPool([&] {
            int count = -1;
            if (Track *input = processor.findTrack(kDevice, kInput))
                processor.calcAverage(input, 0, 0xFFFFFFFFu, &count);
            counted = count;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ReaderHold::reached.load(), korvanTestTimeout(10000));
        QElapsedTimer took;
        took.start();
        m->unloadDeviceData(kDevice);
        QVERIFY2(took.elapsed() < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished() && processor.isIdle(), korvanTestTimeout(10000));
        QVERIFY(processor.wasWithdrawn());
        // Not one sample: every chunk it reached refused it.
        QCOMPARE(counted.load(), -1);
    }

    // A writer is not a reader that stops: one whose read was withdrawn (a page's store that the
    // release waits for) still stores a sample into a chunk it has to load for it, and the release
    // saves that sample with the rest.
    void withdrawnWriterStillStoresIntoAnEarlierChunk()
    {
        Measurement *m = storedDevice({{kInput, 250000}});
        auto deleteMeasurement = qScopeGuard([m] { delete m; });
        QCOMPARE(m->findTrackList(kDevice)->getTrack(kInput, false)->getLoadedTrackChunks().size(), 0);
        const std::shared_ptr<TrackLeases> leases = m->trackLeases();
        std::atomic<bool> holding{false};
        auto writer = std::async(std::launch::async, [&] {
            const TrackLease lease = m->leaseTracks(kDevice);
            const TrackLease::Read read = lease.read();
            holding = true;
            spinUntil([&] { return leases->isWaiting(); });
            if (TrackList *list = read.list(kDevice))
                list->getTrack(kInput, false)->addScalarSample(5, -1.5);
        });
        QVERIFY(spinUntil([&holding] { return holding.load(); }));
        m->unloadDeviceData(kDevice);
        writer.wait();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QMap<quint32, double> stored = storedSamples(kMeasurementId, kDevice, kInput);
        QCOMPARE(stored.size(), 250000);
        QCOMPARE(stored.value(5), -1.5);
        QCOMPARE(stored.value(6), valueOf(kInput, 6));
    }

    // ---------------------------------------------------------------- uploads

    // Every page has come, but a store into the fresh list still runs when the upload saves it
    // (here: a read of the list's leases held in a thread of its own). The save waits for it once,
    // then the upload fails saying so; nothing else is claimed (no disk full, no second wait), the
    // list goes with its staging folder once the store ends, and the earlier data stays.
    void uploadWhosePageStoreOutlastsTheWait()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        TimeScale::setFactor(0.01);
        TrackLeases::setReleaseWaitMsForTests(300);
        UploadSetUp rig;
        QVERIFY(rig.start());
        UploadRig::Reports reports(&rig.upload);
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);

        Track::setReaderHook(&PageHold::enter);
        PageHold::reached = false;
        PageHold::go = false;
        PageHold::armed = true;
        rig.upload.uploadMeasurement(rig.measurement);
        QTRY_VERIFY_WITH_TIMEOUT(PageHold::reached.load(), korvanTestTimeout(20000));
        DeviceUpload *session = rig.upload.deviceUpload(rig.serial);
        QVERIFY(session && session->stagingLeases());
        const QString staging = session->stagingRoot();
        const std::shared_ptr<TrackLeases> leases = session->stagingLeases();
        const quint64 serial = rig.serial;
        HeldRead store([leases, serial] { return leases->lease(serial); });
        QVERIFY(store.hasRead());
        PageHold::go = true;

        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, korvanTestTimeout(20000));
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains(QStringLiteral("was still being stored")),
                 qPrintable(reports.report()));
        QVERIFY2(!reports.report().contains(QStringLiteral("disk full")), qPrintable(reports.report()));
        QCOMPARE(countTexts(warnings, QStringLiteral("did not stop within")), 0);
        QCOMPARE(countTexts(warnings, QStringLiteral("was still being stored")), 1);
        QVERIFY(QFileInfo::exists(staging));

        store.end();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staging), korvanTestTimeout(10000));
        UploadRig::checkEarlierData(UploadRig::readBack(rig.serial));
    }

    // The upload is saved and about to take the place of the device's earlier data, which a reader
    // still holds past the release's wait, with samples not saved yet. The upload does not move its
    // files in (the reader's end writes the old samples into the device's folder by name): it
    // fails, saying why, and the earlier data, with the samples the reader's end saved, is stored.
    void uploadSwapWhileTheEarlierDataIsStillRead()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        TimeScale::setFactor(0.01);
        UploadSetUp rig;
        QVERIFY(rig.start());
        Measurement *m = rig.measurement;
        Track *earlier = m->findTrackList(rig.serial)->getTrack(Track::BLE_HEARTRATE, false);
        for (quint32 n = 51; n <= 60; ++n)
            earlier->addScalarSample(n, 100.0 + n);
        UploadRig::Reports reports(&rig.upload);
        const quint64 serial = rig.serial;
        HeldRead reader([m, serial] { return m->leaseTracks(serial); });
        QVERIFY(reader.hasRead());
        TrackLeases::setReleaseWaitMsForTests(300);

        rig.upload.uploadMeasurement(m);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, korvanTestTimeout(20000));
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains(QStringLiteral("was still being read")),
                 qPrintable(reports.report()));

        reader.end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const UploadRig::Stored stored = UploadRig::readBack(rig.serial);
        QCOMPARE(stored.samples.keys(), QList<quint16>{Track::BLE_HEARTRATE});
        const QMap<quint32, QList<double>> samples = stored.samples.value(Track::BLE_HEARTRATE);
        QCOMPARE(samples.size(), 60);
        for (quint32 n = 1; n <= 60; ++n)
            QCOMPARE(samples.value(n).value(0), 100.0 + n);
        QVERIFY(stored.uploaded);
    }

    // ---------------------------------------------------------------- live streams

    // A run replaces its own output track in the list of a device that streams: that withdraws
    // nobody, so the stream goes on storing and nobody is told it stopped.
    void runsOwnReplacementLeavesTheLiveStreamRunning()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        TimeScale::setFactor(0.01);
        StreamingDevice device;
        QVERIFY(device.setUp(kMeasurementId, {kLiveTrack}));
        Measurement *m = device.measurement;
        QSignalSpy lost(device.live.get(), &LiveController::streamLostItsTracks);
        device.live->startLiveStream(m, idToHexString(device.serial));
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(kLiveTrack) >= 64, korvanTestTimeout(10000));
        m->addTrackForDevice(device.serial, kOutput, 0);

        const quint64 serial = device.serial;
        const bool replaced =
            std::async(std::launch::async, [m, serial] {
                RunLease run(nullptr);
                return run.replaceTrack(m, serial, KorvanFactory::createTrack(kOutput)) != nullptr;
            }).get();
        QVERIFY(replaced);
        const quint32 before = device.sampleCount(kLiveTrack);
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(kLiveTrack) >= before + 64, korvanTestTimeout(10000));
        QCOMPARE(lost.count(), 0);
        QVERIFY(device.live->isStreaming());
        device.live->stopLiveStream();
    }

    // The device's tracks are unloaded in another thread while its stream connects: the release
    // has announced itself before the stream's gate opened (it found no stream to stop) and takes
    // the tracks once the stream writes into them. The stream is stopped and the user told,
    // instead of running on and storing nothing.
    void releaseWhileTheStreamConnectsStopsIt()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        TimeScale::setFactor(0.01);
        StreamingDevice device;
        QVERIFY(device.setUp(kMeasurementId, {kLiveTrack}));
        Measurement *m = device.measurement;
        const quint64 serial = device.serial;
        QVERIFY(m->getTrackList(serial));
        QSignalSpy lost(device.live.get(), &LiveController::streamLostItsTracks);
        device.live->startLiveStream(m, idToHexString(serial));

        // Connected after the controller's own receiver: the release pauses once that has run.
        std::atomic<bool> paused{false}, go{false};
        const QMetaObject::Connection pause = connect(
            m, &Measurement::deviceTracksReleasing, m,
            [&paused, &go](quint64, bool) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    return;
                paused = true;
                spinUntil([&go] { return go.load(); });
            },
            Qt::DirectConnection);
        auto unpause = qScopeGuard([&] {
            go = true;
            disconnect(pause);
        });
        auto release = std::async(std::launch::async, [m, serial] { m->unloadDeviceData(serial); });
        QVERIFY(spinUntil([&paused] { return paused.load(); }));
        // The stream connects to the tracks and stores into them.
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(kLiveTrack) >= 64, korvanTestTimeout(10000));
        go = true;
        release.wait();

        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, korvanTestTimeout(10000));
        const QString message = lost.first().at(1).toString();
        QVERIFY2(message.contains(QStringLiteral("unloaded")), qPrintable(message));
        QVERIFY(!device.live->isStreaming());
        QTRY_VERIFY_WITH_TIMEOUT(!device.rig.recorder(0)->isStreaming(), korvanTestTimeout(10000));
    }

    // ---------------------------------------------------------------- the measurement going

    // A holder told to stop looks at the measurement's kits before it ends its read (as a run
    // between two checks may): they are there until the measurement has waited for that read.
    void goingMeasurementKeepsItsKitsUntilTheReadsEnd()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        auto *m = new Measurement(nullptr, kMeasurementId);
        m->addTrackForDevice(kDevice, kInput, 0)->addScalarSample(1, 2.0);
        Kit *kit = Kit::createForEdition(Edition::current(), 0x77);
        QVERIFY(kit);
        m->addKit(kit);

        std::atomic<bool> reading{false}, withdrawn{false};
        std::atomic<int> kitsSeen{-1};
        auto reader = std::async(std::launch::async, [&] {
            const TrackLease lease = m->leaseTracks(kDevice, [&withdrawn] { withdrawn = true; });
            const TrackLease::Read read = lease.read();
            reading = true;
            spinUntil([&withdrawn] { return withdrawn.load(); });
            kitsSeen = m->useKits().size();
        });
        QVERIFY(spinUntil([&reading] { return reading.load(); }));
        delete m;
        reader.wait();
        QCOMPARE(kitsSeen.load(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

KORVAN_TEST_MAIN(TestLeaseWithdrawals)
#include "e2e_leasewithdrawals.moc"
