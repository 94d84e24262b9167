/*
 * Checks DevicesModel in three uses: as a list with roles, as a lookup by serial that other
 * threads may call, and as the source of FilteredDevicesModel views. Small fakes answer the
 * questions about kits and measurements, so the expected rows follow from a few fixed serials.
 * What a view accepts depends on the record, on the edition and on the global setting
 * "ShowAllDeviceTypes". The case that switches the edition restores it, and the filter table
 * leaves the setting at "false". Records are created with new and deleted by each case.
 */
#include "deviceservices.h"
#include "devicesmodel.h"
#include "edition.h"
#include "filtereddevicesmodel.h"
#include "helper.h"
#include "pebblodevice.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QThread>
#include <QtTest>

namespace {

// Knows one running kit, 0x99, which has a left sensor 0x1 and 0 on the right, meaning no sensor
// there. For other ids it returns false and leaves both outputs untouched.
class FakeKits : public DeviceKitLookup
{
public:
    // Serials as the views pass them: hex text without padding, compared exactly, so "5" stands
    // for serial 0x5.
    QStringList inKits;
    bool isDeviceInAnyKit(const QString &serialText) override { return inKits.contains(serialText); }
    bool runningKitSerials(quint64 kitId, quint64 &left, quint64 &right) override
    {
        if (kitId != 0x99)
            return false;
        left = 0x1;
        right = 0;
        return true;
    }
    // The device views never ask for kit or belt views.
    QSortFilterProxyModel *createKitView(int, DeviceMeasurementLookup *, QAbstractItemModel *,
                                         QObject *) override
    {
        return nullptr;
    }
    QSortFilterProxyModel *createBeltView(QAbstractItemModel *, int, QObject *) override { return nullptr; }
};

class FakeMeasurements : public DeviceMeasurementLookup
{
public:
    // Keeps the serials in the order of the calls, which lets a case prove that the model asked
    // once for each added device.
    QList<quint64> asked;
    // Handed out for each device, so cases can compare its address. It is a member of the fake,
    // and the receiver must not delete it.
    QObject model;
    QObject *measurementsModelOfDevice(quint64 serial) override
    {
        asked.append(serial);
        return &model;
    }
    // Measurement 0xabc belongs to devices 0x2 and 0x3; other ids have no devices.
    QList<quint64> deviceSerialsOfMeasurement(quint64 id) override
    {
        return id == 0xabc ? QList<quint64>{0x2, 0x3} : QList<quint64>{};
    }
    // Each call returns a new object without a parent, so it is up to the caller to own it.
    QObject *createEmptyMeasurementsModel() override { return new QObject(); }
};

// The two texts differ only in "V8" against "F6". That is enough for the edition check: the first
// passes in the edition these cases run in, the second does not.
const QString kVelor = QStringLiteral("190611120000V8RU");
const QString kOther = QStringLiteral("190611120000F6RU");

} // namespace

class TestDevicesModel : public QObject
{
    Q_OBJECT

