// Every reader of a measurement's tracks in another thread, held at the moment it has its track and
// has not read it yet, while the measurement lets go of the track in each way it can: the release
// waits for the read (no use after free, in the AddressSanitizer and ThreadSanitizer trees alike),
// ends in bounded time, the reader ends with the outcome the user sees, and every sample saved
// before the release is still stored.
#include "../export/exportfixtures.h"
#include "commonprocessor.h"
#include "deviceupload.h"
#include "editions.h"
#include "inprocessbridge.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "livepublishworker.h"
#include "livestreampublisher.h"
#include "measurementexport.h"
#include "measurementsmodel.h"
#include "mqttbroker.h"
#include "notificationhub.h"
#include "runlease.h"
#include "simflash.h"
#include "streamingdevice.h"
#include "testenvironment.h"
#include "timescale.h"
#include "tracklease.h"
#include "tracklist.h"
#include "trackthread.h"
#include "uploadrig.h"
#include "utils.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

using namespace exportfixtures;

namespace {

constexpr quint64 kMeasurementId = 0x1EA5E00000000001ULL;
constexpr quint64 kDevice = 0xC5;
constexpr quint16 kLiveTrack = 0x113;
constexpr quint32 kSamples = 20000;

// Holds the first reader that enters the chosen track until the release waits for it or has
// deleted the track. A reader in this test's own thread (the live parser) runs `whenHeld` there
// first: it starts the release in another thread.
struct Hold
{
    static inline std::atomic<const Track *> target{nullptr};
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<bool> freed{false};
    // The held reader went on into its track after the release had ended: it used a released
    // track (whether or not the memory was still there).
    static inline std::atomic<bool> usedAfterRelease{false};
    static inline std::shared_ptr<TrackLeases> leases;
    static inline std::function<void()> whenHeld;

    static void arm(const std::shared_ptr<TrackLeases> &of, const Track *track)
    {
        leases = of;
        reached = false;
        freed = false;
        usedAfterRelease = false;
        target = track;
    }
    static void enter(const Track *track)
    {
        const Track *expected = track;
        if (!target.compare_exchange_strong(expected, nullptr))
            return;
        reached = true;
        if (whenHeld)
            whenHeld();
        const QDeadlineTimer deadline = korvanTestDeadline(10000);
        while (!freed.load() && !leases->isWaiting() && !deadline.hasExpired())
            QThread::msleep(1);
        if (freed.load())
            usedAfterRelease = true;
    }
};

// How many samples of the track are stored on disk and the first and last of them, read by a
// measurement of its own.
struct Stored
{
    quint32 count = 0;
    quint32 first = 0;
    quint32 last = 0;

    // Samples are numbered on without gaps here: as many, from as early to as late, is all of them.
    bool holdsAllOf(const Stored &saved) const
    {
        return count >= saved.count && first <= saved.first && last >= saved.last;
    }
    QString against(const Stored &saved) const
    {
        return QStringLiteral("saved %1 (%2..%3), stored %4 (%5..%6)")
            .arg(saved.count)
            .arg(saved.first)
            .arg(saved.last)
            .arg(count)
            .arg(first)
            .arg(last);
    }
};

Stored storedSamples(quint64 serial, quint16 trackId)
{
    // Made, read and deleted in this thread: a track thread would delete them under this one.
    QThread *const trackThread = KorvanFactory::instance()->trackThread();
    KorvanFactory::instance()->setThread(nullptr, QString());
    auto restore = qScopeGuard([trackThread] {
        if (trackThread)
            KorvanFactory::instance()->setThread(trackThread, QStringLiteral("TrackThread"));
    });
    Measurement back(nullptr, kMeasurementId);
    back.loadMeasurementDataFromDisk();
    TrackList *list = back.findTrackList(serial);
    Track *track = list ? list->getTrack(trackId, false) : nullptr;
    if (!track || track->getNumberOfSamples() == 0)
        return {};
    return {track->getNumberOfSamples(), track->getMinSampleNumber(), track->getMaxSampleNumber()};
}

std::mutex &handOverLock()
{
    static std::mutex lock;
    return lock;
}

// ---- The upload's page store ----

// Holds the first store of an upload's page into its fresh list, in the reader's thread, once
// armed, until the upload's release of that list waits for it or has ended. The list's leases are
// known only once the upload has made the list: the test hands them over after the hold began.
struct UploadHold
{
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<bool> freed{false};
    static inline std::atomic<TrackLeases *> leases{nullptr};

