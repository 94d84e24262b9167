// Uploads end to end: a simulated device on a pseudo-terminal, found by the host's port scan as a
// USB device, its recording read by the upload controller through the interface manager and the
// device registry into a measurement, which is then reloaded from disk and compared sample by
// sample with the simulator's seeded values.
#include "getflashpagetest.h"
#include "korvanfactory.h"
#include "ptyuploadrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "trackthread.h"
#include "uploadeventlog.h"
#include "uploadrig.h"

#include <QThread>
#include <QtTest>

using namespace UploadRig;

class TestUploadEndToEnd : public QObject
{
    Q_OBJECT

    QThread m_trackThread;

private slots:
    void initTestCase()
    {
        // Waits shrink with this factor: one of 120 s lasts 1.2 s at 0.01.
        TimeScale::setFactor(0.01);
        // Tracks and lists live in a thread of their own, as in the application.
        KorvanFactory::instance()->setThread(&m_trackThread, QStringLiteral("TrackThread"));
        m_trackThread.start();
    }
    void cleanupTestCase()
    {
        // The thread must have ended before the test object goes, because Qt aborts the program
        // when a running QThread is destroyed.
        stopTrackThread(m_trackThread);
    }
    // Runs before each data row as well as each test, so nothing a row reads back from disk can
    // stem from the row before.
    void init() { QDir(KorvanHelper::instance()->getDataPath()).removeRecursively(); }

    void upload_data() { addVariants(); }
    // The recording and its faults are set up before the host connects, and the earlier data is
    // stored before the upload starts, so the check can tell replaced data from kept data.
    void upload()
    {
        QFETCH(Variant, variant);
        PtyUploadRig rig(variant.firmware);
        const devsim::RecordingSpec spec = variant.spec(0xBEEF);
        const devsim::RecordingInfo info = rig.flash()->addRecording(spec);
        QVERIFY(info.ok);
        // Counted from the first page after the header: dropPage 0 is headerPage + 1. A negative
        // value drops nothing.
        if (variant.dropPage >= 0)
            rig.flash()->dropPageOnce(info.headerPage + 1 + quint32(variant.dropPage));
        if (variant.unplugAfter >= 0) {
            devsim::PtyPort *port = rig.port.get();
            const int after = variant.unplugAfter;
            // The unplug is queued, so the port goes only after the handler that is serving the
            // page has returned.
            QObject::connect(rig.flash(), &devsim::SimFlash::pageServed, port,
                             [port, after](quint32, qint64 n) {
                                 if (n == after)
                                     QMetaObject::invokeMethod(
                                         port, [port] { port->unplug(); }, Qt::QueuedConnection);
                             });
        }
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        storeEarlierData(measurement, serial);
        // A failed check inside a helper returns from the helper alone, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Bring the device's message numbers near the wrap, so the pages cross 255 -> 0.
        while (Message::peekMessageNumber(serial) != 230)
            Message::advanceMessageNumber(serial);

        // Created before the upload starts, since a signal spy misses what was emitted earlier.
        Reports reports(rig.upload.get());
        rig.upload->uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 60000);
        checkUpload(reports, variant, spec, info, rig.device);
        // From 230 it takes 26 steps to pass 255 and reach 0; an upload that is cut short or has
        // no pages may end before that.
        if (variant.outcome == UploadController::UploadComplete && variant.pages > 0) {
            bool wrapped = false;
            requestSizes(rig.device, &wrapped);
            QVERIFY(wrapped);
        }
    }

    void eventLogAndTestPage()
    {
        PtyUploadRig rig;
        devsim::DeviceFlash &flash = rig.flash()->flash();
        flash.appendEvent(10, 1, 0);
        flash.appendEvent(20, 8, 1);
        // Neither MPU mode 7 nor event id 3 below has a name, so these two entries exercise the
        // fallback texts.
        flash.appendEvent(30, 64, 7);
        flash.appendEvent(40, 3, 9);
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial();

        // Each expected text must match in full, and the test fails if one never appears.
        QTest::ignoreMessage(
            QtDebugMsg,
            " EventLog Entry found. Time: 10 EventId: 1Event Name: Device Booted EventArgument: 0");
        QTest::ignoreMessage(
            QtDebugMsg,
            " EventLog Entry found. Time: 20 EventId: 8Event Name: PowerState changed EventArgument: Active");
        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 30 EventId: 64Event Name: MPU mode "
                                         "changed EventArgument: Unknown MPU mode: 7");
        QTest::ignoreMessage(
            QtDebugMsg,
            " EventLog Entry found. Time: 40 EventId: 3Event Name: Unknown Event EventArgument: 9");
        auto *log = new UploadEventLog(serial);
        QSignalSpy logGone(log, &QObject::destroyed);
        QVERIFY(rig.upload->scheduleMessage(log));
        // The log object's destruction marks the end of its work, so the pointer must not be used
        // after this.
        QVERIFY(logGone.wait(korvanTestTimeout(10000)));

        auto *pass = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy passed(pass, &Message::messageDone);
        QVERIFY(rig.upload->scheduleMessage(pass));
        QVERIFY(passed.wait(korvanTestTimeout(10000)));

        // Page 0x300 is the one FlashAddress(0, 3, 0) names, so the request that just passed must
        // now fail.
        flash.image().corruptByte(0x300, 1234, 0xAA);
        auto *fail = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy failed(fail, &Message::messageFailed);
        QVERIFY(rig.upload->scheduleMessage(fail));
        QVERIFY(failed.wait(korvanTestTimeout(10000)));
    }
};

KORVAN_TEST_MAIN(TestUploadEndToEnd)
#include "e2e_upload.moc"
