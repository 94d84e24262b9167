// Uploads end to end: a simulated device on a pseudo-terminal, found by the host's port scan as a
// USB device, its recording read by the upload controller through the interface manager and the
// device registry into a measurement, which is then reloaded from disk and compared sample by
// sample with the simulator's seeded values.
#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "getflashpagetest.h"
#include "interfacemanager.h"
#include "korvanfactory.h"
#include "ptyport.h"
#include "simdevice.h"
#include "simflash.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadeventlog.h"
#include "uploadrig.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace UploadRig;

namespace {

struct PtyRig
{
    QTemporaryDir ptyDir;
    devsim::DeviceSimulator simulator{11};
    devsim::SimDevice *device = nullptr;
    std::unique_ptr<devsim::PtyPort> port;
    DevicesModel model;
    MeasurementController measurements;
    std::unique_ptr<DeviceManager> registry;
    InterfaceManagerPC links;
    std::unique_ptr<UploadController> upload;

    explicit PtyRig(const QByteArray &firmware)
    {
        devsim::SimDeviceConfig config;
        config.firmwareRevision = firmware;
        device = simulator.addDevice(config);
        devsim::SimFlash::install(device);
        port = std::make_unique<devsim::PtyPort>(device, ptyDir.filePath(QStringLiteral("ttyUPLOAD")));
        registry = std::make_unique<DeviceManager>(&measurements, &model, nullptr);
        upload = std::make_unique<UploadController>(registry.get(), &measurements);
    }
    ~PtyRig()
    {
        upload.reset();
        links.releaseAllConnectedInterfaces();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
    quint64 serial() const { return device->serial(); }
    devsim::SimFlash *flash() const { return devsim::SimFlash::of(device); }

    // Plugs the device in and waits until the host has identified it and knows its firmware.
    bool connect()
    {
        if (!port->plug())
            return false;
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", port->linkPath().toLocal8Bit());
        links.stopScan();
        links.setDeviceManager(registry.get());
        registry->setInterfaceManager(&links);
        QObject::connect(registry.get(), &DeviceChannel::deviceConnected, upload.get(),
                         [this](quint64 serial) { upload->requestDeviceFirmware(serial); });
        links.scanUSB();
        const QString firmware = QString::fromLatin1(device->state().firmwareRevision);
        return QTest::qWaitFor([this, firmware] { return registry->deviceFirmware(serial()).startsWith(firmware); },
                               10000);
    }
};

int pagesRequested(devsim::SimDevice *device, QList<int> *sizes, bool *wrapped)
{
    int total = 0;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag != "<GetFlashPages>")
            continue;
        const int count = FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData()))
                              .pagesBetween(FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData() + 4)))
                          + 1;
        sizes->append(count);
        total += count;
        if (quint8(f.number + count - 1) < f.number)
            *wrapped = true;
    }
    return total;
}

} // namespace

class TestUploadEndToEnd : public QObject
{
    Q_OBJECT

    QThread m_trackThread;

private slots:
    void initTestCase()
    {
        TimeScale::setFactor(0.01);
        // Tracks and lists live in a thread of their own, as in the application.
        KorvanFactory::instance()->setThread(&m_trackThread, QStringLiteral("TrackThread"));
        m_trackThread.start();
    }
    void cleanupTestCase()
    {
        m_trackThread.quit();
        m_trackThread.wait();
    }
    void init() { QDir(KorvanHelper::instance()->getDataPath()).removeRecursively(); }