    static void enter(const Track *)
    {
        bool expected = true;
        if (!armed.compare_exchange_strong(expected, false))
            return;
        reached = true;
        const QDeadlineTimer deadline = korvanTestDeadline(10000);
        while (!freed.load() && !deadline.hasExpired()) {
            TrackLeases *const of = leases.load();
            if (of && of->isWaiting())
                break;
            QThread::msleep(1);
        }
    }
};

} // namespace

class TestTrackLeases : public QObject
{
    Q_OBJECT

    // A measurement of one device with one scalar track, saved.
    static Measurement *storedMeasurement()
    {
        auto *m = new Measurement(nullptr, kMeasurementId);
        m->setMeasurementType(KorvanApp::NEMBA);
        m->setLabelText(QStringLiteral("Leased"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC));
        m->setSamplingRate(64);
        Track *track = m->addTrackForDevice(kDevice, Track::MS5637_PRESS, 0);
        for (quint32 s = 0; s < kSamples; ++s)
            track->addScalarSample(s, 1000.0 + s % 100);
        m->saveToDisk();
        return m;
    }

private slots:
    void initTestCase() { registerEditions(); }
    void init()
    {
        QDir(KorvanHelper::instance()->getDataPath()).removeRecursively();
        clearExports();
        Track::setReaderHook(&Hold::enter);
    }
    void cleanup()
    {
        Track::setReaderHook(nullptr);
        Hold::target = nullptr;
        Hold::leases.reset();
        UploadHold::armed = false;
        UploadHold::leases = nullptr;
    }

