// The upload controller against simulated devices connected in-process: what ends up stored, and
// how each upload is reported, for complete, damaged, interrupted and refused uploads.
#include "../protocol/tst_flashfixture.h"
#include "barrier.h"
#include "deviceupload.h"
#include "edition.h"
#include "editions.h"
#include "filesystemcalls.h"
#include "inprocessbridge.h"
#include "korvanfactory.h"
#include "simdevice.h"
#include "simflash.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadrig.h"
#include "velorkit.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

using namespace UploadRig;

namespace {

// Shared by the whole test program and raised before use, so the first device gets 0x0C0A00000001
// and no two devices of a run have the same serial. Folders and files named after a serial
// therefore do not collide between tests.
quint64 nextSerial = 0x0C0A00000000ULL;

// The host side and its simulated devices in one process, without ports or threads to wait for.
// The member order matters: the controller is built from the addresses of the bridge and the
// measurements, so both must be declared before it and are destroyed after it. The device list
// holds plain pointers and deletes nothing.
struct Rig
{
    devsim::InProcessBridge bridge;
    MeasurementController measurements;
    UploadController upload{&bridge, &measurements};
    QList<devsim::SimDevice *> devices;

    // The flash is installed before the device is attached, so that the host never meets a device
    // that cannot serve pages. The firmware is handed straight to the bridge, which spares the
    // tests the query for it. With online false the device is attached but counts as not
    // connected.
    devsim::SimDevice *addDevice(const QByteArray &firmware = "190611120000", bool online = true)
    {
        devsim::SimDeviceConfig config;
        config.serial = ++nextSerial;
        config.firmwareRevision = firmware;
        auto *device = new devsim::SimDevice(config, config.serial, &bridge);
        devsim::SimFlash::install(device);
        bridge.attach(device, online);
        bridge.setFirmware(device->serial(), QString::fromLatin1(device->state().firmwareText()));
        devices << device;
        return device;
    }

    // Cancels the measurement's uploads once the device has served that many pages.
    void cancelWhenServed(devsim::SimDevice *device, Measurement *measurement, qint64 pages)
    {
        // The signal carries a running count, and comparing with == lets one emission trigger the
        // cancel. The cancel is queued so that it does not run inside the flash's own signal,
        // while the device is still answering a request.
        QObject::connect(devsim::SimFlash::of(device), &devsim::SimFlash::pageServed, &upload,
                         [this, measurement, pages](quint32, qint64 served) {
                             if (served == pages)
                                 QMetaObject::invokeMethod(
                                     &upload, [this, measurement] { upload.cancelAllUploads(measurement); },
                                     Qt::QueuedConnection);
                         });
    }

    // Cancels the measurement's uploads as the device's upload is being stored (past its last page,
    // going into place); *cancelled says whether that moment came.
    void cancelWhenStoring(quint64 serial, Measurement *measurement, bool *cancelled)
    {
        // An interval of 0 fires on each turn of the event loop once pending events are handled,
        // which is often enough to catch the short storing stage. The flag is written from one of
        // those later turns, so the caller's variable must live until then.
        storingPoll.setInterval(0);
        QObject::connect(&storingPoll, &QTimer::timeout, &upload, [this, serial, measurement, cancelled] {
            DeviceUpload *session = upload.deviceUpload(serial);
            if (session && session->isFinishing()) {
                // Stopped before the cancel, so that the cancel is sent once even if it lets
                // further events run.
                storingPoll.stop();
                *cancelled = true;
                upload.cancelAllUploads(measurement);
            }
        });
        storingPoll.start();
    }
    // Declared after the controller and so destroyed before it: no timeout can reach a controller
    // that is being taken down.
    QTimer storingPoll;

