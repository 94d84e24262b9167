// A whole firmware update of two simulated devices on pseudo-terminals: the
// index and the image from a loopback server, fetched in the background, the
// restart into the bootloader, the transfers, the devices' return with the new
// revision; a tampered image is refused, an interrupted transfer is taken up
// again, and an update whose devices do not start or do not come back ends as
// failed, saying why.

#include "barrier.h"
#include "bootloaderrig.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "firmwareupdater.h"
#include "httpfixture.h"
#include "interfacemanager.h"
#include "korvanhelper.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "publishedfiles.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

namespace {

const QByteArray OldRevision = "190611120000";
const QByteArray NewRevision = "201231235959";
const QString ImageName = QStringLiteral("PebbloFirmware_201231235959V8RU.bin");
const QString Folder = QStringLiteral("/fw/release_test/V8RU/");

struct UpdateRig
{
    devsim::DeviceSimulator simulator{21};
    std::unique_ptr<BootloaderRig> first;
    std::unique_ptr<BootloaderRig> second;
    HttpFixture server;
    DevicesModel model;
    MeasurementController measurements;
    std::unique_ptr<DeviceManager> registry;
    std::unique_ptr<InterfaceManagerPC> links;
    std::unique_ptr<FirmwareUpdater> updater;
    const QByteArray image = devsim::SimBootloader::taggedImage(NewRevision, "V8RU", 1000);

    explicit UpdateRig(const QByteArray &secondRevision = OldRevision)
    {
        QDir(KorvanHelper::instance()->getFirmwarePath()).removeRecursively();
        first = std::make_unique<BootloaderRig>(simulator, OldRevision, QStringLiteral("1"));
        second = std::make_unique<BootloaderRig>(simulator, secondRevision, QStringLiteral("2"));
        server.serve(Folder + QStringLiteral("index.txt"),
                     "PebbloFirmware_200101000000V8RU.bin\n" + ImageName.toLatin1() + "\n");
        server.serve(Folder + ImageName, image);
        server.serve(Folder + ImageName + QStringLiteral(".sha256"),
                     sha256sumOf(image) + "  " + ImageName.toLatin1());
        KorvanHelper::instance()->setSetting(QStringLiteral("Updater/FirmwareUrl"), server.base() + "/fw/");
        KorvanHelper::instance()->setSetting(QStringLiteral("Updater/RemoteBranch"),
                                             QStringLiteral("release_test"));
        qputenv("KORVAN_EXTRA_SERIAL_PORTS",
                QStringList{first->devicePath(), second->devicePath(), first->bootPath(), second->bootPath()}
                    .join(QLatin1Char(':'))
                    .toLocal8Bit());
        registry = std::make_unique<DeviceManager>(&measurements, &model, nullptr);
        links = std::make_unique<InterfaceManagerPC>();
        links->setDeviceManager(registry.get());
        registry->setInterfaceManager(links.get());
        updater = std::make_unique<FirmwareUpdater>(registry.get(), &measurements);
        QObject::connect(registry.get(), &DeviceChannel::deviceConnected, updater.get(),
                         [this](quint64 serial) { updater->requestDeviceFirmware(serial); });
    }
    ~UpdateRig()
    {
        updater.reset();
        links->releaseAllConnectedInterfaces();
        links.reset();
        registry.reset();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
    QString firmwareOf(const BootloaderRig &rig) const
    {
        return registry->deviceFirmware(rig.device->serial());
    }
    bool plugAndFind()
    {
        if (!first->devicePort->plug() || !second->devicePort->plug())
            return false;
        links->scanUSB();
        return QTest::qWaitFor(
            [this] {
                return firmwareOf(*first).startsWith(
                           QLatin1String(first->device->state().firmwareRevision)) &&
                       firmwareOf(*second).startsWith(
                           QLatin1String(second->device->state().firmwareRevision));
            },
            korvanTestTimeout(15000));
    }
};

// Fetches the index and the newest image as the dialog does, and waits for the outcome.
bool fetchLatest(FirmwareUpdater *updater)
{
    QSignalSpy fetched(updater, &FirmwareUpdater::latestFirmwareFetched);
    if (!updater->downloadLatestFirmware())
        return false;
    if (!QTest::qWaitFor([&] { return !fetched.isEmpty(); }, 60000))
        return false;
    return fetched.first().at(0).toBool();
}

} // namespace

class TestFirmwareUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init() { TimeScale::setFactor(0.2); }
    void cleanup() { TimeScale::setFactor(1.0); }