    void readerHeldAcrossRelease_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("release");
        for (const char *reader : {"publisher", "export", "live parser"}) {
            for (const char *release :
                 {"unload", "upload replaces list", "read from disk", "track replaced", "measurement closed"})
                QTest::addRow("%s, %s", reader, release) << reader << release;
        }
    }
    void readerHeldAcrossRelease()
    {
        QFETCH(QString, reader);
        QFETCH(QString, release);
        const bool live = reader == QLatin1String("live parser");
        Edition::setCurrent(Edition::fromIndex(live ? int(Edition::Velor) : int(KorvanApp::NEMBA)));
        TimeScale::setFactor(0.01);
        KorvanHelper::instance()->setSetting(QStringLiteral("Network/MQTTrate"), 20);
        auto restoreScale = qScopeGuard([] { TimeScale::setFactor(1.0); });

        std::unique_ptr<StreamingDevice> device;
        Measurement *m = nullptr;
        quint64 serial = kDevice;
        quint16 trackId = Track::MS5637_PRESS;
        MqttBroker broker;
        LiveStreamPublisher publisher;
        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy exportFinished(&run, &MeasurementExport::finished);
        QSignalSpy publisherStopped(&publisher, &LiveStreamPublisher::streamStopped);
        std::unique_ptr<QSignalSpy> lost;
        // The live parser writes in this thread; the tracks live in a track thread of their own, as
        // in the application, where their deletion runs while the parser is held.
        QThread trackThread;
        auto *trackAnchor = new QObject;
        connect(&trackThread, &QThread::finished, trackAnchor, &QObject::deleteLater);
        auto restoreThread = qScopeGuard([&] {
            // The measurement's lists go in their thread, before it ends.
            device.reset();
            KorvanFactory::instance()->setThread(nullptr, QString());
            if (!trackThread.isRunning())
                delete trackAnchor;
            stopTrackThread(trackThread);
        });

        Stored saved;
        std::atomic<qint64> releaseMs{-1};
        // Told apart here: the release may run in the track thread, which reads no test data.
        const QStringList releases = {"unload", "upload replaces list", "read from disk", "track replaced",
                                      "measurement closed"};
        const int kind = releases.indexOf(release);
        QVERIFY(kind >= 0);
        const std::function<void()> doRelease = [&] {
            QElapsedTimer took;
            took.start();
            switch (kind) {
            case 0:
                m->unloadDeviceData(serial);
                break;
            case 1:
                m->setDeviceTrackList(KorvanFactory::createTrackList(serial, kMeasurementId));
                break;
            case 2:
                m->loadMeasurementDataFromDisk();
                break;
            case 3:
                m->findTrackList(serial)->AddTrack(KorvanFactory::createTrack(trackId), false);
                break;
            default:
                delete m;
            }
            releaseMs = took.elapsed();
        };
        // The reader waits before its track; what is saved now must survive the release.
        const auto saveNow = [&] {
            if (m->saveAllDeviceData())
                saved = storedSamples(serial, trackId);
        };
        auto cleanHold = qScopeGuard([] { Hold::whenHeld = nullptr; });

        if (live) {
            trackThread.start();
            trackAnchor->moveToThread(&trackThread);
            KorvanFactory::instance()->setThread(&trackThread, QStringLiteral("TrackThread"));
            device = std::make_unique<StreamingDevice>();
            QVERIFY(device->setUp(kMeasurementId, {kLiveTrack}));
            m = device->measurement;
            serial = device->serial;
            trackId = kLiveTrack;
            lost = std::make_unique<QSignalSpy>(device->live.get(), &LiveController::streamLostItsTracks);
            device->live->startLiveStream(m, idToHexString(serial));
            QTRY_VERIFY_WITH_TIMEOUT(device->sampleCount(trackId) >= 64, korvanTestTimeout(10000));
            if (release == QLatin1String("measurement closed")) {
                // The application deletes a measurement in its own thread; here the track thread
                // does, so nothing of this thread may touch it meanwhile: the stream's periodic save
                // and keep-alive (which use the measurement) stop first.
                device->live->saveTimer()->stop();
                device->live->keepAliveTimer()->stop();
            }
            Hold::whenHeld = [&] {
                saveNow();
                if (release == QLatin1String("measurement closed")) {
                    // Closed, not erased: its files stay.
                    device->rig.measurements.getMeasurementsModel()->setEraseOnRemove(false);
                    device->rig.measurements.getMeasurementsModel()->removeItem(m);
                }
                // In the track thread, where the application releases the tracks: what the
                // release makes and deletes stays in that thread. The call's data is read under
                // the lock it was made under (the event queue's own lock is inside Qt, where the
                // race checker cannot see it).
                std::unique_lock<std::mutex> made(handOverLock());
                QMetaObject::invokeMethod(
                    trackAnchor,
                    [&] {
                        std::unique_lock<std::mutex> read(handOverLock());
                        const std::function<void()> *const run = &doRelease;
                        read.unlock();
                        (*run)();
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        Hold::freed = true;
                    },
                    Qt::QueuedConnection);
            };
            Hold::arm(m->trackLeases(), device->track(trackId));
        } else {
            m = storedMeasurement();
            Hold::arm(m->trackLeases(), m->findTrackList(serial)->getTrack(trackId));
            if (reader == QLatin1String("publisher")) {
                QVERIFY(broker.start());
                KorvanHelper::instance()->setSetting(QStringLiteral("Network/MQTTBroker"), broker.address());
                publisher.setCurrentMeasurement(m);
                QVERIFY(publisher.startStream());
            } else {
                applyExportSettings();
                QVERIFY(run.start(m, {}, {}, qMakePair(quint32(0), quint32(0))));
            }
        }
        auto deleteMeasurement = qScopeGuard([&] {
            if (!live && release != QLatin1String("measurement closed"))
                delete m;
        });
        QTRY_VERIFY_WITH_TIMEOUT(Hold::reached.load(), korvanTestTimeout(20000));
        if (live) {
            QTRY_VERIFY_WITH_TIMEOUT(Hold::freed.load(), korvanTestTimeout(20000));
            std::lock_guard<std::mutex> seen(handOverLock());
        } else {
            saveNow();
            doRelease();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Hold::freed = true;
        }
        QVERIFY(saved.count > 0);
        QVERIFY2(!Hold::usedAfterRelease.load(), "the reader went on into its track after the release ended");
        QVERIFY2(releaseMs.load() >= 0 && releaseMs.load() < TrackLeases::ReleaseWaitMs,
                 qPrintable(QString::number(releaseMs.load())));

        const bool replaced =
            release != QLatin1String("unload") && release != QLatin1String("measurement closed");
        if (reader == QLatin1String("publisher")) {
            QTRY_VERIFY_WITH_TIMEOUT(!publisher.isStreaming(), korvanTestTimeout(10000));
            QTRY_VERIFY_WITH_TIMEOUT(publisherStopped.size() == 1, korvanTestTimeout(10000));
            QCOMPARE(publisher.lastError(), LivePublishWorker::withdrawnMessage());
        } else if (reader == QLatin1String("export")) {
            QTRY_VERIFY_WITH_TIMEOUT(exportFinished.size() == 1, korvanTestTimeout(20000));
            QCOMPARE(exportFinished.at(0).at(1).toBool(), false);
            QCOMPARE(
                progress.count(QStringLiteral("Export failed: the measurement's data was unloaded or "
                                              "replaced while it was exported. The unfinished files were "
                                              "removed; open the measurement and export again.")),
                1);
            QCOMPARE(progress.count(QStringLiteral("Done Exporting measurement")), 0);
            QCOMPARE(exportedFiles(), QStringList());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!device->live->isStreaming(), korvanTestTimeout(10000));
            QTRY_COMPARE_WITH_TIMEOUT(lost->size(), 1, korvanTestTimeout(10000));
            const QString message = lost->first().at(1).toString();
            QVERIFY2(message.contains(replaced ? "replaced" : "unloaded"), qPrintable(message));
            QTRY_VERIFY_WITH_TIMEOUT(!device->rig.recorder(0)->isStreaming(), korvanTestTimeout(10000));
            QVERIFY(device->rig.drained());
        }

        const Stored stored = storedSamples(serial, trackId);
        QVERIFY2(stored.holdsAllOf(saved), qPrintable(stored.against(saved)));
    }

    // ---- The upload's page store ----

    // An upload stores its pages in the reader's thread into a fresh list of its own, which it lets
    // go of when it ends early; held in a page's store while it does.
    void uploadStoreHeldAcrossRelease_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("upload cancelled") << "upload cancelled";
        QTest::newRow("device unplugged") << "device unplugged";
        QTest::newRow("measurement closed") << "measurement closed";
    }
    void uploadStoreHeldAcrossRelease()
    {
        QFETCH(QString, release);
        Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
        TimeScale::setFactor(0.01);
        auto restoreScale = qScopeGuard([] { TimeScale::setFactor(1.0); });
        Track::setReaderHook(&UploadHold::enter);
        UploadHold::reached = false;
        UploadHold::freed = false;

        devsim::InProcessBridge bridge;
        MeasurementController measurements;
        UploadController upload(&bridge, &measurements);
        devsim::SimDeviceConfig config;
        config.serial = 0x0C0A1EA5E001ULL;
        config.firmwareRevision = "190611120000";
        auto *device = new devsim::SimDevice(config, config.serial, &bridge);
        devsim::SimFlash::install(device);
        bridge.attach(device, true);
        bridge.setFirmware(config.serial, QString::fromLatin1(device->state().firmwareText()));
        const quint64 serial = device->serial();
        // More pages than the reader stores before it is held.
        QVERIFY(devsim::SimFlash::of(device)->addRecording(UploadRig::threeTracks(200)).ok);
        Measurement *m = UploadRig::hostMeasurement(measurements, serial);
        UploadRig::storeEarlierData(m, serial);
        if (QTest::currentTestFailed())
            return;

        UploadRig::Reports reports(&upload);
        // Only the upload's reader stores samples from here on.
        UploadHold::armed = true;
        upload.uploadMeasurement(m);
        QTRY_VERIFY_WITH_TIMEOUT(UploadHold::reached.load(), korvanTestTimeout(20000));
        // Held in its first page: the upload cannot have ended (the reader's message may be done
        // with already, once every page has come, while the reader still stores them).
        DeviceUpload *session = upload.deviceUpload(serial);
        QVERIFY(session && session->readsDataPages() && !session->isFinishing());
        QCOMPARE(reports.finished.count(), 0);
        const QString staging = session->stagingRoot();
        const std::shared_ptr<TrackLeases> leases = session->stagingLeases();
        QVERIFY(leases);
        UploadHold::leases = leases.get();
        auto unhold = qScopeGuard([] {
            UploadHold::freed = true;
            UploadHold::leases = nullptr;
        });

        QElapsedTimer took;
        took.start();
        QString reason;
        if (release == QLatin1String("upload cancelled")) {
            upload.cancelAllUploads(m);
        } else if (release == QLatin1String("device unplugged")) {
            bridge.unplug(serial);
            reason = QStringLiteral("the device was disconnected during the upload");
        } else {
            // Closed, not erased: its files stay.
            measurements.getMeasurementsModel()->setEraseOnRemove(false);
            measurements.getMeasurementsModel()->removeItem(m);
            delete m;
            reason = QStringLiteral("the measurement was removed during the upload");
        }
        // The upload's end follows the release of its list.
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, korvanTestTimeout(20000));
        const qint64 releaseMs = took.elapsed();
        UploadHold::freed = true;
        QVERIFY2(releaseMs < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(releaseMs)));

        if (reason.isEmpty()) {
            QCOMPARE(reports.outcome(), int(UploadController::UploadCancelled));
            QCOMPARE(reports.report(), QStringLiteral("Upload cancelled"));
        } else {
            QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
            QVERIFY2(reports.report().contains(reason), qPrintable(reports.report()));
        }
        QVERIFY(!reports.sawAllDone());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staging), korvanTestTimeout(10000));
        // Nothing of the upload reached the measurement: its earlier data is stored as it was.
        UploadRig::checkEarlierData(UploadRig::readBack(serial));
    }

    // An export whose data goes after it started but before its pool task reads it: the task
    // finds its lease withdrawn, writes nothing and says why; nothing is reported done.
    void exportReleasedBeforeItsRead_data()
    {
        QTest::addColumn<QString>("release");
        for (const char *release : {"unload", "upload replaces list", "track replaced", "measurement closed"})
            QTest::newRow(release) << release;
    }
    void exportReleasedBeforeItsRead()
    {
        QFETCH(QString, release);
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
        std::unique_ptr<Measurement> m(storedMeasurement());
        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy exportFinished(&run, &MeasurementExport::finished);
        applyExportSettings({{"Exporter/exportSeparateCSVFiles", true}});

        // The pool's one thread is kept busy, so the export's task waits in the queue.
        QThreadPool *const pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        auto poolHeld = std::make_shared<std::atomic<bool>>(false);
        std::promise<void> letPoolGo;
        const std::shared_future<void> poolMayGo = letPoolGo.get_future().share();
        bool poolLetGo = false;
        const auto goOn = [&] {
            if (!poolLetGo)
                letPoolGo.set_value();
            poolLetGo = true;
        };
        auto restorePool = qScopeGuard([&] {
            goOn();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        });
        pool->waitForDone();
        pool->setMaxThreadCount(1);
        pool->start([poolHeld, poolMayGo] {
            poolHeld->store(true);
            poolMayGo.wait();
        });
        QTRY_VERIFY(poolHeld->load());

        QVERIFY(run.start(m.get(), {}, {}, qMakePair(quint32(0), quint32(0))));
        if (release == QLatin1String("unload"))
            m->unloadDeviceData(kDevice);
        else if (release == QLatin1String("upload replaces list"))
            m->setDeviceTrackList(KorvanFactory::createTrackList(kDevice, kMeasurementId));
        else if (release == QLatin1String("track replaced"))
            m->findTrackList(kDevice)->AddTrack(KorvanFactory::createTrack(Track::MS5637_PRESS), false);
        else
            m.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        goOn();

        QTRY_VERIFY_WITH_TIMEOUT(exportFinished.size() == 1, korvanTestTimeout(20000));
        QCOMPARE(exportFinished.at(0).at(1).toBool(), false);
        QCOMPARE(progress.count(QStringLiteral("Export failed: the measurement's data was unloaded or "
                                               "replaced while it was exported. The unfinished files were "
                                               "removed; open the measurement and export again.")),
                 1);
        QCOMPARE(progress.count(QStringLiteral("Done Exporting measurement")), 0);
        QCOMPARE(exportedFiles(), QStringList());
    }

    // ---------------------------------------------------------------- processing
    // A processing run (gyroscope offsets removed: three inputs read window by window, three
    // outputs it made in an earlier run and replaces) held while it reads its first input. Its own
    // replacement of its outputs must neither withdraw it nor wait for it; the release does both.