    // A device, its measurement on the host and the data stored for it before the upload.
    Measurement *measurementWithEarlierData(devsim::SimDevice *device)
    {
        // The earlier data is what a failed or cancelled upload must leave untouched; tests read
        // it back with checkEarlierData. The measurement has to exist on the host first, since the
        // data is stored through it.
        Measurement *measurement = hostMeasurement(measurements, device->serial());
        storeEarlierData(measurement, device->serial());
        return measurement;
    }
};

// Puts a recording into the device's flash and returns where it went, such as its header page. A
// failure marks the test as failed, but the caller still gets the info and runs on.
devsim::RecordingInfo record(devsim::SimDevice *device, const devsim::RecordingSpec &spec)
{
    const devsim::RecordingInfo info = devsim::SimFlash::of(device)->addRecording(spec);
    // QVERIFY2 leaves its function with a plain return, which a function returning a value does
    // not allow; the lambda gives it a void one to leave.
    [&] { QVERIFY2(info.ok, qPrintable(info.error)); }();
    return info;
}

// Counts the single-page requests that went to the recordings' area, in the order the frames are
// listed. A count of 0 shows that an upload was turned down on the strength of the table alone.
int headerRequests(devsim::SimDevice *device, QList<quint32> *pages = nullptr)
{
    int count = 0;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag != "<GetFlashPage>")
            continue;
        // Reads the first four payload bytes as the page number. 00 00 04 10 gives 0x410 and is
        // counted; 00 00 01 00 gives 0x100, where the table of recordings lies, and is passed
        // over.
        const quint32 page = qFromBigEndian<quint32>(f.payload.constData());
        if (page >= 0x400) {
            ++count;
            if (pages)
                pages->append(page);
        }
    }
    return count;
}

} // namespace

