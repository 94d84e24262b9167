/*
 * Exercises DeviceManager with a real DevicesModel and a real folder of record files, checking
 * that the rows shown and the files on disk tell the same story. Records arrive by Bluetooth
 * address, by serial number or from stored files, and the cases follow them as identities meet,
 * states change and answers come in. The folder is emptied before each case, so whole file lists
 * can be compared. The two reload cases also connect an InterfaceManager, whose scan timer shows
 * when the loading has ended.
 */
#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "filtereddevicesmodel.h"
#include "helper.h"
#include "interfacemanager.h"
#include "pebblodevice.h"
#include "recordfixture.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

class TestDeviceManager : public QObject
{
    Q_OBJECT

    static QString devicesFolder()
    {
        // The parts are joined without a separator, so sessionPath() has to bring its own trailing
        // slash; the one added here lets callers append a file name directly.
        return TestEnvironment::current()->sessionPath() + QStringLiteral("Devices/");
    }
    // Sorted by name and compared as a whole list, so a check fails on a leftover file as well as
    // on a missing one.
    static QStringList files()
    {
        return QDir(devicesFolder()).entryList({QStringLiteral("*.kqd")}, QDir::Files, QDir::Name);
    }

private slots:
    // Qt Test calls this before each test function, and before each data row of a data-driven one.
    // The folder is made again after the removal because the reload cases write their files
    // straight into it.
    void init()
    {
        QDir(devicesFolder()).removeRecursively();
        QDir().mkpath(devicesFolder());
    }