    void upload_data()
    {
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("badCrcSample");
        QTest::addColumn<int>("dropPage");
        QTest::addColumn<bool>("garbageHeader");
        QTest::addColumn<int>("unplugAfter");
        QTest::addColumn<int>("outcome");
        const QByteArray fw = "190611120000";
        const int complete = UploadController::UploadComplete;
        const int incomplete = UploadController::UploadIncomplete;
        QTest::newRow("100 pages, three tracks") << fw << 100 << true << -1 << -1 << false << -1 << complete;
        QTest::newRow("firmware without record CRCs")
            << QByteArray("170704000000") << 100 << true << -1 << -1 << false << -1 << complete;
        QTest::newRow("one record with a bad CRC") << fw << 100 << true << 2001 << -1 << false << -1 << complete;
        QTest::newRow("unfinished recording") << fw << 60 << false << -1 << -1 << false << -1 << complete;
        QTest::newRow("dropped page") << fw << 100 << true << -1 << 30 << false << -1 << complete;
        QTest::newRow("garbage header") << fw << 100 << true << -1 << -1 << true << -1 << incomplete;
        QTest::newRow("unplugged mid-upload") << fw << 100 << true << -1 << -1 << false << 50 << incomplete;
    }
    void upload()
    {
        QFETCH(QByteArray, firmware);
        QFETCH(int, pages);
        QFETCH(bool, finished);
        QFETCH(int, badCrcSample);
        QFETCH(int, dropPage);
        QFETCH(bool, garbageHeader);
        QFETCH(int, unplugAfter);
        QFETCH(int, outcome);

        PtyRig rig(firmware);
        devsim::RecordingSpec spec = threeTracks(pages, 0xBEEF);
        spec.finished = finished;
        spec.garbageHeader = garbageHeader;
        if (badCrcSample >= 0)
            spec.badCrcSamples.insert(quint32(badCrcSample));
        const devsim::RecordingInfo info = rig.flash()->addRecording(spec);
        QVERIFY(info.ok);
        if (dropPage >= 0)
            rig.flash()->dropPageOnce(info.headerPage + 1 + quint32(dropPage));
        if (unplugAfter >= 0) {
            devsim::PtyPort *port = rig.port.get();
            QObject::connect(rig.flash(), &devsim::SimFlash::pageServed, port, [port, unplugAfter](quint32, qint64 n) {
                if (n == unplugAfter)
                    QMetaObject::invokeMethod(port, [port] { port->unplug(); }, Qt::QueuedConnection);
            });
        }
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        storeEarlierData(measurement, serial);
        if (QTest::currentTestFailed())
            return;
        // Bring the device's message numbers near the wrap, so the pages cross 255 -> 0.
        while (Message::peekMessageNumber(serial) != 230)
            Message::advanceMessageNumber(serial);

        Reports reports(rig.upload.get());
        rig.upload->uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 60000);
        QCOMPARE(reports.outcome(), outcome);

        const QList<double> fractions = reports.fractions();
        QVERIFY(!fractions.isEmpty());
        for (int i = 1; i < fractions.size(); ++i)
            QVERIFY2(fractions[i] >= fractions[i - 1], "progress went back");
        const QList<QVariant> last = reports.progress.last();
        if (outcome == UploadController::UploadComplete) {
            QCOMPARE(last.at(0).toString(), QString("all uploads done"));
            QCOMPARE(last.at(1).toDouble(), 1.0);
            QSet<quint32> missing;
            if (badCrcSample >= 0)
                missing.insert(quint32(badCrcSample));
            const Stored stored = readBack(serial);
            QVERIFY(stored.uploaded);
            compareWithRecording(stored, spec, info, missing);
            QList<int> sizes;
            bool wrapped = false;
            pagesRequested(rig.device, &sizes, &wrapped);
            QVERIFY(wrapped);
            if (pages == 100 && dropPage < 0)
                QCOMPARE(sizes, (QList<int>{40, 40, 20}));
            if (dropPage >= 0) // the missing page was asked for again
                QCOMPARE(sizes, (QList<int>{40, 40, 30}));
            if (!finished) // read until its samples end: one request whose last page holds none
                QCOMPARE(sizes, (QList<int>{40, 40}));
        } else {
            QVERIFY(!reports.sawAllDone());
            QCOMPARE(last.at(1).toDouble(), -1.0);
            QVERIFY2(reports.report().contains(idToHexString(serial)), qPrintable(reports.report()));
            checkEarlierData(readBack(serial));
        }
    }

    void eventLogAndTestPage()
    {
        PtyRig rig("190611120000");
        devsim::DeviceFlash &flash = rig.flash()->flash();
        flash.appendEvent(10, 1, 0);
        flash.appendEvent(20, 8, 1);
        flash.appendEvent(30, 64, 7);
        flash.appendEvent(40, 3, 9);
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial();

        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 10 EventId: 1Event Name: Device Booted EventArgument: 0");
        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 20 EventId: 8Event Name: PowerState changed EventArgument: Active");
        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 30 EventId: 64Event Name: MPU mode changed EventArgument: Unknown MPU mode: 7");
        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 40 EventId: 3Event Name: Unknown Event EventArgument: 9");
        auto *log = new UploadEventLog(serial);
        QSignalSpy logGone(log, &QObject::destroyed);
        QVERIFY(rig.upload->scheduleMessage(log));
        QVERIFY(logGone.wait(10000));

        auto *pass = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy passed(pass, &Message::messageDone);
        QVERIFY(rig.upload->scheduleMessage(pass));
        QVERIFY(passed.wait(10000));

        flash.image().corruptByte(0x300, 1234, 0xAA);
        auto *fail = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy failed(fail, &Message::messageFailed);
        QVERIFY(rig.upload->scheduleMessage(fail));
        QVERIFY(failed.wait(10000));
    }
};

KORVAN_TEST_MAIN(TestUploadEndToEnd)
#include "e2e_upload.moc"