// Each test builds its devices, creates the Reports before starting the upload, and then lets the
// event loop run until the end is reported. The Reports must come first because an upload with
// nothing to do ends inside the call that starts it.
class TestUploadController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerEditions();
        TimeScale::setFactor(0.01);
    }

    // Runs before each test and each data row. Many tests use the same measurement id, so files
    // kept from the one before could pass for this one's result.
    void init() { QDir(KorvanHelper::instance()->getDataPath()).removeRecursively(); }

    void upload_data() { addVariants(); }
    void upload()
    {
        QFETCH(Variant, variant);
        Rig rig;
        devsim::SimDevice *device = rig.addDevice(variant.firmware);
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        // A check that fails inside a helper returns from the helper alone, so the test has to ask
        // whether it failed before it goes on with a measurement that may lack its earlier data.
        if (QTest::currentTestFailed())
            return;
        const devsim::RecordingSpec spec = variant.spec(0x1234);
        const devsim::RecordingInfo info = record(device, spec);
        devsim::SimFlash *flash = devsim::SimFlash::of(device);
        // A negative number means that no page is dropped. Otherwise it counts from the page after
        // the header: with the header at 0x400, dropPage 5 drops page 0x406, and 0 drops 0x401.
        // The page is lost once, so a repeated request for it can succeed.
        if (variant.dropPage >= 0)
            flash->dropPageOnce(info.headerPage + 1 +
                                quint32(variant.dropPage)); // same block for these numbers
        if (variant.unplugAfter >= 0) {
            const int after = variant.unplugAfter;
            QObject::connect(
                flash, &devsim::SimFlash::pageServed, &rig.bridge, [&rig, serial, after](quint32, qint64 n) {
                    // Queued for the same reason as the cancel in the rig: unplugging directly
                    // would take the device away in the middle of its own page signal.
                    if (n == after)
                        QMetaObject::invokeMethod(
                            &rig.bridge, [&rig, serial] { rig.bridge.unplug(serial); }, Qt::QueuedConnection);
                });
        }

        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 20000);
        // The end may be reported before the staging folder is gone, which is why the check after
        // this one retries instead of looking once.
        checkUpload(reports, variant, spec, info, device);
        // Nothing of the upload is left behind in the staging folder.
        QTRY_VERIFY(!QFileInfo::exists(rig.upload.stagingFolder() + "/.upload_" +
                                       idToHexString(kMeasurementId) + "_" + idToHexString(serial)));
    }

    // A write that fails at the end (here a file stands where a track's chunk folder must go) aborts
    // the upload with a clear report and keeps the data stored before.
    void failedWrite()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        const devsim::RecordingSpec spec = threeTracks(30);
        record(device, spec);
        // The blocking file can be planted only while the upload runs, because the staging root is
        // asked of the running session. Page 5 is late enough for a session to exist and early
        // enough to come before the final write.
        QObject::connect(devsim::SimFlash::of(device), &devsim::SimFlash::pageServed, &rig.bridge,
                         [&rig, serial](quint32, qint64 served) {
                             if (served != 5)
                                 return;
                             DeviceUpload *session = rig.upload.deviceUpload(serial);
                             QVERIFY(session);
                             const QString trackFolder =
                                 session->stagingRoot() + "/" + idToHexString(kMeasurementId) + "/" +
                                 idToHexString(serial) + "/" + QString::number(Track::BLE_HEARTRATE, 16);
                             // Creates the folders above the track's folder but not that folder
                             // itself. The file opened next takes its name, and a folder cannot be
                             // created where a file already stands.
                             QDir().mkpath(QFileInfo(trackFolder).path());
                             QFile blocker(trackFolder);
                             QVERIFY(blocker.open(QIODevice::WriteOnly));
                         });
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 20000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains("could not be written"), qPrintable(reports.report()));
        QVERIFY(!reports.sawAllDone());
        checkEarlierData(readBack(serial));
    }

    void notOnDevice()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        // The flash holds a good recording under the neighbouring id. The table can thus be read
        // and is not empty; it just has no entry for the measurement asked for.
        devsim::RecordingSpec other = threeTracks(3);
        other.measurementId = kMeasurementId + 1;
        record(device, other);
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY(reports.report().contains("not on the device"));
        QCOMPARE(headerRequests(device), 0);
        QVERIFY(!measurement->isDeviceUploaded(serial));
    }

    // A table entry whose stop lies before its start is not read at all, and is reported.
    void damagedTable()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        devsim::DeviceFlash &flash = devsim::SimFlash::of(device)->flash();
        // Programmed directly into the image to get an entry no real recording gives: start 0x800
        // and stop 0x7FF, one page before it. Taken as an unsigned length, such a range would wrap
        // to a huge page count.
        flash.image().program(0x100, 0, FlashFixture::matEntry(kMeasurementId, 0x800, 0x7FF));
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains("damaged"), qPrintable(reports.report()));
        QCOMPARE(headerRequests(device), 0);
    }

    // A table that cannot be read, and a request for the data pages that the device refuses: each
    // is a failed upload that names the device and what went wrong, and the stored data stays.
    void refusedOrUnreadable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("reason");
        const QString table = QStringLiteral("the device's table of recordings could not be read");
        // Silence and refusal of the table request must lead to the same reason, so both rows
        // share one text.
        QTest::newRow("table unanswered")
            << int(devsim::FaultMode::Silence) << QByteArray("<GetFlashPage>") << table;
        QTest::newRow("table refused")
            << int(devsim::FaultMode::Nok) << QByteArray("<GetFlashPage>") << table;
        // The fault is limited to the multi-page request. The table, read with the single-page
        // one, still comes in, and the upload gets as far as asking for data before it fails.
        QTest::newRow("data pages refused")
            << int(devsim::FaultMode::Nok) << QByteArray("<GetFlashPages>")
            << QStringLiteral(
                   "the device refused the request for its data pages (error -12, ERROR_FLASH_ADDRESS)");
    }
    void refusedOrUnreadable()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, tag);
        QFETCH(QString, reason);
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        record(device, threeTracks(30));
        devsim::Fault fault;
        fault.mode = devsim::FaultMode(mode);
        fault.onlyTag = tag;
        // Must agree with the "error -12" written out in the expected reason of the data pages
        // row.
        fault.nokCode = -12;
        device->setFault(fault);
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        // Waits longer than the other tests, since in the unanswered row the host has to give up
        // on its request before the upload can end.
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        // Compares the whole report, not a part of it: one line with the serial in hex and the
        // reason, so an additional or repeated line fails too.
        QCOMPARE(reports.report(), idToHexString(serial) + ": " + reason + "\n");
        QVERIFY(!reports.sawAllDone());
        checkEarlierData(readBack(serial));
    }

    void nothingOnline()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice("190611120000", false);
        Measurement *measurement = hostMeasurement(rig.measurements, device->serial());
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        // Checked without waiting. No event loop runs between the call and this line, so the end
        // must have been reported before uploadMeasurement returned.
        QCOMPARE(reports.outcome(), int(UploadController::NothingToUpload));
        QCOMPARE(reports.progress.count(), 1);
        // -2 marks a round with nothing to upload; the kit test below expects -1 for a kit with a
        // sensor offline.
        QCOMPARE(reports.progress.first().at(1).toDouble(), -2.0);
        QVERIFY(device->receivedFrames().isEmpty());
    }

    void cancel()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        record(device, threeTracks(100));
        // The count must be reached before the recording's last page, or there would be no running
        // read left to cancel.
        rig.cancelWhenServed(device, measurement, 50);
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 20000);
        // The cancel is reported without waiting for the reader to wind down. The session can
        // therefore still exist here, and the stored data is read back only after it has gone.
        QCOMPARE(reports.outcome(), int(UploadController::UploadCancelled));
        QVERIFY(!reports.sawAllDone());
        // The cancelled reader stops and its staging is dropped; the old data stays.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.upload.deviceUpload(serial), 10000);
        checkEarlierData(readBack(serial));
    }

    // A cancel that comes while a device's upload is already being stored: that upload still takes
    // the place of the earlier data, so the round ends only after it, and the replaced data is
    // announced (its kits go back to be processed again) before the end is reported.
    void cancelWhileStoring()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        const devsim::RecordingSpec spec = threeTracks(100);
        const devsim::RecordingInfo info = record(device, spec);
        bool cancelledWhileStoring = false;
        rig.cancelWhenStoring(serial, measurement, &cancelledWhileStoring);
        // Records both signals in one list, because two separate spies would give their counts but
        // not which came first.
        QList<QString> order;
        QObject::connect(measurement, &Measurement::deviceUploaded, &rig.upload,
                         [&](quint64 announced) { order << "announced " + idToHexString(announced); });
        QObject::connect(&rig.upload, &UploadController::uploadsFinished, &rig.upload, [&] {
            order << QStringLiteral("finished");
            // Adds a third entry if the session still exists when the end is reported, which makes
            // the comparison with the two expected entries fail.
            if (rig.upload.deviceUpload(serial))
                order << QStringLiteral("still storing");
        });
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 20000);
        QVERIFY(cancelledWhileStoring);
        QCOMPARE(reports.outcome(), int(UploadController::UploadCancelled));
        QCOMPARE(order, (QList<QString>{"announced " + idToHexString(serial), "finished"}));
        // Unlike the cancel during reading, the new recording is expected on disk here and not the
        // earlier data: once storing has begun, the upload is carried through.
        compareWithRecording(readBack(serial), spec, info);
    }

    // A processed kit uploaded again gives up its results before the upload's files take the place
    // of the earlier ones: a restart at that moment finds it uploading, not processed. At the
    // round's end its device is announced (the kit goes on to be processed again) and a cancel
    // names it.
    void processedKitUploadedAgain_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("complete") << false;
        QTest::newRow("cancelled while storing") << true;
    }
    void processedKitUploadedAgain()
    {
        QFETCH(bool, cancelled);
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        Measurement *measurement = rig.measurementWithEarlierData(device);
        record(device, threeTracks(100));
        VelorKit kit(0xB2);
        kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, "Kit B");
        kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(serial));
        kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_PROCESSED));
        QVERIFY(measurement->addKitCopy(&kit));
        const QString kitFile = measurement->measurementFolder() + "/" + idToHexString(kit.getId()) + "." +
                                kit.extension();

        // The kit's state on disk as the earlier track list is moved aside.
        struct StateAtMove : FileSystemCalls
        {
            // Watches the renames of the upload. The state stays at -1 until the track list is
            // moved and the kit file could be loaded, so a move that never came cannot be mistaken
            // for a kit state.
            QByteArray listFile;
            QString kitFile;
            int state = -1;
            int rename(const char *from, const char *to) override
            {
                if (state < 0 && QByteArray(from) == listFile) {
                    VelorKit onDisk;
                    // Loaded from the file and not taken from the kit in memory, since the file is
                    // all that a restart would have to go by.
                    if (onDisk.loadFromPath(kitFile))
                        state = onDisk.getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
                }
                // Passes the call on so that the move really takes place and the upload can
                // complete.
                return FileSystemCalls::rename(from, to);
            }
        } calls;
        // The watched call receives file names as encoded bytes, so the path is encoded the same
        // way before the two are compared.
        calls.listFile = QFile::encodeName(measurement->trackListFile(serial));
        calls.kitFile = kitFile;
        // Put in place before the upload starts. As it is declared after the calls object, it is
        // gone before the object it points to.
        FileSystemCalls::Scope scope(&calls);

        bool cancelledWhileStoring = false;
        if (cancelled)
            rig.cancelWhenStoring(serial, measurement, &cancelledWhileStoring);
        QSignalSpy announced(measurement, &Measurement::deviceUploaded);
        Reports reports(&rig.upload);
        rig.upload.uploadKitMeasurement(measurement, true);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 20000);
        QCOMPARE(cancelledWhileStoring, cancelled);
        QCOMPARE(calls.state, int(VelorKit::STATE_UPLOADING));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(0).toULongLong(), serial);
        QCOMPARE(reports.outcome(),
                 int(cancelled ? UploadController::UploadCancelled : UploadController::UploadComplete));
        // Only a cancelled round has to name the kit, because there the user would otherwise
        // expect the earlier data to be unchanged.
        QCOMPARE(reports.report().contains("replaced the earlier data of: Kit B."), cancelled);
    }

    // The end of the last upload is reported as soon as it is known, not at the next progress tick
    // (ticks made 10 s apart here), whether the upload completed or was cancelled.
    void endReportedWithoutWaitingForATick_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("complete") << false;
        QTest::newRow("cancelled") << true;
    }
    void endReportedWithoutWaitingForATick()
    {
        QFETCH(bool, cancelled);
        TimeScale::setFactor(100);
        // Puts the factor back even when a failed check leaves the test early; the tests that
        // follow depend on the short times.
        const auto restore = qScopeGuard([] { TimeScale::setFactor(0.01); });
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        Measurement *measurement = hostMeasurement(rig.measurements, device->serial());
        record(device, threeTracks(100));
        if (cancelled)
            rig.cancelWhenServed(device, measurement, 50);
        Reports reports(&rig.upload);
        rig.upload.uploadMeasurement(measurement);
        // The wait of 5 s is shorter than the 10 s between ticks, so an end that was held back
        // until the next tick would run into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 5000);
        QCOMPARE(reports.outcome(),
                 int(cancelled ? UploadController::UploadCancelled : UploadController::UploadComplete));
        QCOMPARE(reports.sawAllDone(), !cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.upload.deviceUpload(device->serial()), 5000);
    }

    // A controller that goes away while it uploads (the application closing) leaves no reader
    // reporting to it and keeps the stored data.
    void destroyedWhileUploading()
    {
        // Built by hand because the rig holds its controller as a member, and here the controller
        // must be deleted while the bridge and the measurements live on.
        devsim::InProcessBridge bridge;
        MeasurementController measurements;
        devsim::SimDeviceConfig config;
        config.serial = ++nextSerial;
        auto *device = new devsim::SimDevice(config, config.serial, &bridge);
        devsim::SimFlash::install(device)->addRecording(threeTracks(100));
        bridge.attach(device);
        bridge.setFirmware(device->serial(), QString::fromLatin1(device->state().firmwareText()));
        Measurement *measurement = hostMeasurement(measurements, device->serial());
        storeEarlierData(measurement, device->serial());
        // The pointer turns null when the controller is deleted, which is what the test waits for
        // below.
        QPointer<UploadController> upload = new UploadController(&bridge, &measurements);
        QObject::connect(devsim::SimFlash::of(device), &devsim::SimFlash::pageServed, &bridge,
                         [upload](quint32, qint64 served) {
                             if (served == 30)
                                 QMetaObject::invokeMethod(
                                     upload, [upload] { delete upload.data(); }, Qt::QueuedConnection);
                         });
        upload->uploadMeasurement(measurement);
        QTRY_VERIFY(!upload);
        // What the sessions left behind runs now: the lists' clean-up on the track thread,
        // the staging removal on the pool, their reports back here.
        Barrier::drain(KorvanFactory::instance()->trackThread());
        // Blocks this thread without running its events, so whatever the pool's jobs post back
        // here stays queued until the settle that follows.
        QThreadPool::globalInstance()->waitForDone();
        Barrier::settle();
        checkEarlierData(readBack(device->serial()));
    }

    // The recording scheduled last is uploaded first; the other follows.
    void twoRecordingsOneDevice()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        devsim::RecordingSpec first = threeTracks(2);
        first.measurementId = 0x1111;
        devsim::RecordingSpec second = threeTracks(2);
        second.measurementId = 0x2222;
        const devsim::RecordingInfo a = record(device, first);
        const devsim::RecordingInfo b = record(device, second);
        for (quint64 id : {first.measurementId, second.measurementId}) {
            auto *m = new Measurement(nullptr, id);
            m->setMeasurementType(KorvanApp::VELOR);
            m->addDevice(serial);
            rig.measurements.addMeasurementOnHostToList(m);
        }
        Reports reports(&rig.upload);
        // Asks for the table first. The answer needs the event loop, so both recordings are
        // scheduled before it can arrive, and the check of the pending list sees them both still
        // waiting.
        rig.upload.uploadMatFromDevice(serial);
        rig.upload.scheduleUpload(serial, first.measurementId);
        rig.upload.scheduleUpload(serial, second.measurementId);
        QCOMPARE(rig.upload.pendingUploads(serial),
                 (QList<quint64>{second.measurementId, first.measurementId}));
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));
        QList<quint32> pages;
        headerRequests(device, &pages);
        // The first recording was also written to flash first, so finding b's header page before
        // a's shows the order of scheduling and not that of the flash. Two entries also mean that
        // neither header was asked for twice.
        QCOMPARE(pages, (QList<quint32>{b.headerPage, a.headerPage}));
    }

    // An upload that cannot start does not hold back the device's other pending uploads, and none is
    // left waiting for a check that never comes: the round ends and names what was not uploaded.
    void pendingAfterRefusedStart()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice();
        const quint64 serial = device->serial();
        devsim::RecordingSpec present = threeTracks(2);
        present.measurementId = 0x3333;
        record(device, present);
        const quint64 absent = 0x4444;
        for (quint64 id : {present.measurementId, absent}) {
            auto *m = new Measurement(nullptr, id);
            m->setMeasurementType(KorvanApp::VELOR);
            m->addDevice(serial);
            rig.measurements.addMeasurementOnHostToList(m);
        }
        Reports reports(&rig.upload);
        rig.upload.uploadMatFromDevice(serial);
        rig.upload.scheduleUpload(serial, present.measurementId);
        rig.upload.scheduleUpload(serial, absent); // tried first, and not on the device
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        // One refused upload makes the whole round incomplete, even though the other recording is
        // stored and marked as uploaded.
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains(idToHexString(absent)), qPrintable(reports.report()));
        QVERIFY(rig.measurements.getMeasurement(present.measurementId)->isDeviceUploaded(serial));
        QVERIFY(rig.upload.pendingUploads(serial).isEmpty());
    }

    // The device is gone when its table has come in: its pending upload ends as incomplete.
    void offlineWhenTableArrives()
    {
        Rig rig;
        devsim::SimDevice *device = rig.addDevice("190611120000", false);
        const quint64 serial = device->serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        Reports reports(&rig.upload);
        rig.upload.scheduleUpload(serial, measurement->getId());
        // An offline device cannot deliver its table, so one is made up and handed to the
        // controller directly. Its entry is in order, pages 0x400 to 0x410 for the right
        // measurement, which leaves the missing connection as the cause of the failure.
        QMap<quint64, QPair<quint32, quint32>> table;
        table.insert(measurement->getId(), qMakePair(quint32(0x400), quint32(0x410)));
        rig.upload.deviceMATcomplete(serial, table);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadIncomplete));
        QVERIFY2(reports.report().contains(idToHexString(serial)), qPrintable(reports.report()));
        QVERIFY(rig.upload.pendingUploads(serial).isEmpty());
        QVERIFY(!reports.sawAllDone());
        QVERIFY(device->receivedFrames().isEmpty());
    }

    // A kit with its hip sensor offline: the backpack is uploaded, the kit reported incomplete.
    void velorKit_data()
    {
        QTest::addColumn<bool>("hipOnline");
        QTest::addColumn<bool>("backpackOnline");
        QTest::addColumn<QString>("immediate");
        QTest::addColumn<int>("outcome");
        // The immediate text lists, per kit, the sensors that are offline. An empty one in the
        // other rows means that the first progress report is not checked.
        QTest::newRow("hip offline") << false << true << "Kit A: Hip\n"
                                     << int(UploadController::UploadIncomplete);
        QTest::newRow("both offline")
            << false << false << QString() << int(UploadController::NothingToUpload);
        QTest::newRow("both online") << true << true << QString() << int(UploadController::UploadComplete);
    }
    void velorKit()
    {
        QFETCH(bool, hipOnline);
        QFETCH(bool, backpackOnline);
        QFETCH(QString, immediate);
        QFETCH(int, outcome);
        Rig rig;
        devsim::SimDevice *hip = rig.addDevice("190611120000", hipOnline);
        devsim::SimDevice *backpack = rig.addDevice("190611120000", backpackOnline);
        // Both devices get a recording even when they are offline, so the rows differ in the
        // connections alone.
        record(hip, threeTracks(2));
        record(backpack, threeTracks(2));
        Measurement *measurement = hostMeasurement(rig.measurements, hip->serial());
        measurement->addDevice(backpack->serial());
        VelorKit kit(0xA1);
        kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, "Kit A");
        kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip->serial()));
        kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack->serial()));
        QVERIFY(measurement->addKitCopy(&kit));
        Reports reports(&rig.upload);
        rig.upload.uploadKitMeasurement(measurement, false);
        if (!immediate.isEmpty()) {
            // Read before the event loop runs again: the missing sensor has to be named during the
            // call itself, not once the backpack's upload has ended.
            QCOMPARE(reports.progress.first().at(0).toString(), immediate);
            QCOMPARE(reports.progress.first().at(1).toDouble(), -1.0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 10000);
        QCOMPARE(reports.outcome(), outcome);
        QCOMPARE(reports.sawAllDone(), outcome == UploadController::UploadComplete);
    }
};

KORVAN_TEST_MAIN(TestUploadController)
#include "tst_uploadcontroller.moc"
