// Uploads that lose data must say so: simulated devices whose recordings are damaged, unfinished,
// empty, unplugged or silent, or whose firmware the host does not know yet, each uploaded end to end
// through the upload controller; every row checks what was stored against the seeded values, the
// final outcome and exactly what the notification hub was told.
#include "barrier.h"
#include "deviceupload.h"
#include "editions.h"
#include "filesystemfaults.h"
#include "inprocessbridge.h"
#include "simdevice.h"
#include "simflash.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploaddatapages.h"
#include "uploadrig.h"
#include "velorkit.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace UploadRig;

namespace {

// Warnings Qt itself writes (a timer stopped from the wrong thread) are collected here.
QStringList qtWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        qtWarnings << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

devsim::SimDevice *addSimDevice(devsim::InProcessBridge &bridge, quint64 serial, bool firmwareKnown = true)
{
    devsim::SimDeviceConfig config;
    config.serial = serial;
    auto *device = new devsim::SimDevice(config, serial, &bridge);
    devsim::SimFlash::install(device);
    bridge.attach(device, true);
    if (firmwareKnown)
        bridge.setFirmware(serial, QString::fromLatin1(device->state().firmwareText()));
    return device;
}

struct Rig
{
    devsim::InProcessBridge bridge;
    MeasurementController measurements;
    UploadController upload{&bridge, &measurements};

    devsim::SimDevice *addDevice(quint64 serial, bool firmwareKnown = true)
    {
        return addSimDevice(bridge, serial, firmwareKnown);
    }
};

// The device answers no request for data pages: the reader made for them waits.
void silenceDataPages(devsim::SimDevice *device)
{
    devsim::Fault silence;
    silence.mode = devsim::FaultMode::Silence;
    silence.onlyTag = "<GetFlashPages>";
    device->setFault(silence);
}

// Holds the thread it is moved to until released, or until the time is up. Called by name, so
// that Qt owns the queued call; its flag orders its members for the thread checker, which does
// not see Qt's own locks.
class ThreadHold : public QObject
{
    Q_OBJECT
public:
    explicit ThreadHold(int limitMs) : m_limitMs(limitMs), m_home(QThread::currentThread()) {}

    // Starts holding `thread` and returns once it is held.
    void holdThread(QThread *thread)
    {
        moveToThread(thread);
        m_handed.store(1, std::memory_order_release);
        QMetaObject::invokeMethod(this, "hold", Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    Q_INVOKABLE void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(m_limitMs), [this] { return m_released; });
        lock.unlock();
        moveToThread(m_home); // back, so its owner can delete it
    }

protected:
    bool event(QEvent *event) override
    {
        m_handed.load(std::memory_order_acquire);
        return QObject::event(event);
    }

private:
    const int m_limitMs;
    QThread *const m_home;
    std::atomic<int> m_handed{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
};

QStringList warningsSeen(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts << args.at(0).toString();
    return texts;
}

// The measurement's record of what the device's last upload lost, as stored on disk.
QString storedLoss(quint64 serial)
{
    Measurement fresh(nullptr, kMeasurementId);
    if (!fresh.loadFromDisk())
        return QStringLiteral("<not stored>");
    return fresh.getAttribute(DeviceUpload::lossAttribute()).toMap().value(idToHexString(serial)).toString();
}

int framesBefore(const devsim::SimDevice *device, const QByteArray &tag, const QByteArray &beforeTag)
{
    int count = 0;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag == beforeTag)
            break;
        count += f.tag == tag ? 1 : 0;
    }
    return count;
}

struct Case
{
    bool firmwareKnown = true;
    int pages = 100;
    bool finished = true;
    int badHeadSample = -1;
    int damagedPage = -1;
    int unplugAfter = -1;
    bool silent = false;
    // Expected: the recording stored (with what the damage destroyed missing), or the earlier data
    // kept; the data pages read.
    bool stored = true;
    int pagesRead = 100;
};

constexpr quint64 kSerial = 0x0C0A0E000001ULL;

} // namespace

Q_DECLARE_METATYPE(Case)

class TestUploadLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerEditions();
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init()
    {
        TimeScale::setFactor(0.01);
        qtWarnings.clear();
        QDir(KorvanHelper::instance()->getDataPath()).removeRecursively();
    }

    void upload_data()
    {
        QTest::addColumn<Case>("c");
        Case c;
        c.firmwareKnown = false;
        QTest::newRow("firmware unknown at start") << c;
        c = Case();
        c.badHeadSample = 2001;
        QTest::newRow("one damaged record head") << c;
        c = Case();
        c.pages = 60;
        c.finished = false;
        c.damagedPage = 39; // the last page of the first request
        c.pagesRead = 80;   // up to the first request whose last page is erased
        QTest::newRow("damaged page in an unfinished recording") << c;
        c = Case();
        c.pages = 0;
        c.finished = false;
        c.pagesRead = 40;
        QTest::newRow("empty unfinished recording") << c;
        c = Case();
        c.unplugAfter = 50;
        c.stored = false;
        QTest::newRow("unplugged mid-way") << c;
        c = Case();
        c.silent = true;
        c.stored = false;
        QTest::newRow("silent device") << c;
    }
    void upload()
    {
        QFETCH(Case, c);
        Rig rig;
        devsim::SimDevice *device = rig.addDevice(kSerial, c.firmwareKnown);
        Measurement *measurement = hostMeasurement(rig.measurements, kSerial);
        storeEarlierData(measurement, kSerial);
        devsim::RecordingSpec spec = threeTracks(c.pages, 0x5EED);
        spec.finished = c.finished;
        if (c.badHeadSample >= 0)
            spec.badHeadSamples.insert(quint32(c.badHeadSample));
        if (c.damagedPage >= 0)
            spec.damagedPages.insert(c.damagedPage);
        devsim::SimFlash *flash = devsim::SimFlash::of(device);
        const devsim::RecordingInfo info = flash->addRecording(spec);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.lostSamples.isEmpty(), c.badHeadSample < 0 && c.damagedPage < 0);
        if (c.unplugAfter >= 0) {
            QObject::connect(flash, &devsim::SimFlash::pageServed, &rig.bridge, [&rig, c](quint32, qint64 n) {
                if (n == c.unplugAfter)
                    QMetaObject::invokeMethod(
                        &rig.bridge, [&rig] { rig.bridge.unplug(kSerial); }, Qt::QueuedConnection);
            });
        }
        if (c.silent) {
            silenceDataPages(device);
            // The header's request passes at the usual scale; the page reader made after it waits
            // 60 ms per attempt instead of 120 s.
            const quint32 headerPage = info.headerPage;
            QObject::connect(device, &devsim::SimDevice::requestReceived, &rig.bridge,
                             [headerPage](const devsim::ReceivedFrame &f) {
                                 if (f.tag == "<GetFlashPage>" &&
                                     qFromBigEndian<quint32>(f.payload.constData()) == headerPage)
                                     TimeScale::setFactor(0.0005);
                             });
        }

        Reports reports(&rig.upload);
        QSignalSpy warnings(NotificationHub::instance(), &NotificationHub::warning);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);

        const QString name = idToHexString(kSerial);
        QString loss;
        if (!info.lostSamples.isEmpty())
            loss = QStringLiteral("%1 bytes could not be read in %2 pages read; the rest was stored")
                       .arg(info.damagedBytes)
                       .arg(c.pagesRead);
        QStringList expectedWarnings;
        QString failure;
        if (c.unplugAfter >= 0)
            failure = QStringLiteral("the device was disconnected during the upload");
        if (c.silent) {
            for (int attempt = 2; attempt <= 20; ++attempt)
                expectedWarnings
                    << QStringLiteral("Device %1 does not answer: asking again for page 1 (attempt %2 of 20)")
                           .arg(name)
                           .arg(attempt);
            failure = QStringLiteral("the device stopped delivering pages");
        }
        if (!failure.isEmpty())
            expectedWarnings << QStringLiteral("Upload from device %1 failed: %2").arg(name, failure);
        QCOMPARE(warningsSeen(warnings), expectedWarnings);

        const QList<QVariant> last = reports.progress.last();
        const QString problem = !failure.isEmpty() ? failure : loss;
        if (problem.isEmpty()) {
            QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));
            QCOMPARE(last.at(0).toString(), QStringLiteral("all uploads done"));
            QCOMPARE(last.at(1).toDouble(), 1.0);
        } else {
            const QString report = name + ": " + problem + "\n";
            QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
            QCOMPARE(reports.report(), report);
            QVERIFY(!reports.sawAllDone());
            QCOMPARE(last.at(0).toString(), report);
            QCOMPARE(last.at(1).toDouble(), -1.0);
        }

        if (!c.stored) {
            checkEarlierData(readBack(kSerial));
        } else {
            const Stored stored = readBack(kSerial);
            QVERIFY(stored.uploaded);
            if (info.records == 0) {
                for (const auto &samples : stored.samples)
                    QCOMPARE(samples.size(), 0);
            } else {
                compareWithRecording(stored, spec, info, info.lostSamples);
            }
            QCOMPARE(storedLoss(kSerial), loss);
        }
        if (!c.firmwareKnown) {
            // Asked of the device before any data page.
            QCOMPARE(framesBefore(device, "<GetFirmware>", "<GetFlashPages>"), 1);
        }
        if (c.stored) {
            QList<int> pages = requestSizes(device);
            int read = 0;
            for (int n : pages)
                read += n;
            QCOMPARE(read, c.pagesRead);
        }
        QVERIFY2(!qtWarnings.join('\n').contains(QLatin1String("another thread")),
                 qPrintable(qtWarnings.join('\n')));
    }

    // Two measurements upload from two devices; cancelling the first (whose device has stopped
    // answering) ends it at once and leaves the second to complete with all its samples.
    void cancelOneOfTwo()
    {
        Rig rig;
        const quint64 serialA = kSerial + 1;
        const quint64 serialB = kSerial + 2;
        const quint64 idB = kMeasurementId + 1;
        devsim::SimDevice *deviceA = rig.addDevice(serialA);
        devsim::SimDevice *deviceB = rig.addDevice(serialB);
        Measurement *a = hostMeasurement(rig.measurements, serialA);
        storeEarlierData(a, serialA);
        Measurement *b = hostMeasurement(rig.measurements, serialB, idB);
        const devsim::RecordingSpec specA = threeTracks(100, 0xA);
        devsim::RecordingSpec specB = threeTracks(100, 0xB);
        specB.measurementId = idB;
        QVERIFY(devsim::SimFlash::of(deviceA)->addRecording(specA).ok);
        const devsim::RecordingInfo infoB = devsim::SimFlash::of(deviceB)->addRecording(specB);
        QVERIFY(infoB.ok);
        silenceDataPages(deviceA);

        Reports reports(&rig.upload);
        QSignalSpy done(&rig.upload, &UploadController::uploadDone);
        bool cancelled = false;
        QObject::connect(devsim::SimFlash::of(deviceB), &devsim::SimFlash::pageServed, &rig.bridge,
                         [&](quint32, qint64 n) {
                             if (n != 40)
                                 return;
                             QMetaObject::invokeMethod(
                                 &rig.bridge,
                                 [&] {
                                     QVERIFY(rig.upload.hasActiveUpload(serialA));
                                     QVERIFY(rig.upload.hasActiveUpload(serialB));
                                     rig.upload.cancelAllUploads(a);
                                     // Nothing of A's upload is left to be sent or resent.
                                     QVERIFY(rig.upload.activeList(serialA).isEmpty());
                                     QVERIFY(rig.upload.scheduledList(serialA).isEmpty());
                                     QVERIFY(!rig.upload.hasActiveUpload(serialA));
                                     QVERIFY(rig.upload.hasActiveUpload(serialB));
                                     cancelled = true;
                                 },
                                 Qt::QueuedConnection);
                         });
        rig.upload.uploadMeasurement(a);
        rig.upload.uploadMeasurement(b);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
        QVERIFY(cancelled);
        QCOMPARE(reports.outcome(), int(UploadController::UploadCancelled));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toULongLong(), serialB);
        QCOMPARE(done.first().at(1).toULongLong(), idB);

        // B: every sample of its recording, nothing reported lost.
        const Stored storedB = readBack(serialB, idB);
        QVERIFY(storedB.uploaded);
        compareWithRecording(storedB, specB, infoB);
        Measurement freshB(nullptr, idB);
        QVERIFY(freshB.loadFromDisk());
        QVERIFY(freshB.getAttribute(DeviceUpload::lossAttribute()).toMap().isEmpty());
        // A: the data stored before, and a single page request that was never sent again.
        checkEarlierData(readBack(serialA));
        int pageRequests = 0;
        for (const devsim::ReceivedFrame &f : deviceA->receivedFrames())
            pageRequests += f.tag == "<GetFlashPages>" ? 1 : 0;
        QCOMPARE(pageRequests, 1);
    }

    // A processed kit uploaded again and cancelled while its backpack sensor does not answer: when the
    // hip sensor's data was replaced before the cancel (its processed results went with it), the
    // measurement is told so that the kit goes back to uploaded, and the report names the kit; a
    // cancel before anything was replaced leaves all as it was and tells nothing.
    void cancelledUploadAgainNamesTheKitsWhoseDataChanged_data()
    {
        QTest::addColumn<bool>("hipReplaced");
        QTest::newRow("after the hip's data was replaced") << true;
        QTest::newRow("before anything was replaced") << false;
    }

    void cancelledUploadAgainNamesTheKitsWhoseDataChanged()
    {
        QFETCH(bool, hipReplaced);
        Rig rig;
        const quint64 hip = kSerial + 1;
        const quint64 backpack = kSerial + 2;
        devsim::SimDevice *hipDevice = rig.addDevice(hip);
        devsim::SimDevice *backpackDevice = rig.addDevice(backpack);
        Measurement *measurement = hostMeasurement(rig.measurements, hip);
        measurement->addDevice(backpack);
        storeEarlierData(measurement, hip);
        storeEarlierData(measurement, backpack);
        VelorKit kit(0x5a);
        kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Alpha 1"));
        kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip));
        kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack));
        kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_PROCESSED));
        QVERIFY(measurement->addKitCopy(&kit));
        QVERIFY(devsim::SimFlash::of(hipDevice)->addRecording(threeTracks(20, 0xA)).ok);
        QVERIFY(devsim::SimFlash::of(backpackDevice)->addRecording(threeTracks(20, 0xB)).ok);
        silenceDataPages(backpackDevice);
        if (!hipReplaced)
            silenceDataPages(hipDevice);

        Reports reports(&rig.upload);
        QSignalSpy replaced(measurement, &Measurement::deviceUploaded);
        QSignalSpy done(&rig.upload, &UploadController::uploadDone);
        rig.upload.uploadKitMeasurement(measurement, true);
        if (hipReplaced)
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!requestSizes(hipDevice).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!requestSizes(backpackDevice).isEmpty(), 30000);
        // Nothing is announced while the backpack still uploads.
        QCOMPARE(replaced.count(), 0);
        rig.upload.cancelAllUploads(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadCancelled));
        if (hipReplaced) {
            QCOMPARE(replaced.count(), 1);
            QCOMPARE(replaced.first().at(0).toULongLong(), hip);
            QVERIFY2(reports.report().contains(QStringLiteral("Alpha 1")), qPrintable(reports.report()));
        } else {
            QCOMPARE(replaced.count(), 0);
            QCOMPARE(reports.report(), QStringLiteral("Upload cancelled"));
            checkEarlierData(readBack(hip));
        }
        checkEarlierData(readBack(backpack));
    }

    // A controller that goes while a reader still runs in its thread waits for the reader: the
    // reader is destroyed, and its thread ended, before the controller is. The reader's thread is
    // held busy while the controller goes, so without the wait the reader would go afterwards.
    void readersGoBeforeTheirController()
    {
        devsim::InProcessBridge bridge;
        MeasurementController measurements;
        auto upload = std::make_unique<UploadController>(&bridge, &measurements);
        devsim::SimDevice *device = addSimDevice(bridge, kSerial);
        Measurement *measurement = hostMeasurement(measurements, kSerial);
        QVERIFY(devsim::SimFlash::of(device)->addRecording(threeTracks(100, 0xD)).ok);
        silenceDataPages(device);

        upload->uploadMeasurement(measurement);
        QTRY_VERIFY_WITH_TIMEOUT(!requestSizes(device).isEmpty(), 30000); // the reader waits for pages
        DeviceUpload *session = upload->deviceUpload(kSerial);
        QVERIFY(session);
        const QPointer<UploadDataPages> reader = session->dataReader();
        QVERIFY(reader);
        const QPointer<QThread> readerThread = reader->thread();
        QVERIFY(readerThread && readerThread != QThread::currentThread());

        std::atomic<int> order{0};
        std::atomic<int> readerGone{0};
        int controllerGone = 0;
        QObject::connect(reader.data(), &QObject::destroyed, [&] { readerGone = ++order; });
        ThreadHold hold(500);
        QObject::connect(upload.get(), &QObject::destroyed, [&] {
            controllerGone = ++order;
            hold.release();
        });
        hold.holdThread(readerThread);
        upload.reset();

        // Numbered in the order they went (0: not gone).
        QVERIFY2(readerGone != 0 && readerGone < controllerGone,
                 qPrintable(QStringLiteral("reader gone as %1, controller as %2")
                                .arg(readerGone.load())
                                .arg(controllerGone)));
        QVERIFY2(!readerThread, "the reader's thread outlived its controller");
        Barrier::settle();
    }

    // A reader that its scheduler disposed of is destroyed in its own thread whenever that thread
    // gets to it: from the disposal on, the upload no longer hands out its address, and still ends
    // as the device's disconnection. The reader's thread is held, so the reader outlives the check.
    void disposedReaderIsHandedOutNoMore()
    {
        devsim::InProcessBridge bridge;
        MeasurementController measurements;
        UploadController upload(&bridge, &measurements);
        devsim::SimDevice *device = addSimDevice(bridge, kSerial);
        Measurement *measurement = hostMeasurement(measurements, kSerial);
        QVERIFY(devsim::SimFlash::of(device)->addRecording(threeTracks(100, 0xD)).ok);
        silenceDataPages(device);

        Reports reports(&upload);
        upload.uploadMeasurement(measurement);
        QTRY_VERIFY_WITH_TIMEOUT(!requestSizes(device).isEmpty(), 30000); // the reader waits for pages
        DeviceUpload *session = upload.deviceUpload(kSerial);
        QVERIFY(session && session->dataReader());
        const QPointer<UploadDataPages> reader = session->dataReader();
        std::atomic<bool> readerGone{false};
        QObject::connect(reader.data(), &QObject::destroyed, [&] { readerGone = true; });
        // Connected after the upload's own handler of the disposal, so it sees what that left.
        const QPointer<DeviceUpload> guard(session);
        int disposals = 0;
        bool handedOutAfterDisposal = false;
        QObject::connect(reader.data(), &Message::disposed, [&] {
            ++disposals;
            handedOutAfterDisposal = guard && guard->dataReader();
        });
        ThreadHold hold(30000);
        hold.holdThread(reader->thread());
        auto letGo = qScopeGuard([&] { hold.release(); });

        bridge.unplug(kSerial);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, korvanTestTimeout(20000));
        QTRY_COMPARE_WITH_TIMEOUT(disposals, 1, korvanTestTimeout(20000));
        QVERIFY(!readerGone);
        QVERIFY2(!handedOutAfterDisposal, "a disposed reader is still handed out");
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains(QStringLiteral("the device was disconnected during the upload")),
                 qPrintable(reports.report()));

        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(readerGone.load(), korvanTestTimeout(10000));
    }

    // The swap of the fresh files for the stored ones fails at each of its moves: the upload fails
    // and the data stored before is where it was.
    void failedSwapPutsTheStoredDataBack_data()
    {
        QTest::addColumn<int>("failingMove");
        QTest::newRow("old list aside") << 1;
        QTest::newRow("new list in") << 2;
        QTest::newRow("old folder aside") << 3;
        QTest::newRow("new folder in") << 4;
    }
    void failedSwapPutsTheStoredDataBack()
    {
        QFETCH(int, failingMove);
        Rig rig;
        devsim::SimDevice *device = rig.addDevice(kSerial);
        Measurement *measurement = hostMeasurement(rig.measurements, kSerial);
        storeEarlierData(measurement, kSerial);
        QVERIFY(devsim::SimFlash::of(device)->addRecording(threeTracks(10, 0xE)).ok);

        // The swap runs in this thread; only the moves inside the measurement's folder count.
        FileSystemFaults faults;
        faults.onlyRenamesBelow(measurement->measurementFolder() + "/");
        faults.failAt(FileSystemFaults::Rename, failingMove);
        {
            const FileSystemFaults::Scope scope(faults);
            Reports reports(&rig.upload);
            rig.upload.uploadMeasurement(measurement);
            QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
            QVERIFY2(reports.outcome() != int(UploadController::UploadComplete),
                     qPrintable(reports.report()));
        }
        QVERIFY2(faults.calls(FileSystemFaults::Rename) >= failingMove, qPrintable(faults.log().join('\n')));
        checkEarlierData(readBack(kSerial));
    }

    // The measurement record cannot be written after the new data was moved into place: the
    // upload fails, and the earlier data that the record on disk still describes stays in the backup.
    void recordNotWritableKeepsBackup()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice(kSerial);
        Measurement *measurement = hostMeasurement(rig.measurements, kSerial);
        storeEarlierData(measurement, kSerial);
        QVERIFY(devsim::SimFlash::of(device)->addRecording(threeTracks(10, 0xC)).ok);
        const QString listName = QFileInfo(measurement->trackListFile(kSerial)).fileName();
        const QString record = measurement->getAbsoluteFileName();
        QVERIFY(QFile::remove(record));
        QVERIFY(QDir().mkpath(record + "/blocked")); // a folder where the record file must go

        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        const QString backup =
            measurement->measurementFolder() + "/.previous_" + idToHexString(kSerial) + "/";
        QVERIFY2(reports.report().contains(QDir::toNativeSeparators(backup)), qPrintable(reports.report()));
        QThreadPool::globalInstance()->waitForDone(); // background removals have run
        QVERIFY(QFileInfo::exists(backup + listName));
        QVERIFY(QFileInfo(backup + QFileInfo(measurement->deviceFolder(kSerial)).fileName()).isDir());
    }
};

KORVAN_TEST_MAIN(TestUploadLoss)
#include "e2e_uploadloss.moc"