    static PebbloDevice *device(quint64 serial, const QString &firmware, bool online)
    {
        // The record gets no parent here; the cases free it through model.getItems() or hold the
        // pointer themselves.
        auto *d = new PebbloDevice();
        d->setSerial(serial);
        d->setFirmware(firmware);
        d->setOnline(online);
        return d;
    }

private slots:
    void rolesAndData()
    {
        DevicesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeMeasurements measurements;
        // Set before the first addDevice(), because the model asks for a device's measurements
        // model while adding it.
        model.setMeasurementController(&measurements);
        auto *a = new PebbloDevice(0x1a2b, QStringLiteral("c0ffee112233"));
        auto *b = new PebbloDevice(0x12, QString());
        model.addDevice(a);
        model.addDevice(b);
        QCOMPARE(measurements.asked, (QList<quint64>{0x1a2b, 0x12}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 27);
        QVERIFY(!model.roleNames().contains(DevicesModel::DecaAnchorPosition));
        // Pins the role numbers themselves. Qt::UserRole is 256, so "Name" is UserRole + 7 and
        // "LastCalib" is UserRole + 27; a value inserted earlier in the enum would shift them and
        // fail here.
        QCOMPARE(model.roleNames().value(263), QByteArray("Name"));
        QCOMPARE(model.roleNames().value(283), QByteArray("LastCalib"));

        // addDevice() puts new rows at the front, so the record added first is now in row 1.
        const QModelIndex rowA = model.index(1, 0);
        QCOMPARE(model.data(rowA, DevicesModel::DeviceSerialRole).toString(), QStringLiteral("1a2b"));
        // Made from the address in upper case: six digits, a dash and the next four. The last two,
        // "33", are left out.
        QCOMPARE(model.data(rowA, DevicesModel::BtIdentificationRole).toString(),
                 QStringLiteral("C0FFEE-1122"));
        QCOMPARE(model.data(rowA, DevicesModel::BatteryVoltageRole).toString(), QStringLiteral("4.00"));
        // The stored number is divided by 1000 and rounded to two decimals: 3706 gives 3.706 and
        // is shown as "3.71". A fresh record reads "4.00", as checked above.
        a->setBatteryVoltage(3706);
        QCOMPARE(model.data(rowA, DevicesModel::BatteryVoltageRole).toString(), QStringLiteral("3.71"));
        QCOMPARE(model.data(rowA, DevicesModel::StateRole).toInt(), int(PebbloDevice::STATE_NOT_CONNECTED));
        // Sets bits 19 and 0. The role returns the masked bit and not 1 or true, so the expected
        // value is 2 to the power of 19, which is 524288.
        a->setFeatures(quint64(1) << 19 | 1);
        QCOMPARE(model.data(rowA, DevicesModel::BluetoothEnabled).toULongLong(), quint64(524288));
        QVERIFY(!model.data(rowA, DevicesModel::DecaAnchorPosition).isValid());
        // Only rows 0 and 1 exist, so index(2, 0) is invalid and data() has to answer it with an
        // empty variant.
        QVERIFY(!model.data(model.index(2, 0), DevicesModel::DeviceSerialRole).isValid());
        QVERIFY(!model.data(rowA, 999).isValid());

        QCOMPARE(model.getRowOfSerial(QStringLiteral("1a2b")), 1);
        // Rows are found by comparing text, not numbers: the padded form of the same serial is not
        // found and gives -1.
        QCOMPARE(model.getRowOfSerial(QStringLiteral("00001a2b")), -1);
        QCOMPARE(model.getDataBySerial(QStringLiteral("12"), DevicesModel::DeviceSerialRole),
                 QStringLiteral("12"));
        QCOMPARE(model.getDataBySerial(QStringLiteral("99"), DevicesModel::DeviceSerialRole), QString());
        QCOMPARE(model.getSerials(), (QStringList{"12", "1a2b"}));
        QCOMPARE(model.getDeviceBySerial(0x1a2b), a);
        QVERIFY(!model.getDeviceBySerial(0x77));
        QCOMPARE(model.getMeasurementsOnDeviceModel(QStringLiteral("1a2b")), &measurements.model);
        // A serial text that is zero or not hex gives null, although the fake would hand out its
        // object for whatever serial it is asked about.
        QVERIFY(!model.getMeasurementsOnDeviceModel(QStringLiteral("0")));
        QVERIFY(!model.getMeasurementsOnDeviceModel(QStringLiteral("xyz")));

        // Label: an empty text gives "Pebblo " and the serial's last four digits.
        model.setData(1, QString(), DevicesModel::DeviceLabel);
        QCOMPARE(a->getLabel(), QStringLiteral("Pebblo 1a2b"));
        // A serial with fewer than four digits is used whole and is not padded: 0x12 gives "Pebblo
        // 12".
        model.setDataBySerial(QStringLiteral("12"), QString(), DevicesModel::DeviceLabel);
        QCOMPARE(b->getLabel(), QStringLiteral("Pebblo 12"));
        model.setData(1, QVariant::fromValue(QVector3D(1, 2, 3)), DevicesModel::DeviceLocation);
        QCOMPARE(a->getLocation(), QVector3D(1, 2, 3));
        // A text cannot be converted to a QVector3D, and the failed conversion yields a zero
        // vector. The old location (1, 2, 3) is therefore overwritten, not kept.
        model.setData(1, QStringLiteral("not a vector"), DevicesModel::DeviceLocation);
        QCOMPARE(a->getLocation(), QVector3D(0, 0, 0));
        model.setData(7, QStringLiteral("x"), DevicesModel::DeviceLabel); // out of range: nothing
        qDeleteAll(model.getItems());
    }

    void lookupFollowsTheRows()
    {
        DevicesModel model;
        auto *record = new PebbloDevice(0x3c, QString());
        model.addDevice(record);
        QString text;
        QVERIFY(model.deviceLabel(0x3c, &text));
        QCOMPARE(text, QStringLiteral("Pebblo 3c"));
        // Set on the record and not through the model, so the lookup has to pick up changes that
        // the record makes by itself.
        record->setLabel(QStringLiteral("Chest"));
        record->setFirmware(kVelor);
        // Asked from another thread, as exporters do.
        QString label, firmware;
        bool known = false;
        QThread *reader = QThread::create(
            [&]() { known = model.deviceLabel(0x3c, &label) && model.deviceFirmware(0x3c, &firmware); });
        reader->start();
        // This thread is blocked while the reader runs, so the lookup must answer without a call
        // queued to this thread; such a call would never be served and the wait would end after 5
        // seconds. The results are read only after the reader has finished.
        QVERIFY(reader->wait(5000));
        delete reader;
        QVERIFY(known);
        QCOMPARE(label, QStringLiteral("Chest"));
        QCOMPARE(firmware, kVelor);
        QVERIFY(!model.deviceLabel(0x3d, &text));
        // The lookup has to forget the serial together with the row. clear() does not delete the
        // record, which is why the case deletes it afterwards.
        model.clear();
        QVERIFY(!model.deviceFirmware(0x3c, &text));
        delete record;
    }

    void filters_data()
    {
        // The type is a plain int and not the enum, so that the last row can pass 9, a type that
        // the views do not know.
        QTest::addColumn<int>("filterType");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("inKit");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("online view, online") << 0 << false << kVelor << true << false << true;
        QTest::newRow("online view, offline") << 0 << false << kVelor << false << false << false;
        QTest::newRow("online view, other edition") << 0 << false << kOther << true << false << false;
        // The setting lifts the edition check, both for firmware of another edition and for a
        // record without firmware; the online check is a separate condition.
        QTest::newRow("online view, other edition, all shown")
            << 0 << true << kOther << true << false << true;
        QTest::newRow("online view, no firmware yet")
            << 0 << false << QStringLiteral("0") << true << false << false;
        QTest::newRow("online view, no firmware, all shown")
            << 0 << true << QStringLiteral("0") << true << false << true;
        QTest::newRow("offline view, offline") << 1 << false << kVelor << false << false << true;
        QTest::newRow("unassigned, free") << 2 << false << kVelor << true << false << true;
        QTest::newRow("unassigned, in a kit") << 2 << false << kVelor << true << true << false;
        // The unassigned view asks for both: in no kit, and online. The running edition view
        // further down takes the same offline device.
        QTest::newRow("unassigned, offline") << 2 << false << kVelor << false << false << false;
        QTest::newRow("anchors, a tag") << 3 << false << kVelor << true << false << false;
        QTest::newRow("tags, a tag") << 4 << false << kVelor << true << false << true;
        QTest::newRow("running edition view, offline") << 5 << false << kVelor << false << false << true;
        QTest::newRow("unknown type") << 9 << false << kVelor << false << false << true;
    }

    void filters()
    {
        QFETCH(int, filterType);
        QFETCH(bool, showAll);
        QFETCH(QString, firmware);
        QFETCH(bool, online);
        QFETCH(bool, inKit);
        QFETCH(bool, accepted);
        // Stored as text, and written before the view is built and filtered so that both steps see
        // the value of this data row.
        Helper::instance()->setSetting(QStringLiteral("ShowAllDeviceTypes"), showAll ? "true" : "false");
        DevicesModel model;
        FakeKits kits;
        if (inKit)
            kits.inKits << QStringLiteral("5");
        FilteredDevicesModel view(&model, filterType, nullptr, &kits);
        QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addDevice(device(0x5, firmware, online));
        view.updateFilter();
        QCOMPARE(view.getCount(), accepted ? 1 : 0);
        qDeleteAll(model.getItems());
        // The settings belong to a shared Helper, so the value is put back for the data rows and
        // cases that follow.
        Helper::instance()->setSetting(QStringLiteral("ShowAllDeviceTypes"), "false");
    }

    // The device-testing edition tests the sensors of every edition: none is left out of its lists.
    void deviceTestingListsEveryEdition()
    {
        const Edition before = Edition::current();
        Edition::setCurrent(Edition::fromIndex(Edition::ZProbe));
        DevicesModel model;
        FilteredDevicesModel online(&model, FilteredDevicesModel::OnlineDevices, nullptr, nullptr);
        // Restored before a device is added or the filter is run. The view still lists both
        // firmwares, so it has to go by the edition that was current when it was constructed.
        Edition::setCurrent(before);
        model.addDevice(device(0x5, kVelor, true));
        model.addDevice(device(0x6, kOther, true));
        online.updateFilter();
        QCOMPARE(online.getCount(), 2);
        qDeleteAll(model.getItems());
    }

    // Screens bind to Count: a device coming online or going offline must announce the new count of
    // the views it enters and leaves, though the devices model's own count stays the same.
    void viewCountFollowsDeviceState()
    {
        DevicesModel model;
        PebbloDevice *record = device(0x7, kVelor, false);
        model.addDevice(record);
        // Both views are built on a model that already holds the record, so their first counts
        // come from existing rows and not from an insertion.
        FilteredDevicesModel online(&model, FilteredDevicesModel::OnlineDevices, nullptr, nullptr);
        FilteredDevicesModel offline(&model, FilteredDevicesModel::OfflineDevices, nullptr, nullptr);
        QSignalSpy onlineCount(&online, &FilteredDevicesModel::modelCountChanged);
        QSignalSpy offlineCount(&offline, &FilteredDevicesModel::modelCountChanged);
        QCOMPARE(online.getCount(), 0);
        QCOMPARE(offline.getCount(), 1);
        // Only the record is told. The change has to travel from there through the model to both
        // views, and QTRY_COMPARE runs the event loop until it has arrived.
        record->setOnline(true);
        QTRY_COMPARE(online.getCount(), 1);
        QCOMPARE(offline.getCount(), 0);
        // Checked for at least one signal and not an exact number, since repeated announcements do
        // no harm to a binding.
        QVERIFY(!onlineCount.isEmpty());
        QVERIFY(!offlineCount.isEmpty());
        // Emptied so that the check at the end can only be met by signals from going offline.
        onlineCount.clear();
        record->setOnline(false);
        QTRY_COMPARE(online.getCount(), 0);
        QVERIFY(!onlineCount.isEmpty());
        qDeleteAll(model.getItems());
    }

    void idListsOfViews()
    {
        DevicesModel model;
        FakeKits kits;
        FakeMeasurements measurements;
        for (quint64 serial : {0x1, 0x2, 0x3})
            model.addDevice(device(serial, kVelor, false));

        // This view accepts offline devices, so all three count until an id list is set. The ids
        // in that list are then left out of the view.
        FilteredDevicesModel running(&model, FilteredDevicesModel::UnassignedRunningDevices, &measurements,
                                     &kits);
        QCOMPARE(running.getCount(), 3);
        // The text is read as hex, giving 0xabc, for which the fake names 0x2 and 0x3. Of three
        // devices only 0x1 stays.
        running.setMeasurementID(QStringLiteral("abc"));
        QCOMPARE(running.idList(), (QList<quint64>{0x2, 0x3}));
        QCOMPARE(running.getCount(), 1);
        // Called without an argument, it clears the list and brings all three devices back.
        running.setMeasurementID();
        QVERIFY(running.idList().isEmpty());
        QCOMPARE(running.getCount(), 3);
        // Kit 0x99 has 0x1 on the left and 0 on the right. The zero must not enter the list, so
        // one id is left out and two devices remain.
        running.setRunningKitID(QStringLiteral("99"));
        QCOMPARE(running.idList(), QList<quint64>{0x1});
        QCOMPARE(running.getCount(), 2);
        qDeleteAll(model.getItems());
    }
};

KORVAN_TEST_MAIN(TestDevicesModel)
#include "tst_devicesmodel.moc"
