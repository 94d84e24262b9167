// Live streaming and the belt scan against simulated devices on pseudo-terminals.

#include "barrier.h"
#include "ptysetuprig.h"
#include "streamingdevice.h"
#include "uploadrig.h"

#include "edition.h"
#include "heartratebelt.h"
#include "heartratebeltmodel.h"
#include "korvanfactory.h"
#include "livecontroller.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "timescale.h"
#include "trackthread.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"
#include "utils.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <mutex>

namespace {

QByteArray featureBytes(int index, int value)
{
    return QByteArray(1, char(index)) + QByteArray(1, char(value));
}

QList<QByteArray> featureLog(devsim::SimDevice *device)
{
    QList<QByteArray> out;
    for (const auto &f : device->receivedFrames()) {
        if (f.tag == "<SetFeature>" && f.attempt == 1)
            out << f.payload.toHex();
    }
    return out;
}

// Holds a thread until let go (at the latest when it goes), then comes home. Called by name, so that
// Qt owns the queued call's data (its locks are invisible to the race checker).
class ThreadHold : public QObject
{
    Q_OBJECT
public:
    ~ThreadHold() override { letGo(); }

    // True once the thread waits here.
    bool holdThread(QThread *thread)
    {
        moveToThread(thread);
        m_sent.store(1, std::memory_order_release);
        m_holding = true;
        QMetaObject::invokeMethod(this, "hold", Qt::QueuedConnection);
        return m_inside.tryAcquire(1, korvanTestTimeout(10000));
    }
    // Lets the thread go on; true once this is home again, so it never goes under the thread.
    bool letGo()
    {
        if (!m_holding)
            return true;
        m_holding = false;
        m_release.release();
        return m_back.tryAcquire(1, korvanTestTimeout(10000));
    }