    void updatesTwoDevices_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("clean") << false;
        QTest::newRow("first transfer to device 1 interrupted") << true;
    }
    void updatesTwoDevices()
    {
        QFETCH(bool, interrupt);
        UpdateRig rig;
        if (interrupt) {
            devsim::BootFaults faults;
            faults.silentAfterBlock = 3;
            rig.first->bootloader()->setFaults(faults);
        }
        QVERIFY(rig.plugAndFind());
        NotificationHub *hub = NotificationHub::instance();
        QSignalSpy updatable(hub, &NotificationHub::updatableDevices);
        QSignalSpy progress(hub, &NotificationHub::progressFwUpdate);

        QVERIFY(fetchLatest(rig.updater.get()));
        QCOMPARE(rig.updater->getUpdateRevision(), QString::fromLatin1(NewRevision) + QStringLiteral("V8RU"));
        rig.updater->setEnabled(true);
        QVERIFY(QTest::qWaitFor([&] { return !updatable.isEmpty(); }, korvanTestTimeout(5000)));
        QCOMPARE(updatable.last().at(0).toInt(), 2);
        QCOMPARE(updatable.last().at(1).toString(), rig.updater->getUpdateRevision());

        rig.updater->setAutomatic(true);
        rig.updater->start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !progress.isEmpty() &&
                       progress.last().at(0).toString() == QLatin1String("Update done");
            },
            korvanTestTimeout(60000)));
        QCOMPARE(progress.last().at(1).toDouble(), 1.0);
        for (int i = 0; i < progress.size() - 1; ++i) {
            const double p = progress.at(i).at(1).toDouble();
            // Sent as float: 0.99 arrives a little above.
            QVERIFY2(p >= 0.0 && p <= 0.99 + 1e-6, qPrintable(QString::number(p)));
            QVERIFY(progress.at(i).at(0).toString().endsWith(QLatin1String("%.")));
        }
        for (BootloaderRig *device : {rig.first.get(), rig.second.get()}) {
            QCOMPARE(rig.firmwareOf(*device), QString::fromLatin1(NewRevision + "V8RU"));
            QCOMPARE(device->bootloader()->storedImage(), paddedImage(rig.image));
            QCOMPARE(device->device->state().rebootCount, 1);
            QVERIFY(!device->boot->inBootloader());
        }
        QCOMPARE(rig.first->bootloader()->cancels(), interrupt ? 1 : 0);
        QCOMPARE(rig.updater->pollingState(), 0);
        rig.updater->setEnabled(false);
    }

    // Only older firmware is replaced: a device with newer firmware than the
    // server's is not counted, and the same revision is not either.
    void newerOrSameFirmwareIsKept_data()
    {
        QTest::addColumn<QByteArray>("revision");
        QTest::newRow("newer") << QByteArray("211231000000");
        QTest::newRow("same") << NewRevision;
    }
    void newerOrSameFirmwareIsKept()
    {
        QFETCH(QByteArray, revision);
        UpdateRig rig(revision);
        QVERIFY2(rig.plugAndFind(),
                 qPrintable(rig.firmwareOf(*rig.first) + " " + rig.firmwareOf(*rig.second)));
        QSignalSpy updatable(NotificationHub::instance(), &NotificationHub::updatableDevices);
        QVERIFY(fetchLatest(rig.updater.get()));
        rig.updater->checkUpdatableDevices();
        QCOMPARE(updatable.last().at(0).toInt(), 1);
        QCOMPARE(rig.updater->updatableDeviceSerials(), QList<quint64>{rig.first->device->serial()});
    }

    void tamperedImageIsRefused()
    {
        UpdateRig rig;
        QByteArray tampered = rig.image;
        tampered[500] = char(tampered.at(500) ^ 1);
        rig.server.serve(Folder + ImageName, tampered);
        QVERIFY(rig.plugAndFind());
        NotificationHub *hub = NotificationHub::instance();
        QSignalSpy updatable(hub, &NotificationHub::updatableDevices);

        QVERIFY(!fetchLatest(rig.updater.get()));
        QVERIFY(!QFile::exists(KorvanHelper::instance()->getFirmwarePath() + ImageName));
        rig.updater->checkUpdatableDevices();
        QCOMPARE(updatable.last().at(0).toInt(), 0);
        QCOMPARE(updatable.last().at(1).toString(), QStringLiteral("0"));
        rig.updater->setAutomatic(true);
        rig.updater->start();
        rig.updater->rebootNextDeviceToBootloader();
        QVERIFY(rig.updater->updatableDeviceSerials().isEmpty());
        Barrier::settle();
        QCOMPARE(rig.first->device->state().rebootCount, 0);
        QCOMPARE(rig.second->device->state().rebootCount, 0);
    }

    // Opening the dialog starts the fetch and returns at once: nothing of this thread's work runs
    // inside the call, a second opening joins the running fetch, and while it runs the dialog is not
    // told that no update exists. A fetch that gets no answer ends by its time-out.
    void fetchRunsInTheBackground()
    {
        // The index's time-out becomes 3 s: longer than a loaded machine needs for the checks made while
        // the fetch runs (at 300 ms it ran out before them under load).
        TimeScale::setFactor(0.1);
        UpdateRig rig;
        rig.server.stall(Folder + QStringLiteral("index.txt"));
        QSignalSpy fetched(rig.updater.get(), &FirmwareUpdater::latestFirmwareFetched);
        QSignalSpy updatable(NotificationHub::instance(), &NotificationHub::updatableDevices);
        bool inCall = true;
        bool ranInside = false;
        QTimer::singleShot(0, this, [&] { ranInside = inCall; });
        QVERIFY(rig.updater->downloadLatestFirmware());
        inCall = false;
        QVERIFY(!ranInside);
        QVERIFY(rig.updater->isFetching());
        QVERIFY(rig.updater->downloadLatestFirmware());
        QTRY_COMPARE(rig.server.requests(Folder + QStringLiteral("index.txt")), 1);
        rig.updater->pollingTasks();
        Barrier::settle();
        QVERIFY(updatable.isEmpty());
        QVERIFY(fetched.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, korvanTestTimeout(30000));
        QCOMPARE(fetched.first().at(0).toBool(), false);
        QVERIFY(!rig.updater->isFetching());
        QCOMPARE(rig.server.requests(Folder + QStringLiteral("index.txt")), 1);
        rig.updater->checkUpdatableDevices();
        QCOMPARE(updatable.last().at(1).toString(), QStringLiteral("0"));
    }

    // Each wait of an update is bounded: devices that never enter their bootloader, and a device that
    // does not come back after its transfer. When the bound runs out the update ends as failed with
    // the reason, and the dialog can be left.
    void waitsAreBounded_data()
    {
        QTest::addColumn<bool>("ignoreRestart");
        QTest::newRow("devices ignore the restart") << true;
        QTest::newRow("a device does not come back") << false;
    }
    void waitsAreBounded()
    {
        QFETCH(bool, ignoreRestart);
        UpdateRig rig;
        QVERIFY(rig.plugAndFind());
        if (ignoreRestart) {
            devsim::Fault silence;
            silence.mode = devsim::FaultMode::Silence;
            silence.onlyTag = "<Reboot>";
            rig.first->device->setFault(silence);
            rig.second->device->setFault(silence);
        } else {
            // The first device's port never returns after its bootloader.
            QObject::connect(
                rig.first->boot.get(), &devsim::PtyBootloader::leftBootloader, this,
                [&rig] { rig.first->devicePort->unplug(); }, Qt::QueuedConnection);
        }
        QVERIFY(fetchLatest(rig.updater.get()));
        rig.updater->setEnabled(true);
        rig.updater->checkUpdatableDevices();
        QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressFwUpdate);
        rig.updater->setAutomatic(true);
        rig.updater->start();
        QVERIFY(rig.updater->waitTimer()->isActive());
        int bound = TimeScale::scaled(FirmwareUpdater::StallTimeoutMs);
        QString reason = QStringLiteral("no device started its update within 120 s");
        if (ignoreRestart) {
            QTRY_COMPARE(rig.first->device->state().rebootCount + rig.second->device->state().rebootCount, 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.updater->pollingState() == 2, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(rig.firmwareOf(*rig.second), QString::fromLatin1(NewRevision + "V8RU"),
                                      30000);
            bound = TimeScale::scaled(FirmwareUpdater::ReturnTimeoutMs);
            reason = QStringLiteral("device %1 did not come back within 180 s")
                         .arg(QString::number(rig.first->device->serial(), 16));
        }
        QVERIFY(rig.updater->waitTimer()->isActive());
        QCOMPARE(rig.updater->waitTimer()->interval(), bound);
        // The bound itself is minutes long: its end is driven here.
        rig.updater->waitTimedOut();
        QCOMPARE(progress.last().at(0).toString(),
                 QStringLiteral("Update failed: ") + reason +
                     QStringLiteral(". Reconnect the device and start the update again."));
        QCOMPARE(progress.last().at(1).toDouble(), FirmwareUpdater::FailedProgress);
        QCOMPARE(rig.updater->pollingState(), 0);
        QVERIFY(!rig.updater->waitTimer()->isActive());
        rig.updater->setEnabled(false);
    }
};

KORVAN_TEST_MAIN(TestFirmwareUpdater)
#include "e2e_firmwareupdater.moc"