private:
    // The measurement of storedMeasurement() with gyroscope tracks too, saved and read back from
    // disk as a processing run finds it (so the run's own load replaces nothing).
    static Measurement *storedGyroMeasurement()
    {
        {
            std::unique_ptr<Measurement> made(storedMeasurement());
            for (quint16 id : {quint16(Track::MPU9250_GYR_X_RAW), quint16(Track::MPU9250_GYR_Y_RAW),
                               quint16(Track::MPU9250_GYR_Z_RAW)}) {
                Track *track = made->addTrackForDevice(kDevice, id, 0);
                for (quint32 s = 0; s < kSamples; ++s)
                    track->addScalarSample(s, 10.0 + id % 7 + s % 50);
            }
            made->saveAllDeviceData();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *m = new Measurement(nullptr, kMeasurementId);
        m->loadMeasurementDataFromDisk();
        return m;
    }

    // The lists on disk put in place of those in memory, as a load from disk does it.
    static void readListsFromDisk(Measurement *m)
    {
        std::unique_ptr<TrackList> probe(KorvanFactory::createTrackList(0, kMeasurementId));
        probe->setLoadMode(Storable::HeaderOnly);
        connect(probe.get(), &TrackList::loadedTrackListFromDisk, m, &Measurement::setDeviceTrackList,
                Qt::DirectConnection);
        probe->scanFolder();
    }

private slots:
    void processingHeldAcrossRelease_data()
    {
        QTest::addColumn<QString>("release");
        for (const char *release :
             {"unload", "upload replaces list", "read from disk", "track replaced", "measurement closed"})
            QTest::addRow("processing, %s", release) << release;
    }
    void processingHeldAcrossRelease()
    {
        QFETCH(QString, release);
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
        const quint16 trackId = Track::MPU9250_GYR_X_RAW;
        Measurement *m = storedGyroMeasurement();
        QVERIFY(m->findTrackList(kDevice) && m->findTrackList(kDevice)->getTrack(trackId));
        auto deleteMeasurement = qScopeGuard([&] {
            if (release != QLatin1String("measurement closed"))
                delete m;
        });

        CommonProcessor processor;
        processor.setAttribute(QStringLiteral("ProcessorId"), 2330);
        processor.setAttribute(QStringLiteral("deviceSerial"), QVariant::fromValue<quint64>(kDevice));
        processor.addMeasurement(m);
        QSignalSpy said(NotificationHub::instance(), &NotificationHub::progressProcess);
        const auto run = [&processor] {
            QFuture<void> ran = processor.runInPool([&processor] { processor.startProcessing(); });
            return ran;
        };
        // The earlier run: the outputs the held one replaces.
        QFuture<void> first = run();
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished() && processor.isIdle(), korvanTestTimeout(20000));
        QVERIFY(!processor.wasWithdrawn());
        QVERIFY(m->findTrackList(kDevice)->getTrack(Track::DSP_GYR_X_COMP));

        Hold::arm(m->trackLeases(), m->findTrackList(kDevice)->getTrack(trackId));
        QFuture<void> held = run();
        QTRY_VERIFY_WITH_TIMEOUT(Hold::reached.load(), korvanTestTimeout(20000));
        Stored saved;
        if (m->saveAllDeviceData())
            saved = storedSamples(kDevice, trackId);
        QElapsedTimer took;
        took.start();
        if (release == QLatin1String("unload"))
            m->unloadDeviceData(kDevice);
        else if (release == QLatin1String("upload replaces list"))
            m->setDeviceTrackList(KorvanFactory::createTrackList(kDevice, kMeasurementId));
        else if (release == QLatin1String("read from disk"))
            readListsFromDisk(m);
        else if (release == QLatin1String("track replaced"))
            m->findTrackList(kDevice)->AddTrack(KorvanFactory::createTrack(trackId), false);
        else
            delete m;
        const qint64 releaseMs = took.elapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Hold::freed = true;
        QVERIFY(saved.count > 0);
        QVERIFY2(releaseMs < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(releaseMs)));

        QTRY_VERIFY_WITH_TIMEOUT(held.isFinished() && processor.isIdle(), korvanTestTimeout(20000));
        QVERIFY(processor.wasWithdrawn());
        QVERIFY(held.isCanceled());
        QTRY_COMPARE_WITH_TIMEOUT(said.count(), 1, korvanTestTimeout(10000));
        QCOMPARE(said.first().at(0).toString(), Processor::withdrawnMessage());
        QVERIFY(said.first().at(1).toDouble() < 0);
        QVERIFY(Processor::withdrawnMessage().startsWith(
            QStringLiteral("Processing failed: the measurement's data was unloaded or replaced")));

        const Stored stored = storedSamples(kDevice, trackId);
        QVERIFY2(stored.holdsAllOf(saved), qPrintable(stored.against(saved)));
    }

    // Two runs on one device: the later one holds its read and waits for the earlier one (as a run
    // queued on the list's lock does) while the earlier one replaces an output track. The
    // replacement waits for no run and withdraws none; the replaced track lives until the waiting
    // run's read ends.
    void runsOfOneDeviceReplaceWithoutWaitingForEachOther()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
        std::unique_ptr<Measurement> m(storedGyroMeasurement());
        const quint16 output = Track::DSP_GYR_X_COMP;
        m->findTrackList(kDevice)->AddTrack(KorvanFactory::createTrack(output), false);
        QPointer<Track> replaced = m->findTrackList(kDevice)->getTrack(output);
        QVERIFY(replaced);
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);

        std::promise<void> read, replacedDone;
        std::atomic<qint64> replaceMs{-1};
        std::atomic<bool> waitingWithdrawn{true}, keptAlive{false};
        auto waiting = std::async(std::launch::async, [&] {
            RunLease run(nullptr);
            const bool hasList = run.list(m.get(), kDevice) != nullptr;
            read.set_value();
            // Waits for the other run, as on a lock it holds; bounded so a failing build ends.
            replacedDone.get_future().wait_for(std::chrono::milliseconds(korvanTestTimeout(15000)));
            keptAlive = !replaced.isNull();
            waitingWithdrawn = !hasList || run.isWithdrawn();
        });
        read.get_future().wait();
        auto replacing = std::async(std::launch::async, [&] {
            RunLease run(nullptr);
            QElapsedTimer took;
            took.start();
            run.replaceTrack(m.get(), kDevice, KorvanFactory::createTrack(output));
            replaceMs = took.elapsed();
            replacedDone.set_value();
        });
        replacing.wait();
        waiting.wait();

        QVERIFY2(replaceMs.load() >= 0 && replaceMs.load() < 2000,
                 qPrintable(QString::number(replaceMs.load())));
        QVERIFY(!waitingWithdrawn.load());
        QVERIFY(keptAlive.load());
        QVERIFY(m->findTrackList(kDevice)->getTrack(output) != replaced.data());
        QTRY_VERIFY_WITH_TIMEOUT(replaced.isNull(), korvanTestTimeout(10000));
        QCOMPARE(warnings.count(), 0);
    }

    // The application's thread uses a track without a lease, within one step of its event loop,
    // while the track is released: by a run in a pool thread replacing it as its own output (a
    // release that waits for no one), or by the step itself. The tracks live in a thread of their
    // own, as in the application, which would delete the old one at its next event: it goes only
    // after the step.
    void appThreadStepOutlastsARelease_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("replaced by a run in a pool thread") << QStringLiteral("run");
        QTest::newRow("replaced by the step itself") << QStringLiteral("replace");
        QTest::newRow("unloaded by the step itself") << QStringLiteral("unload");
    }

    void appThreadStepOutlastsARelease()
    {
        QFETCH(QString, release);
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
        QThread trackThread;
        // Deleted once its thread has ended.
        QTimer probe;
        KorvanFactory::instance()->setThread(&trackThread, QStringLiteral("TrackThread"));
        trackThread.start();
        auto stop = qScopeGuard([&] {
            KorvanFactory::instance()->setThread(nullptr, QString());
            stopTrackThread(trackThread);
        });
        probe.moveToThread(&trackThread);
        std::unique_ptr<Measurement> m(storedGyroMeasurement());
        const quint16 output = Track::DSP_GYR_X_COMP;
        m->findTrackList(kDevice)->AddTrack(KorvanFactory::createTrack(output), false);

        // The step begins.
        Track *used = m->findTrackList(kDevice)->getTrack(output);
        QVERIFY(used && used->thread() == &trackThread);
        std::atomic<bool> freed{false};
        QObject::connect(used, &QObject::destroyed, [&freed] { freed = true; });
        if (release == QLatin1String("run")) {
            std::async(std::launch::async, [&] {
                RunLease run(nullptr);
                run.replaceTrack(m.get(), kDevice, KorvanFactory::createTrack(output));
            }).wait();
        } else if (release == QLatin1String("replace")) {
            m->findTrackList(kDevice)->AddTrack(KorvanFactory::createTrack(output), false);
        } else {
            m->unloadDeviceData(kDevice);
        }
        TrackList *list = m->findTrackList(kDevice);
        QVERIFY(!list || list->getTrack(output) != used);
        // Whatever the track thread was asked to do by now, it has done; this thread's loop does not
        // run meanwhile (a slot that does nothing here, called by name, so that Qt owns the queued
        // call).
        QVERIFY(QMetaObject::invokeMethod(&probe, "stop", Qt::BlockingQueuedConnection));
        QVERIFY2(!freed.load(), "the track was freed while the application's thread used it");
        QCOMPARE(used->getTrackId(), output);
        // The step is over.
        QTRY_VERIFY_WITH_TIMEOUT(freed.load(), korvanTestTimeout(10000));
    }

    // A run that reads a device's list and then loads the measurement from disk (a processing stage
    // run inside another): the load keeps the list the run reads instead of waiting for the run.
    void loadInsideARunKeepsTheListsItReads()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::NEMBA)));
        {
            std::unique_ptr<Measurement> stored(storedGyroMeasurement());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // In memory but not marked loaded, as after an upload.
        std::unique_ptr<Measurement> m(new Measurement(nullptr, kMeasurementId));
        readListsFromDisk(m.get());
        QVERIFY(!m->isMeasurementDataLoaded());
        TrackList *const before = m->findTrackList(kDevice);
        QVERIFY(before);
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);

        std::atomic<qint64> loadMs{-1};
        std::atomic<bool> withdrawn{true};
        std::atomic<TrackList *> held{nullptr}, after{nullptr};
        std::async(std::launch::async, [&] {
            RunLease run(nullptr);
            held = run.list(m.get(), kDevice);
            QElapsedTimer took;
            took.start();
            m->loadMeasurementDataFromDisk();
            loadMs = took.elapsed();
            after = run.list(m.get(), kDevice);
            withdrawn = run.isWithdrawn();
        }).wait();

        QCOMPARE(held.load(), before);
        QVERIFY2(loadMs.load() >= 0 && loadMs.load() < 2000, qPrintable(QString::number(loadMs.load())));
        QVERIFY(!withdrawn.load());
        QCOMPARE(after.load(), before);
        QCOMPARE(m->findTrackList(kDevice), before);
        QVERIFY(m->isMeasurementDataLoaded());
        QVERIFY(m->findTrackList(kDevice)->getTrack(Track::MPU9250_GYR_X_RAW));
        QCOMPARE(warnings.count(), 0);
    }
    // ---------------------------------------------------------------- end of processing
};

KORVAN_TEST_MAIN(TestTrackLeases)
#include "e2e_trackleases.moc"
