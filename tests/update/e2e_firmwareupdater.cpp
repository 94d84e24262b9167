// A whole firmware update of two simulated devices on pseudo-terminals: the
// index and the image from a loopback server, the restart into the
// bootloader, the transfers, the devices' return with the new revision; a
// tampered image is refused, an interrupted transfer is taken up again.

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

// Runs a FirmwareUpdater against two simulated devices and a local HTTP server, which UpdateRig
// wires together anew for each test. The rig's constructor publishes the files and sets the
// settings and ports; plugAndFind() then connects the devices and waits for their revisions, and
// after that a test downloads the image and lets the updater work. Results are read from the
// signals of NotificationHub and from the simulated devices. The variable here is set during
// static initialisation because Qt reads QT_NO_GLIB when it chooses its event dispatcher.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

namespace {

const QByteArray OldRevision = "190611120000";
const QByteArray NewRevision = "201231235959";
// Contains NewRevision and the V8RU tag in written-out form, so it has to change together with
// them.
const QString ImageName = QStringLiteral("PebbloFirmware_201231235959V8RU.bin");
const QString Folder = QStringLiteral("/fw/release_test/V8RU/");

// Members are destroyed in reverse order, so the simulator outlives both device rigs, and the
// model and the measurements outlive the registry that is given their addresses.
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
        // Removes images left by an earlier test, so that a file found later can only come from
        // this rig's own download.
        QDir(KorvanHelper::instance()->getFirmwarePath()).removeRecursively();
        first = std::make_unique<BootloaderRig>(simulator, OldRevision, QStringLiteral("1"));
        second = std::make_unique<BootloaderRig>(simulator, secondRevision, QStringLiteral("2"));
        // The index lists an older image first, so the updater has to pick the newer one from two.
        server.serve(Folder + QStringLiteral("index.txt"),
                     "PebbloFirmware_200101000000V8RU.bin\n" + ImageName.toLatin1() + "\n");
        server.serve(Folder + ImageName, image);
        server.serve(Folder + ImageName + QStringLiteral(".sha256"),
                     sha256sumOf(image) + "  " + ImageName.toLatin1());
        // Base address, branch and V8RU together have to give Folder, /fw/release_test/V8RU/,
        // under which the files are served.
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
        // The updater is the context object, so the connection ends with it and the lambda is not
        // called once the destructor has reset it.
        QObject::connect(registry.get(), &DeviceChannel::deviceConnected, updater.get(),
                         [this](quint64 serial) { updater->requestDeviceFirmware(serial); });
    }
    ~UpdateRig()
    {
        // The updater goes first because it uses the registry. The links also hold a pointer to
        // the registry, so they let go of their interfaces and are destroyed before it.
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
                // Compared by its beginning, as the registry's text has V8RU after the revision.
                // qWaitFor() keeps the event loop running meanwhile, so the devices' answers can
                // be handled.
                return firmwareOf(*first).startsWith(
                           QLatin1String(first->device->state().firmwareRevision)) &&
                       firmwareOf(*second).startsWith(
                           QLatin1String(second->device->state().firmwareRevision));
            },
            korvanTestTimeout(15000));
    }
};

} // namespace

class TestFirmwareUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row too, and cleanup() follows even after a failed check, so the
    // changed factor does not reach the next test.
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
        // Both spies have to exist before the updater is enabled, as they record only what is
        // emitted after their creation.
        QSignalSpy updatable(hub, &NotificationHub::updatableDevices);
        QSignalSpy progress(hub, &NotificationHub::progressFwUpdate);

        QVERIFY(rig.updater->downloadLatestFirmware());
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
        // Leaves out the last report, which is the final one with 1.0; the earlier ones have to
        // stay at or below 0.99.
        for (int i = 0; i < progress.size() - 1; ++i) {
            const double p = progress.at(i).at(1).toDouble();
            // Sent as float: 0.99 arrives a little above.
            QVERIFY2(p >= 0.0 && p <= 0.99 + 1e-6, qPrintable(QString::number(p)));
            QVERIFY(progress.at(i).at(0).toString().endsWith(QLatin1String("%.")));
        }
        for (BootloaderRig *device : {rig.first.get(), rig.second.get()}) {
            QCOMPARE(rig.firmwareOf(*device), QString::fromLatin1(NewRevision + "V8RU"));
            QCOMPARE(device->bootloader()->storedImage(), paddedImage(rig.image));
            // One restart per device, in the interrupted run as well: the transfer is taken up
            // again without another restart of the device.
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
        // The first device keeps the old revision, so the expected count is 1 and not 0, which a
        // check that found nothing at all would also give.
        UpdateRig rig(revision);
        QVERIFY2(rig.plugAndFind(),
                 qPrintable(rig.firmwareOf(*rig.first) + " " + rig.firmwareOf(*rig.second)));
        QSignalSpy updatable(NotificationHub::instance(), &NotificationHub::updatableDevices);
        QVERIFY(rig.updater->downloadLatestFirmware());
        rig.updater->checkUpdatableDevices();
        QCOMPARE(updatable.last().at(0).toInt(), 1);
        QCOMPARE(rig.updater->updatableDeviceSerials(), QList<quint64>{rig.first->device->serial()});
    }

    void tamperedImageIsRefused()
    {
        UpdateRig rig;
        QByteArray tampered = rig.image;
        // Flips one bit and keeps the length, while the served checksum is still that of the
        // untouched image, so the checksum is what gives the change away.
        tampered[500] = char(tampered.at(500) ^ 1);
        rig.server.serve(Folder + ImageName, tampered);
        QVERIFY(rig.plugAndFind());
        NotificationHub *hub = NotificationHub::instance();
        QSignalSpy updatable(hub, &NotificationHub::updatableDevices);

        QVERIFY(!rig.updater->downloadLatestFirmware());
        QVERIFY(!QFile::exists(KorvanHelper::instance()->getFirmwarePath() + ImageName));
        rig.updater->checkUpdatableDevices();
        QCOMPARE(updatable.last().at(0).toInt(), 0);
        QCOMPARE(updatable.last().at(1).toString(), QStringLiteral("0"));
        rig.updater->setAutomatic(true);
        rig.updater->start();
        // Asks for a restart directly, besides start(): without an accepted image neither call may
        // reboot a device, as the two counts of 0 below check.
        rig.updater->rebootNextDeviceToBootloader();
        QVERIFY(rig.updater->updatableDeviceSerials().isEmpty());
        Barrier::settle();
        QCOMPARE(rig.first->device->state().rebootCount, 0);
        QCOMPARE(rig.second->device->state().rebootCount, 0);
    }
};

KORVAN_TEST_MAIN(TestFirmwareUpdater)
#include "e2e_firmwareupdater.moc"