    void recordByAddressGetsItsSerialLater()
    {
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        // deviceAdded has a QString overload for records known by address and a quint64 one for
        // records known by serial, so the spy has to name which it means.
        QSignalSpy addedByAddress(&manager, QOverload<QString>::of(&DeviceManager::deviceAdded));
        QVERIFY(manager.addDeviceByBluetoothAddress(QStringLiteral("c0ffee010203")));
        // While a record has no serial, its address is what identifies it: the repeat returns
        // false, adds no row and sends no second signal.
        QVERIFY(!manager.addDeviceByBluetoothAddress(QStringLiteral("c0ffee010203")));
        QCOMPARE(addedByAddress.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(files().isEmpty()); // serial 0 is never written

        // True means that a listed record was matched. The serial goes into the row made from the
        // address, and only now is there a file, named by the serial in hex, an underscore and the
        // address.
        QVERIFY(manager.addDeviceBySerial(0x5a, QStringLiteral("c0ffee010203")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(manager.getDevice(0x5a)->getBtAddress(), QStringLiteral("c0ffee010203"));
        QCOMPARE(files(), QStringList{QStringLiteral("5a_c0ffee010203.kqd")});

        // Serial 0 with a listed address changes nothing.
        QVERIFY(manager.addDeviceBySerial(0, QStringLiteral("c0ffee010203")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(manager.getDevice(0x5a)->getSerial(), quint64(0x5a));
        qDeleteAll(model.getItems());
    }

    void unknownSerialMakesARecord()
    {
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        QSignalSpy added(&manager, QOverload<quint64>::of(&DeviceManager::deviceAdded));
        // False does not mean failure here: it tells that the serial was not listed yet. The
        // record is still made, announced and written, so the same call further down returns true
        // and adds no row.
        QVERIFY(!manager.addDeviceBySerial(0x77, QString()));
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().toULongLong(), quint64(0x77));
        PebbloDevice *record = manager.getDevice(0x77);
        QVERIFY(record);
        QCOMPARE(record->getBtAddress(), QString());
        // With no address, nothing follows the underscore in the name.
        QCOMPARE(files(), QStringList{QStringLiteral("77_.kqd")});
        QVERIFY(manager.addDeviceBySerial(0x77, QString()));
        QCOMPARE(model.rowCount(), 1);
        qDeleteAll(model.getItems());
    }

    // A device first met over USB, then over Bluetooth: still one record.
    void oneRecordPerSerialWhenLinksMeet()
    {
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        manager.addDeviceBySerial(0x5a, QString());
        // Nothing connects this address with serial 0x5a yet, so two rows are right at this point.
        // Only the next call, which carries both identities, can join them.
        manager.addDeviceByBluetoothAddress(QStringLiteral("beef"));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(manager.addDeviceBySerial(0x5a, QStringLiteral("beef")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.getSerials(), QStringList{QStringLiteral("5a")});
        QCOMPARE(manager.getDevice(0x5a)->getBtAddress(), QStringLiteral("beef"));
        // A single name in the list also proves that "5a_.kqd", the name used before the address
        // was known, did not stay behind. A later reload would otherwise find two files for one
        // serial.
        QCOMPARE(files(), QStringList{QStringLiteral("5a_beef.kqd")});
    }

    // A Bluetooth record made before the device's USB record, then both links
    // identify the device: the row the user named stays, and its file holds
    // what the row shows (a restart reads that file).
    void mergedRecordIsStoredAsShown_data()
    {
        // The creation order decides which of the two rows stands where when they are joined, so
        // the merge is tried both ways round.
        QTest::addColumn<bool>("bluetoothFirst");
        QTest::newRow("Bluetooth record first") << true;
        QTest::newRow("USB record first") << false;
    }

    void mergedRecordIsStoredAsShown()
    {
        QFETCH(bool, bluetoothFirst);
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        if (bluetoothFirst)
            QVERIFY(manager.addDeviceByBluetoothAddress(QStringLiteral("beef")));
        // False in both orders: a record known only by its address has no serial that could match.
        QVERIFY(!manager.addDeviceBySerial(0x5a, QString()));
        if (!bluetoothFirst)
            QVERIFY(manager.addDeviceByBluetoothAddress(QStringLiteral("beef")));
        // Two rows exist here and their order depends on the data row, so the row is looked up by
        // its serial text, which is lower-case hex without a prefix.
        model.setData(model.getRowOfSerial(QStringLiteral("5a")), QStringLiteral("Left wrist"),
                      DevicesModel::DeviceLabel);
        // The label went in through the model, while the position is set on the record itself. The
        // merge has to keep both, whichever way they came.
        manager.getDevice(0x5a)->setDevicePosition(PebbloDevice::HUMAN_POS_LEFT_HAND);

        QVERIFY(manager.addDeviceBySerial(0x5a, QStringLiteral("beef")));
        QCOMPARE(model.rowCount(), 1);
        const PebbloDevice *shown = model.getDeviceAt(0);
        QCOMPARE(shown->getLabel(), QStringLiteral("Left wrist"));
        // QCOMPARE needs the same type on both sides, hence the cast of the enum value to the
        // getter's type.
        QCOMPARE(shown->getDevicePosition(), quint8(PebbloDevice::HUMAN_POS_LEFT_HAND));
        QCOMPARE(shown->getBtAddress(), QStringLiteral("beef"));
        QCOMPARE(files(), QStringList{QStringLiteral("5a_beef.kqd")});

        // A fresh record filled from the file shows what was really written; asking the manager
        // again would only show what is in memory.
        PebbloDevice stored;
        QVERIFY(stored.loadFromFile(devicesFolder() + QStringLiteral("5a_beef.kqd"), true));
        QCOMPARE(stored.getSerial(), quint64(0x5a));
        QCOMPARE(stored.getLabel(), QStringLiteral("Left wrist"));
        QCOMPARE(stored.getDevicePosition(), quint8(PebbloDevice::HUMAN_POS_LEFT_HAND));
        QCOMPARE(stored.getBtAddress(), QStringLiteral("beef"));
        qDeleteAll(model.getItems());
    }

    void onlineStateIsAnnouncedOnChange()
    {
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        manager.addDeviceBySerial(0x9, QString());
        QSignalSpy connected(&manager, &DeviceChannel::deviceConnected);
        QSignalSpy disconnected(&manager, &DeviceChannel::deviceDisconnected);
        // A new record starts offline, so this is no change and must stay silent, like the call
        // for a serial without a record.
        manager.setDeviceOnline(0x9, false);
        manager.setDeviceOnline(0x10, true); // no record
        QCOMPARE(connected.count() + disconnected.count(), 0);
        manager.setDeviceOnline(0x9, true);
        // The repeat must not announce the device again, which is why the count below is 1 and not
        // 2.
        manager.setDeviceOnline(0x9, true);
        QCOMPARE(connected.count(), 1);
        QVERIFY(manager.isDeviceOnline(0x9));
        QCOMPARE(manager.getConnectedDeviceSerials(), QList<quint64>{0x9});
        // Being online is not enough for this view: the firmware text also has to match the
        // current edition, and this record has none so far.
        QCOMPARE(manager.getOnlineDevicesModel()->getCount(), 0); // no firmware of this edition yet
        manager.updateDeviceFirmware(0x9, QStringLiteral("190611120000V8RU"));
        // Nothing in this case runs the event loop, so the filter is applied directly instead of
        // waiting for a queued update.
        manager.getOnlineDevicesModel()->updateFilter();
        QCOMPARE(manager.getOnlineDevicesModel()->getCount(), 1);
        QCOMPARE(manager.getConnectedEditionDevices().size(), 1);
        manager.setDeviceOnline(0x9, false);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(disconnected.first().first().toULongLong(), quint64(0x9));
        qDeleteAll(model.getItems());
    }

    void unassignedViewFollowsTheEdition()
    {
        DevicesModel model;
        // The manager picks the type of its unassigned view while it is constructed, so the
        // edition has to be set before each manager is made. The setting is global: index 1, set
        // below, stays in force for the cases that run after this one.
        Edition::setCurrent(Edition::fromIndex(3));
        DeviceManager tempa(nullptr, &model, nullptr);
        QCOMPARE(tempa.getUnassignedDevicesModel()->filterType(),
                 int(FilteredDevicesModel::UnassignedRunningDevices));
        Edition::setCurrent(Edition::fromIndex(1));
        DeviceManager velor(nullptr, &model, nullptr);
        QCOMPARE(velor.getUnassignedDevicesModel()->filterType(),
                 int(FilteredDevicesModel::UnassignedDevices));
    }

    void answersReachTheRecord()
    {
        DevicesModel model;
        DeviceManager manager(nullptr, &model, nullptr);
        manager.addDeviceBySerial(0x31, QString());
        manager.updateDeviceBatVoltage(0x31, 3650);
        manager.updateIsCharging(0x31, true);
        manager.updateChargingCurrent(0x31, 90);
        manager.updateDeviceState(0x31, DeviceStates::STATE_RUNNING);
        manager.updateDeviceMemoryLevel(0x31, 0x00000000);
        // The number is turned into hex text without leading zeros, so 0x00a1b2c3d4e5 becomes
        // "a1b2c3d4e5". The record's file takes the new address into its name, as the file list
        // below shows.
        manager.updateDeviceBtAddress(0x31, 0x00a1b2c3d4e5ULL);
        manager.updateDeviceBatVoltage(0x99, 1); // unknown: nothing
        PebbloDevice *record = manager.getDevice(0x31);
        QCOMPARE(record->getBatteryVoltage(), quint16(3650));
        QCOMPARE(record->getChargingCurrent(), quint8(90));
        // The state went in as a DeviceStates value and is compared with PebbloDevice's own
        // constant, so the two enums have to correspond.
        QCOMPARE(record->getState(), int(PebbloDevice::STATE_RUNNING));
        QCOMPARE(record->getBtAddress(), QStringLiteral("a1b2c3d4e5"));
        QCOMPARE(files(), QStringList{QStringLiteral("31_a1b2c3d4e5.kqd")});
        qDeleteAll(model.getItems());
    }

    // Two files of one device: one row, the newer file's record.
    void reloadGivesOneRowPerSerial()
    {
        // This record and the newer one keep the sample's serial and differ in address, which
        // gives them different file names and lets both files exist at once.
        RecordFixture older = RecordFixture::sample();
        older.btAddress = QStringLiteral("aaaa");
        older.label = QStringLiteral("older");
        RecordFixture newer = RecordFixture::sample();
        newer.btAddress = QStringLiteral("bbbb");
        newer.label = QStringLiteral("newer");
        RecordFixture other = RecordFixture::sample();
        other.serial = 0x42;
        QVERIFY(older.write(devicesFolder() + older.fileName(), 20190107));
        {
            // Files are read oldest first.
            QFile f(devicesFolder() + older.fileName());
            // QFile can set a time only on an open file. The surrounding block closes it again
            // before the manager starts to read. Times of 60 s ago, 30 s ago and now fix the order
            // without relying on how finely the file system keeps time.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        QVERIFY(other.write(devicesFolder() + other.fileName(), 20190107));
        {
            QFile f(devicesFolder() + other.fileName());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addSecs(-30), QFileDevice::FileModificationTime));
        }
        QVERIFY(newer.write(devicesFolder() + newer.fileName(), 20190107));

        DevicesModel model;
        // Watches the model's signals during the reload and fails the test if a row change is
        // announced wrongly.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DeviceManager manager(nullptr, &model, nullptr);
        InterfaceManager links;
        // Stopped before the reload, so that an active timer later on can only mean that the
        // reload started it again.
        links.stopScan();
        links.setDeviceManager(&manager);
        manager.setInterfaceManager(&links);
        manager.reloadStorables();
        QTRY_VERIFY(links.scanTimer()->isActive()); // the scan restarts once the reload is done
        // Three files but two serials. New rows go to the front, and the files are read as older,
        // 0x42, newer. The newer record therefore replaces the older one and ends up ahead of
        // 0x42; a change in place would have left 0x42 first.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(manager.getDevice(quint64(newer.serial))->getLabel(), QStringLiteral("newer"));
        // Newest file first.
        QCOMPARE(model.getSerials(), (QStringList{QString::number(newer.serial, 16), QStringLiteral("42")}));
        // Each stored address makes a Bluetooth link, bound to its device.
        QTRY_VERIFY(links.hasInterface(QStringLiteral("bbbb")));
        QCOMPARE(links.interfacesOfDevice(quint64(newer.serial)).contains(QStringLiteral("bbbb")), true);
        // No file was erased.
        QCOMPARE(files().size(), 3);
        links.stopScan();
        // links is declared after manager and so is destroyed before it. Detaching it here keeps
        // the manager from holding a pointer to a destroyed object.
        manager.setInterfaceManager(nullptr);
    }

    // Reloads that overlap (the start-up's and the main window's) list each stored device once,
    // without a row listed by the first and then replaced by the second while the screens show it.
    void overlappingReloadsListEachDeviceOnce()
    {
        RecordFixture first = RecordFixture::sample();
        first.serial = 0x51;
        RecordFixture second = RecordFixture::sample();
        second.serial = 0x52;
        // Distinct Bluetooth addresses: each makes a link of its own device.
        first.btAddress = QStringLiteral("aa51");
        second.btAddress = QStringLiteral("aa52");
        QVERIFY(first.write(devicesFolder() + first.fileName(), 20190107));
        QVERIFY(second.write(devicesFolder() + second.fileName(), 20190107));
        DevicesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        DeviceManager manager(nullptr, &model, nullptr);
        InterfaceManager links;
        links.stopScan();
        links.setDeviceManager(&manager);
        manager.setInterfaceManager(&links);
        manager.reloadStorables();
        // Called with no event loop run in between, so the second reload begins before queued
        // results of the first can be delivered.
        manager.reloadStorables();
        // A row goes either way: removed, or in a reset of the whole list.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Both spies are created after the two calls, so they count only what happens while the
        // results arrive, not what the calls did to the empty model at once.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QTRY_VERIFY(links.scanTimer()->isActive());
        // The timer may already run after the first reload. Waiting for the pool and then
        // processing events, in that order, lets results still under way reach the model, so a
        // late duplicate row would be seen.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QStringList serials = model.getSerials();
        // The two files may carry the same time, so the row order is not fixed here and only the
        // set of serials is compared.
        serials.sort();
        QVERIFY2(serials == (QStringList{"51", "52"}), qPrintable(serials.join(' ')));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 0);
        links.stopScan();
        manager.setInterfaceManager(nullptr);
    }
};

KORVAN_TEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