    Q_INVOKABLE void hold()
    {
        m_sent.load(std::memory_order_acquire);
        m_inside.release();
        m_release.acquire();
        moveToThread(m_home);
        m_back.release();
    }

private:
    QThread *const m_home = QThread::currentThread();
    QSemaphore m_inside;
    QSemaphore m_release;
    QSemaphore m_back;
    std::atomic<int> m_sent{0}; // states in the race checker's terms that the call came after all this
    bool m_holding = false;
};

std::mutex &handOverLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

class TestLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        // Tracks stay in this thread (but in the test of the stop's saves): the threads under test are
        // the live-parsing thread and the one that owns the tracks.
        TimeScale::setFactor(0.01);
    }
    void init() { QDir(KorvanHelper::instance()->getDataPath()).removeRecursively(); }

    // A few seconds of a 64 Hz stream land in the measurement's tracks on disk, every sample from the
    // first to the last stored; keep-alives arrive; the stop switches the live features off in order.
    void streamIntoMeasurement()
    {
        const quint64 id = 0x11FE000000000001ULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210, 0x610}));
        PtySetupRig &rig = device.rig;
        const quint64 serial = device.serial;
        LiveController &live = *device.live;
        // An id left from an earlier recording: the stream still lands here.
        rig.devices[0]->mutableState().measurementId = 0x0DDBA11;
        rig.devices[0]->clearLog();

        live.startLiveStream(device.measurement, idToHexString(serial));
        QVERIFY(live.isStreaming());
        QVERIFY(live.keepAliveTimer()->isActive());
        QVERIFY(QTest::qWaitFor([&] { return rig.recorder(0)->streamedSamples() >= 3 * 64; },
                                korvanTestTimeout(10000)));
        QVERIFY(QTest::qWaitFor([&] { return rig.devices[0]->state().streamPings >= 2; },
                                korvanTestTimeout(10000)));
        // What the stop drops is only what has not reached the host yet.
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= 64, korvanTestTimeout(10000));
        QSignalSpy saved(&live, &LiveController::streamSaved);
        live.stopLiveStream();
        QVERIFY(!live.isStreaming());
        QVERIFY(!live.keepAliveTimer()->isActive());
        QVERIFY(!live.saveTimer()->isActive());
        QVERIFY(rig.drained());
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() && saved.last().at(1).toBool(), 10000);
        QCOMPARE(saved.last().at(0).toBool(), true);
        QVERIFY(!rig.recorder(0)->isStreaming());
        QCOMPARE(featureLog(rig.devices[0]),
                 (QList<QByteArray>{featureBytes(4, 1).toHex(), featureBytes(25, 1).toHex(),
                                    featureBytes(4, 0).toHex(), featureBytes(5, 0).toHex()}));

        const UploadRig::Stored stored = UploadRig::readBack(serial, id);
        const devsim::RecordingSpec spec = rig.recorder(0)->currentSpec();
        QVERIFY(stored.samples.contains(0x113));
        const auto &acc = stored.samples[0x113];
        QVERIFY(acc.size() >= 64);
        devsim::RecordingInfo info;
        info.firstSample = acc.firstKey();
        info.lastSample = acc.lastKey();
        QCOMPARE(info.firstSample, 0u);
        UploadRig::compareWithRecording(stored, spec, info);
    }

    // The stop saves in the thread that owns the tracks, never in the caller's: while that thread is
    // held, the stop returns with nothing of the device's data written and no save reported; once
    // it runs, the save ends and every streamed sample is stored.
    void stopSavesInTheTrackThread()
    {
        QThread trackThread;
        trackThread.start();
        KorvanFactory::instance()->setThread(&trackThread, QStringLiteral("TrackThread"));
        auto restore = qScopeGuard([&] {
            KorvanFactory::instance()->setThread(nullptr, QString());
            stopTrackThread(trackThread);
        });
        const quint64 id = 0x11FE000000000005ULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210}));
        PtySetupRig &rig = device.rig;
        const quint64 serial = device.serial;
        Measurement *measurement = device.measurement;
        LiveController &live = *device.live;
        QSignalSpy saved(&live, &LiveController::streamSaved);
        live.startLiveStream(measurement, idToHexString(serial));
        QVERIFY(QTest::qWaitFor([&] { return rig.recorder(0)->streamedSamples() >= 2 * 64; }, 10000));
        // Sent is not received: the stop drops what has not reached the host's tracks yet, and a
        // link thread kept from reading (a loaded machine) leaves all of it on the way.
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= 64, korvanTestTimeout(10000));
        TrackList *list = measurement->findTrackList(serial);
        QVERIFY(list);
        QCOMPARE(list->thread(), &trackThread);

        // The track thread waits here until released.
        ThreadHold hold;
        QVERIFY(hold.holdThread(&trackThread));
        const QString listFile = measurement->trackListFile(serial);
        const QDateTime listWritten = QFileInfo(listFile).lastModified();
        // A periodic save that ended before the hold may still report; the stop's own does not.
        const auto stopSaves = [&saved] {
            QList<bool> results;
            for (const QList<QVariant> &args : qAsConst(saved)) {
                if (args.at(1).toBool())
                    results << args.at(0).toBool();
            }
            return results;
        };
        live.stopLiveStream();
        Barrier::settle();
        QVERIFY(stopSaves().isEmpty());
        QCOMPARE(QFileInfo(listFile).lastModified(), listWritten);
        QVERIFY(live.savesRunning() >= 1);

        QVERIFY(hold.letGo());
        QTRY_VERIFY_WITH_TIMEOUT(!stopSaves().isEmpty(), 10000);
        QCOMPARE(stopSaves(), QList<bool>{true});
        QCOMPARE(live.savesRunning(), 0);
        QVERIFY(rig.drained());
        // The lists go in their own thread before the rig takes the measurement down.
        measurement->unloadAllData();
        Barrier::drain(&trackThread);

        // Read back in this thread, every sample from the first to the last streamed one.
        KorvanFactory::instance()->setThread(nullptr, QString());
        const UploadRig::Stored stored = UploadRig::readBack(serial, id);
        QVERIFY(stored.samples.contains(0x113));
        const auto &acc = stored.samples[0x113];
        QVERIFY(acc.size() >= 64);
        devsim::RecordingInfo info;
        info.firstSample = acc.firstKey();
        info.lastSample = acc.lastKey();
        QCOMPARE(info.firstSample, 0u);
        UploadRig::compareWithRecording(stored, rig.recorder(0)->currentSpec(), info);
    }

    // A link kept from reading while the device streams (a loaded machine) hands the backlog over in
    // one read, well over what the packet cutter keeps between reads: no sample of it is lost.
    void backlogOfAStalledLinkLosesNothing()
    {
        const quint64 id = 0x11FE00000000000AULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210}));
        PtySetupRig &rig = device.rig;
        LiveController &live = *device.live;
        QSignalSpy saved(&live, &LiveController::streamSaved);
        live.startLiveStream(device.measurement, idToHexString(device.serial));
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) > 0, korvanTestTimeout(10000));

        ThreadHold hold;
        const QStringList links = rig.links.interfacesOfDevice(device.serial);
        QVERIFY(!links.isEmpty());
        QVERIFY(hold.holdThread(rig.links.interfaceFor(links.first())->thread()));
        // About 20 bytes a sample: 160 samples are half as much again as the cutter keeps.
        const quint32 heldAt = rig.recorder(0)->streamedSamples();
        QVERIFY(QTest::qWaitFor([&] { return rig.recorder(0)->streamedSamples() >= heldAt + 160; },
                                korvanTestTimeout(10000)));
        QVERIFY(hold.letGo());
        const quint32 sent = rig.recorder(0)->streamedSamples();
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= sent, korvanTestTimeout(10000));
        live.stopLiveStream();
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() && saved.last().at(1).toBool(), korvanTestTimeout(10000));
        QCOMPARE(saved.last().at(0).toBool(), true);
        QVERIFY(rig.drained());

        const UploadRig::Stored stored = UploadRig::readBack(device.serial, id);
        QVERIFY(stored.samples.contains(0x113));
        const auto &acc = stored.samples[0x113];
        devsim::RecordingInfo info;
        info.firstSample = acc.firstKey();
        info.lastSample = acc.lastKey();
        QCOMPARE(info.firstSample, 0u);
        QVERIFY(info.lastSample + 1 >= sent);
        UploadRig::compareWithRecording(stored, rig.recorder(0)->currentSpec(), info);
    }

    // A finished header is disposed by the listening list and deleted later in the parsing thread: a
    // stop and a new start while that deletion is still pending (the parsing thread is held here) find
    // only the packet parser listening, take it out, and listen afresh.
    void stopAndRestartBeforeTheFinishedHeaderIsDeleted()
    {
        PtySetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial(0);
        devsim::SimDeviceState &state = rig.devices[0]->mutableState();
        state.baseFrequency = 64;
        state.tracks = {{serial, 0x113, 1, 1, 0}};
        rig.recorder(0)->setStreamTickMs(5);
        Measurement *measurement =
            UploadRig::hostMeasurement(rig.measurements, serial, 0x11FE000000000006ULL);
        LiveController live(rig.registry.get(), &rig.measurements);

        ThreadHold hold;
        QVERIFY(hold.holdThread(live.liveParsingThread()));

        live.startLiveStream(measurement, idToHexString(serial));
        // The header is done once the packet parser has its tracks; then only the parser listens.
        QVERIFY(QTest::qWaitFor([&] { return rig.recorder(0)->streamedSamples() >= 64; },
                                korvanTestTimeout(10000)));
        QTRY_COMPARE_WITH_TIMEOUT(live.listeningList(serial).size(), 1, korvanTestTimeout(10000));
        QVERIFY(live.streamParser(serial));
        live.stopLiveStream();
        QVERIFY(live.listeningList(serial).isEmpty());
        QVERIFY(!live.streamParser(serial));
        live.startLiveStream(measurement, idToHexString(serial));
        QCOMPARE(live.listeningList(serial).size(), 2);

        QVERIFY(hold.letGo());
        QTRY_COMPARE_WITH_TIMEOUT(live.listeningList(serial).size(), 1, korvanTestTimeout(10000));
        live.stopLiveStream();
        QVERIFY(rig.drained());
    }

    // A device counts every stream from 0. A stream started to continue after what is stored (a
    // second start into the same measurement) adds its samples after the first stream's, which stay
    // as they were; each run holds the device's samples from its own 0 on.
    void secondStreamContinuesAfterStored()
    {
        const quint64 id = 0x11FE000000000007ULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210}));
        PtySetupRig &rig = device.rig;
        const quint64 serial = device.serial;
        Measurement *measurement = device.measurement;
        LiveController &live = *device.live;
        QSignalSpy saved(&live, &LiveController::streamSaved);

        const auto run = [&](quint32 atLeast) {
            saved.clear();
            const quint32 held = device.sampleCount(0x113);
            live.startLiveStreamAfterStored(measurement, idToHexString(serial));
            QVERIFY(live.isStreaming());
            QVERIFY(QTest::qWaitFor([&] { return rig.recorder(0)->streamedSamples() >= atLeast; },
                                    korvanTestTimeout(10000)));
            // What the stop drops is only what has not reached the host yet.
            QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= held + 32, korvanTestTimeout(10000));
            live.stopLiveStream();
            QVERIFY(rig.drained());
            QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() && saved.last().at(1).toBool(), 10000);
            QCOMPARE(saved.last().at(0).toBool(), true);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder(0)->isStreaming(), 10000);
        };
        run(64);
        if (QTest::currentTestFailed())
            return;
        const UploadRig::Stored first = UploadRig::readBack(serial, id);
        QVERIFY(first.samples.contains(0x113));
        const quint32 firstLast = first.samples[0x113].lastKey();
        devsim::RecordingInfo info;
        info.firstSample = 0;
        info.lastSample = firstLast;
        UploadRig::compareWithRecording(first, rig.recorder(0)->currentSpec(), info);

        run(96);
        if (QTest::currentTestFailed())
            return;
        const UploadRig::Stored both = UploadRig::readBack(serial, id);
        UploadRig::Stored second = both;
        for (auto track = second.samples.begin(); track != second.samples.end(); ++track) {
            QMap<quint32, QList<double>> moved;
            for (auto it = track->cbegin(); it != track->cend(); ++it) {
                if (it.key() <= firstLast)
                    QCOMPARE(it.value(), first.samples[track.key()].value(it.key())); // kept as it was
                else
                    moved.insert(it.key() - firstLast - 1, it.value());
            }
            QCOMPARE(quint32(track->size() - moved.size()), quint32(first.samples[track.key()].size()));
            *track = moved;
        }
        QVERIFY(second.samples[0x113].size() >= 32);
        info.firstSample = 0;
        info.lastSample = second.samples[0x113].lastKey();
        UploadRig::compareWithRecording(second, rig.recorder(0)->currentSpec(), info);
        measurement->unloadAllData();
    }

    // A measurement that lets go of a streaming device's tracks (an upload replaces them, or its data is
    // unloaded) has that device's stream stop before the tracks go, and the user is told. Nothing is
    // written into the tracks that replace them, and what was streamed until the release is stored.
    void releasedTracksStopTheStream_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("inTrackThread");
        QTest::addColumn<bool>("oneTrack");
        QTest::newRow("unloaded") << false << false << false;
        QTest::newRow("replaced") << true << false << false;
        QTest::newRow("unloaded in the track thread") << false << true << false;
        // As a list read again from disk, in place, replaces its tracks.
        QTest::newRow("one track replaced in its list") << true << false << true;
    }
    void releasedTracksStopTheStream()
    {
        QFETCH(bool, replaced);
        QFETCH(bool, inTrackThread);
        QFETCH(bool, oneTrack);
        QThread trackThread;
        auto restore = qScopeGuard([&] {
            KorvanFactory::instance()->setThread(nullptr, QString());
            stopTrackThread(trackThread);
        });
        if (inTrackThread) {
            trackThread.start();
            KorvanFactory::instance()->setThread(&trackThread, QStringLiteral("TrackThread"));
        }
        const quint64 id = 0x11FE000000000008ULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210}));
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);
        QSignalSpy lost(device.live.get(), &LiveController::streamLostItsTracks);
        device.live->startLiveStream(device.measurement, idToHexString(device.serial));
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= 64, korvanTestTimeout(10000));
        const quint32 heldAtRelease = device.lastSample(0x113);

        Track *replacement = nullptr;
        if (oneTrack) {
            TrackList *list = device.measurement->findTrackList(device.serial);
            replacement = list->AddTrack(KorvanFactory::createTrack(0x113), false);
        } else if (replaced) {
            TrackList *fresh = KorvanFactory::createTrackList(device.serial, id);
            replacement = fresh->AddTrack(KorvanFactory::createTrack(0x113), false);
            device.measurement->setDeviceTrackList(fresh);
        } else if (inTrackThread) {
            // Where the application lets go of them, while this thread goes on parsing the stream.
            TrackList *list = device.measurement->findTrackList(device.serial);
            QCOMPARE(list->thread(), &trackThread);
            std::atomic<bool> released{false};
            // The call's data is made under the lock and read under it: the queue's own lock is inside
            // Qt, where the race checker cannot see it.
            std::unique_lock<std::mutex> made(handOverLock());
            QMetaObject::invokeMethod(
                list,
                [&] {
                    std::unique_lock<std::mutex> read(handOverLock());
                    Measurement *measurement = device.measurement;
                    const quint64 serial = device.serial;
                    std::atomic<bool> *done = &released;
                    read.unlock();
                    measurement->unloadDeviceData(serial);
                    done->store(true, std::memory_order_release);
                },
                Qt::QueuedConnection);
            made.unlock();
            QTRY_VERIFY_WITH_TIMEOUT(released.load(std::memory_order_acquire), korvanTestTimeout(10000));
        } else {
            device.measurement->unloadDeviceData(device.serial);
        }
        // Packets keep coming until the device hears the stop; the stream stops by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!device.live->isStreaming(), korvanTestTimeout(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!device.rig.recorder(0)->isStreaming(), korvanTestTimeout(10000));
        QVERIFY(device.rig.drained());
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().at(0).toULongLong(), device.serial);
        const QString message = lost.first().at(1).toString();
        QVERIFY2(message.contains(idToHexString(device.serial)) && message.contains("stopped") &&
                     message.contains(replaced ? "replaced" : "unloaded"),
                 qPrintable(message));
        // Told once. (A periodic save that met the released list may report that as well.)
        int told = 0;
        for (const QList<QVariant> &args : qAsConst(warnings))
            told += args.first().toString() == message ? 1 : 0;
        QCOMPARE(told, 1);
        if (replaced) {
            QCOMPARE(replacement->getTrackId(), quint16(0x113));
            QCOMPARE(replacement->getNumberOfSamples(), 0u);
            return;
        }
        // Every sample from the first to the newest one held at the release is on disk (read back
        // in this thread).
        Barrier::drain(&trackThread);
        KorvanFactory::instance()->setThread(nullptr, QString());
        const UploadRig::Stored stored = UploadRig::readBack(device.serial, id);
        QVERIFY(stored.samples.contains(0x113));
        const auto &acc = stored.samples[0x113];
        QCOMPARE(acc.firstKey(), 0u);
        QVERIFY2(acc.lastKey() >= heldAtRelease, qPrintable(QString::number(acc.lastKey())));
        // The release may come between the tracks of one record: every track holds each sample up
        // to the newest one they all have, and that is at most the record under way at the release.
        quint32 common = acc.lastKey();
        for (auto track = stored.samples.cbegin(); track != stored.samples.cend(); ++track) {
            QVERIFY2(!track.value().isEmpty(), qPrintable(QString::number(track.key(), 16)));
            common = qMin(common, track.value().lastKey());
        }
        QVERIFY2(common + 1 >= heldAtRelease, qPrintable(QString::number(common)));
        UploadRig::Stored shared = stored;
        for (QMap<quint32, QList<double>> &samples : shared.samples) {
            while (samples.lastKey() > common)
                samples.erase(std::prev(samples.end()));
        }
        devsim::RecordingInfo info;
        info.firstSample = 0;
        info.lastSample = common;
        UploadRig::compareWithRecording(shared, device.rig.recorder(0)->currentSpec(), info);
    }

    // An upload of a device that streams into the same measurement: the upload's tracks take the
    // place of the streamed ones, the stream is stopped before they go (and the user told), and what
    // the measurement holds then is exactly the device's recording, with nothing of the stream.
    void uploadWhileStreaming()
    {
        const quint64 id = 0x11FE000000000009ULL;
        StreamingDevice device;
        QVERIFY(device.setUp(id, {0x113, 0x210}));
        const QString serial = idToHexString(device.serial);
        device.rig.devices[0]->mutableState().measurementId = id;
        device.rig.setup->setDeviceFeature(serial, devsim::SimRecorder::FeatureRecord, true);
        QVERIFY(device.rig.drained());
        device.rig.recorder(0)->advanceClock(3);
        device.rig.setup->setDeviceFeature(serial, devsim::SimRecorder::FeatureRecord, false);
        QVERIFY(device.rig.drained());
        QTRY_COMPARE_WITH_TIMEOUT(device.rig.recorder(0)->recordings().size(), 1, korvanTestTimeout(10000));
        const devsim::RecordingInfo recorded = device.rig.recorder(0)->recordings().first();
        QVERIFY(recorded.ok && recorded.records > 0);

        QSignalSpy lost(device.live.get(), &LiveController::streamLostItsTracks);
        device.live->startLiveStream(device.measurement, serial);
        QTRY_VERIFY_WITH_TIMEOUT(device.sampleCount(0x113) >= 64, korvanTestTimeout(10000));
        UploadController upload(device.rig.registry.get(), &device.rig.measurements);
        UploadRig::Reports reports(&upload);
        upload.uploadMeasurement(device.measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, korvanTestTimeout(60000));
        QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, korvanTestTimeout(10000));
        QVERIFY2(lost.first().at(1).toString().contains("replaced"),
                 qPrintable(lost.first().at(1).toString()));
        QVERIFY(!device.live->isStreaming());
        QTRY_VERIFY_WITH_TIMEOUT(!device.rig.recorder(0)->isStreaming(), korvanTestTimeout(10000));
        QVERIFY(device.rig.drained());

        const UploadRig::Stored stored = UploadRig::readBack(device.serial, id);
        QVERIFY(stored.uploaded);
        UploadRig::compareWithRecording(stored, device.rig.recorder(0)->recordingSpecs().first(), recorded);
    }

    // A second device of the measurement may join; the timers stop only when the last one stops.
    void secondDeviceJoins()
    {
        PtySetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        const quint64 id = 0x11FE000000000002ULL;
        Measurement *measurement = UploadRig::hostMeasurement(rig.measurements, rig.serial(0), id);
        measurement->addDevice(rig.serial(1));
        LiveController live(rig.registry.get(), &rig.measurements);
        live.startLiveStream(measurement, idToHexString(rig.serial(0)));
        live.startLiveStream(measurement, idToHexString(rig.serial(1)));
        QCOMPARE(live.streamingDevices().size(), 2);
        Measurement other(nullptr, 0x11FE000000000003ULL);
        live.startLiveStream(&other); // another measurement while streaming: refused
        QCOMPARE(live.measurement(), measurement);
        // While a device streams, keep-alives keep the queue busy (and on a loaded machine some of
        // them time out and are sent again): wait for the devices' state, not for an empty queue.
        QTRY_VERIFY_WITH_TIMEOUT(rig.recorder(0)->isStreaming() && rig.recorder(1)->isStreaming(), 10000);
        live.stopLiveStream(idToHexString(rig.serial(0)));
        QVERIFY(live.keepAliveTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder(0)->isStreaming(), 10000);
        QVERIFY(rig.recorder(1)->isStreaming());
        live.stopLiveStream(idToHexString(rig.serial(1)));
        QVERIFY(!live.keepAliveTimer()->isActive());
        QVERIFY(rig.drained());
        QVERIFY(!rig.recorder(1)->isStreaming());
    }

    // Without keep-alives a device told to time out ends its stream by itself.
    void streamTimesOutWithoutKeepAlive()
    {
        PtySetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        const quint64 id = 0x11FE000000000004ULL;
        Measurement *measurement = UploadRig::hostMeasurement(rig.measurements, rig.serial(0), id);
        rig.recorder(0)->setStreamTimeoutMs(200);
        LiveController live(rig.registry.get(), &rig.measurements);
        QSignalSpy ended(rig.recorder(0), &devsim::SimRecorder::streamStopped);
        live.startLiveStream(measurement);
        live.keepAliveTimer()->stop(); // the host goes quiet
        QVERIFY(ended.wait(korvanTestTimeout(5000)));
        QCOMPARE(rig.devices[0]->state().streamPings, 0);
        live.stopLiveStream();
        QVERIFY(rig.drained());
    }

    // A pushed belt scan gives the exact belt values.
    void beltScan()
    {
        PtySetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        rig.recorder(0)->setBelts(
            {{"0A1B2C3D4E5F", "t3", -71, "Polar H10 9A"}, {"22D0E242CA01", "t2", -48, "HRM"}});
        QSignalSpy found(rig.setup.get(), &AppController::HeartBeltFound);
        HrBeltModel belts;
        QObject::connect(rig.setup.get(), &AppController::HeartBeltFound, &belts,
                         &HrBeltModel::HeartBeltFound);
        rig.setup->startBtleScanning();
        QVERIFY(QTest::qWaitFor([&] { return found.count() == 2; }, korvanTestTimeout(10000)));
        QCOMPARE(found.at(0).at(0).toString(), QStringLiteral("0A1B2C3D4E5F"));
        QCOMPARE(found.at(0).at(1).toString(), QStringLiteral("t3"));
        QCOMPARE(int(found.at(0).at(2).value<qint8>()), -71);
        QCOMPARE(found.at(0).at(3).toString(), QStringLiteral("Polar H10 9A"));
        QCOMPARE(found.at(1).at(0).toString(), QStringLiteral("22D0E242CA01"));
        QCOMPARE(int(found.at(1).at(2).value<qint8>()), -48);
        HrBeltDevice *stored = belts.findBelt(0x0A1B2C3D4E5FULL);
        QVERIFY(stored);
        QCOMPARE(stored->getName(), QStringLiteral("Polar H10 9A"));
        QVERIFY(QFileInfo::exists(stored->getAbsoluteFileName()));
        // The listener finished with its report.
        QVERIFY(QTest::qWaitFor([&] { return rig.setup->listeningList(rig.serial(0)).isEmpty(); },
                                korvanTestTimeout(5000)));
        QObject::disconnect(rig.setup.get(), nullptr, &belts, nullptr);
    }
};

KORVAN_TEST_MAIN(TestLive)
#include "e2e_live.moc"
