// The kit model: device aggregates of kits against a small devices model,
// the selected-kit counters, the kits of a measurement, zip export and import
// of the kits folder, and the filtered kit and belt views.
#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "filefixture.h"
#include "filtereddevicesmodel.h"
#include "filteredhrbeltmodel.h"
#include "filteredkitsmodel.h"
#include "heartratebelt.h"
#include "heartratebeltmodel.h"
#include "helper.h"
#include "hrbeltassignment.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "testenvironment.h"
#include "track.h"
#include "velorkit.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Status = KitModel::KitStateStatus;

// The trailing slash matters: the tests append bare file names to this path, as in kitsFolder() +
// "7a.kqk".
QString kitsFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/");
}

// A kit model with roles, as the edition models have, that also tells which belts its kits use.
class RolesKitModel : public KitModel, public HrBeltAssignment
{
public:
    using KitModel::KitModel;
    // Kits in the order the model reported them, one entry per call, so a kit can appear more than
    // once. The pointers are borrowed.
    QList<Kit *> uploaded;
    QList<Kit *> stateUpdates;

    // Only these two roles exist here. The filtered views read their source through roles, so a
    // change to a number must be made in data() as well.
    QHash<int, QByteArray> roleNames() const override { return {{257, "KitName"}, {264, "HrType"}}; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        Kit *kit = getKitAt(index.row());
        if (!kit)
            return QVariant();
        if (role == 257)
            return kit->getKitName();
        if (role == 264)
            return kit->getKitAttribute(VelorKit::ATTR_HR_TYPE).toString() == QLatin1String("t3");
        return QVariant();
    }
    // Compares the address as text, so case and leading zeros must match: belt 0xAA01 is found
    // only if a kit holds "00000000AA01".
    bool isHrBeltAssigned(const QString &address) override
    {
        for (int row = 0; row < rowCount(); ++row) {
            if (getKitAt(row)->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString() == address)
                return true;
        }
        return false;
    }
    void kitUploaded(Kit *kit) override { uploaded << kit; }
    void updateKitState(Kit *kit) override { stateUpdates << kit; }
};

struct DeviceSpec
{
    quint64 serial;
    bool online;
    int state;
    // In millivolts, so 3600 stands for 3.6 V.
    quint16 millivolt;
    quint8 memory;
};

// Builds a kit from its attribute map, where key "1" is the name, "2" the hip serial and "3" the
// backpack serial, both written as hex text. A serial of 0 leaves its key out, which gives a kit
// without that device. The default name uses the decimal id: kit 0xa is called "Kit 10". The
// caller owns the result until it hands it to a model.
VelorKit *makeKit(quint64 id, quint64 hip, quint64 backpack, const QString &name = QString())
{
    auto *kit = new VelorKit(id);
    QVariantMap attributes{{QStringLiteral("1"), name.isEmpty() ? QStringLiteral("Kit %1").arg(id) : name}};
    if (hip)
        attributes.insert(QStringLiteral("2"), QString::number(hip, 16));
    if (backpack)
        attributes.insert(QStringLiteral("3"), QString::number(backpack, 16));
    kit->setAttribute(QStringLiteral("KitsMap"), attributes);
    return kit;
}

} // namespace

// Lets a test data column carry a list of device specs. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and after the struct is complete.
Q_DECLARE_METATYPE(QList<DeviceSpec>)

class TestKitModel : public QObject
{
    Q_OBJECT
private:
    DevicesModel *m_devices = nullptr;

    // Fills the devices model that the test's kit models read. Each device is set up completely
    // before it is added, so the model first sees it in its final state.
    void addDevices(const QList<DeviceSpec> &specs)
    {
        for (const DeviceSpec &spec : specs) {
            auto *device = new PebbloDevice(spec.serial, QString());
            // As the registry does: a device that goes offline is "not connected".
            device->setState(spec.state);
            device->setOnline(true);
            // Going online first makes an offline spec a real change from online to offline, which
            // replaces the state set above. That is why a device listed as idle but offline is not
            // counted as idle in the aggregate rows.
            device->setOnline(spec.online);
            device->setBatteryVoltage(spec.millivolt);
            device->setMemoryLevel(spec.memory);
            m_devices->addDevice(device);
        }
    }

private slots:
    void initTestCase() { registerEditions(); }
    // Gives each test the same start: the edition is set again because one test switches it, and
    // the kits folder is emptied because several tests save kits and then count the files or rows.
    void init()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        QDir(kitsFolder()).removeRecursively();
        m_devices = new DevicesModel();
    }
    // Runs after the test function has returned, so the kit models on its stack are gone before
    // the devices model they point to.
    void cleanup()
    {
        delete m_devices;
        m_devices = nullptr;
    }

    // Each row gives the devices that exist, the serials the kit holds, and the expected result
    // for online, idle and charged. A kit is ready only in the rows where all three are KIT_FULLY.
    void aggregates_data()
    {
        QTest::addColumn<QList<DeviceSpec>>("devices");
        QTest::addColumn<QList<quint64>>("kitDevices");
        QTest::addColumn<int>("online");
        QTest::addColumn<int>("idle");
        QTest::addColumn<int>("charged");
        QTest::addColumn<bool>("ready");
        const int idle = PebbloDevice::STATE_IDLE;
        const int running = PebbloDevice::STATE_RUNNING;
        using L = QList<quint64>;
        QTest::newRow("two online, idle, charged")
            << QList<DeviceSpec>{{0x11, true, idle, 4000, 0}, {0x12, true, idle, 3900, 0}} << L{0x11, 0x12}
            << int(KitModel::KIT_FULLY) << int(KitModel::KIT_FULLY) << int(KitModel::KIT_FULLY) << true;
        // The battery aggregate ignores whether a device is online: 0x12 is offline, yet its 4000
        // mV still count and the kit is fully charged.
        QTest::newRow("one of two online")
            << QList<DeviceSpec>{{0x11, true, idle, 4000, 0}, {0x12, false, idle, 4000, 0}} << L{0x11, 0x12}
            << int(KitModel::KIT_PARTLY) << int(KitModel::KIT_PARTLY) << int(KitModel::KIT_FULLY) << false;
        QTest::newRow("none online") << QList<DeviceSpec>{{0x11, false, idle, 4000, 0}} << L{0x11}
                                     << int(KitModel::KIT_NONE) << int(KitModel::KIT_NONE)
                                     << int(KitModel::KIT_FULLY) << false;
        // The limit itself is excluded: 3600 mV is not enough, while 3610 mV in the next row is.
        // Together the two rows pin the comparison as strictly greater.
        QTest::newRow("exactly 3.6 V is not charged")
            << QList<DeviceSpec>{{0x11, true, idle, 3600, 0}} << L{0x11} << int(KitModel::KIT_FULLY)
            << int(KitModel::KIT_FULLY) << int(KitModel::KIT_NONE) << false;
        QTest::newRow("3.61 V is charged")
            << QList<DeviceSpec>{{0x11, true, idle, 3610, 0}} << L{0x11} << int(KitModel::KIT_FULLY)
            << int(KitModel::KIT_FULLY) << int(KitModel::KIT_FULLY) << true;
        // Serial 0x19 is held by the kit but unknown to the devices model. It still counts towards
        // the total, so one good device out of two gives KIT_PARTLY everywhere.
        QTest::newRow("one device missing from the devices model")
            << QList<DeviceSpec>{{0x11, true, idle, 4000, 0}} << L{0x11, 0x19} << int(KitModel::KIT_PARTLY)
            << int(KitModel::KIT_PARTLY) << int(KitModel::KIT_PARTLY) << false;
        QTest::newRow("one running, one idle")
            << QList<DeviceSpec>{{0x11, true, idle, 4000, 0}, {0x12, true, running, 4000, 0}} << L{0x11, 0x12}
            << int(KitModel::KIT_FULLY) << int(KitModel::KIT_PARTLY) << int(KitModel::KIT_FULLY) << false;
        // With no devices, zero out of zero must read as KIT_NONE. Taken as "all of them", it
        // would make an empty kit ready.
        QTest::newRow("kit without devices")
            << QList<DeviceSpec>{{0x11, true, idle, 4000, 0}} << L{} << int(KitModel::KIT_NONE)
            << int(KitModel::KIT_NONE) << int(KitModel::KIT_NONE) << false;
    }
    void aggregates()
    {
        QFETCH(QList<DeviceSpec>, devices);
        QFETCH(QList<quint64>, kitDevices);
        QFETCH(int, online);
        QFETCH(int, idle);
        QFETCH(int, charged);
        QFETCH(bool, ready);
        addDevices(devices);
        KitModel model(m_devices, nullptr, 0);
        // value() returns 0 past the end of the list, and makeKit leaves out a serial of 0.
        // L{0x11} therefore gives a kit with a hip device only, and an empty list gives a kit
        // without devices.
        std::unique_ptr<VelorKit> kit(makeKit(0x1, kitDevices.value(0), kitDevices.value(1)));
        QCOMPARE(int(model.isKitOnline(kit.get())), online);
        QCOMPARE(int(model.isKitInDeviceState(kit.get(), PebbloDevice::STATE_IDLE)), idle);
        QCOMPARE(int(model.isKitCharged(kit.get())), charged);
        QCOMPARE(model.isKitReady(kit.get()), ready);
        // A null kit is accepted and reads like a kit without devices.
        QCOMPARE(int(model.isKitOnline(nullptr)), int(KitModel::KIT_NONE));
        QVERIFY(!model.isKitReady(nullptr));
        // A device that is not listed reads as state 0.
        std::unique_ptr<VelorKit> ghost(makeKit(0x2, 0x99, 0));
        QCOMPARE(int(model.isKitInDeviceState(ghost.get(), PebbloDevice::STATE_INIT)),
                 int(KitModel::KIT_FULLY));
    }

    void selectedKitCounters()
    {
        const int idle = PebbloDevice::STATE_IDLE;
        // Memory levels differ for each device, so the level the model reports tells which device
        // it came from.
        addDevices({{0x21, true, idle, 4000, 30},
                    {0x22, true, idle, 4000, 55},
                    {0x23, true, PebbloDevice::STATE_RUNNING, 4000, 90},
                    {0x24, false, idle, 4000, 10},
                    {0x25, true, idle, 3500, 70}});
        KitModel model(m_devices, nullptr, 0);
        // The tester listens to the model's signals for the rest of the test and turns an
        // inconsistent row or index into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        VelorKit *ready = makeKit(0xa, 0x21, 0x22);
        VelorKit *running = makeKit(0xb, 0x23, 0x21);
        VelorKit *offline = makeKit(0xc, 0x24, 0);
        VelorKit *weak = makeKit(0xd, 0x25, 0);
        VelorKit *empty = makeKit(0xe, 0, 0);
        for (VelorKit *kit : {ready, running, offline, weak, empty})
            model.addKit(kit);
        // New kits go in at the front, so the list runs from the last one added to the first. The
        // row numbers checked further down depend on this.
        QCOMPARE(model.getKitIDs(), (QStringList{"e", "d", "c", "b", "a"}));

        // Nothing selected: nothing counted.
        model.forceUpdate();
        QCOMPARE(model.getSelectedKitsNumber(), 0);

        QSignalSpy number(&model, &KitModel::selectedKitsNumberChanged);
        model.setAllKitsSelected(true);
        // All five kits are selected. Online are "ready", "running" and "weak"; "offline" and
        // "empty" are not. Only "running" holds a running device, and one of its two is enough.
        // Only "ready" is online, idle and charged throughout.
        QCOMPARE(model.getSelectedKitsNumber(), 5);
        QCOMPARE(model.getSelectedKitsOnline(), 3);
        QCOMPARE(model.getSelectedKitsRunning(), 1);
        QCOMPARE(model.getSelectedKitsRunningOtherMeasurement(), 1);
        // Fewer than the batteries alone would give: "ready", "running" and "offline" all hold
        // nothing but 4000 mV devices, yet two kits are counted.
        QCOMPARE(model.getSelectedKitsCharged(), 2);
        QCOMPARE(model.getSelectedKitsReady(), 1);
        // The level comes from the ready kit, whose devices report 30 and 55. The 90 of device
        // 0x23 and the 70 of device 0x25 belong to selected kits that are not ready and are left
        // out.
        QCOMPARE(int(model.getMemoryLevel()), 55);
        QVERIFY(number.count() >= 1);
        QCOMPARE(model.property("SelectedKitsReady").toInt(), 1);

        // Only selected kits count in the model of all kits.
        model.setKitSelected(ready, false);
        QCOMPARE(model.getSelectedKitsNumber(), 4);
        QCOMPARE(model.getSelectedKitsReady(), 0);
        // Without a selected ready kit the level falls back to 0, although 0x23 and 0x25 are still
        // selected with 90 and 70.
        QCOMPARE(int(model.getMemoryLevel()), 0);

        // A kit without devices changes its selection but triggers no recount.
        model.setKitSelected(empty, false);
        QVERIFY(!empty->isSelected());
        // Still the old number: the counters are stored, not worked out on reading. After
        // forceUpdate() the three kits left are "running", "offline" and "weak".
        QCOMPARE(model.getSelectedKitsNumber(), 4);
        model.forceUpdate();
        QCOMPARE(model.getSelectedKitsNumber(), 3);

        // A device going offline recounts through the devices model's change.
        m_devices->getDeviceBySerial(0x23)->setOnline(false);
        // Device 0x23 has lost its running state by going offline. Its kit still has 0x21 online,
        // but a partly online kit does not count as online, so only "weak" remains.
        QCOMPARE(model.getSelectedKitsRunning(), 0);
        QCOMPARE(model.getSelectedKitsOnline(), 1);

        // In the kits-of-measurement model every kit counts.
        KitModel inMeasurement(m_devices, nullptr, 1);
        // The kit is never selected, yet it is counted: a model built with 1 as its last argument
        // ignores the selection. Device 0x21 is online, idle and charged, so the kit is also
        // ready.
        inMeasurement.addKit(makeKit(0xf, 0x21, 0));
        inMeasurement.forceUpdate();
        QCOMPARE(inMeasurement.getSelectedKitsNumber(), 1);
        QCOMPARE(inMeasurement.getSelectedKitsReady(), 1);

        // Availability: ready kits not in the measurement.
        Measurement m(nullptr, 0x99);
        // Both kits checked below were still selected before this call, so it must clear kits that
        // do not qualify as well as select those that do. At this moment 0x23 and 0x24 are
        // offline, so neither kit is ready.
        model.setAvailableKitsSelected(&m);
        m_devices->getDeviceBySerial(0x23)->setOnline(true);
        QVERIFY(!running->isSelected());
        QVERIFY(!offline->isSelected());
        // Without a measurement no kit is excluded, and unlike the call above this one does not
        // ask for readiness: the offline kit is selected too.
        model.setAllKitsNotInMeasurementSelected(nullptr);
        QVERIFY(offline->isSelected());

        // Counts all kits of the model whatever their selection.
        QCOMPARE(model.getKitNumberInState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_CONFIGURED), 5);
        QVERIFY(model.isDeviceInAnyKit(QStringLiteral("25")));
        QVERIFY(!model.isDeviceInAnyKit(QStringLiteral("26")));
        // Ids are hex text. The order is e, d, c, b, a, so "c" is in row 2. Text that is not a hex
        // number is simply not found.
        QCOMPARE(model.getKitIndexByIdQML(QStringLiteral("c")), 2);
        QCOMPARE(model.getKitIndexByIdQML(QStringLiteral("zz")), -1);
        QCOMPARE(int(model.isKitOnlineQML(QStringLiteral("nope"))), int(KitModel::KIT_NONE));
        QCOMPARE(model.getDataByID(QString(), 257), QVariant(QString()));
        QCOMPARE(model.getKitAttributeQML(QStringLiteral("b"), VelorKit::ATTR_HIP_SERIAL),
                 QStringLiteral("23"));
        model.setKitAttributeQML(QStringLiteral("b"), VelorKit::ATTR_KIT_NAME, QStringLiteral("Bravo"));
        QCOMPARE(running->getKitName(), QStringLiteral("Bravo"));
        QCOMPARE(model.getKitByIdString(QStringLiteral("b")), static_cast<Kit *>(running));
        quint64 left = 0, right = 0;
        // The first output is the hip serial and the second the backpack serial. An unknown kit id
        // returns false.
        QVERIFY(model.runningKitSerials(0xb, left, right));
        QCOMPARE(left, quint64(0x23));
        QCOMPARE(right, quint64(0x21));
        QVERIFY(!model.runningKitSerials(0x77, left, right));
    }

    // 300 is more than eight bits can hold: a counter of type quint8 would wrap and report 300 -
    // 256 = 44.
    void manyKitsCountedInFull()
    {
        KitModel model(m_devices, nullptr, 0);
        for (int i = 1; i <= 300; ++i) {
            auto *kit = makeKit(quint64(i), 0, 0);
            // Key "0" of the map is the kit state, and the value 4 reads as STATE_UPLOADED.
            kit->setAttribute(QStringLiteral("KitsMap"), QVariantMap{{QStringLiteral("0"), 4}});
            model.addKit(kit);
        }
        QCOMPARE(model.getKitNumberInState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADED), 300);
    }

    void kitsOfMeasurement()
    {
        addDevices({{0x31, true, PebbloDevice::STATE_IDLE, 4000, 0},
                    {0x32, true, PebbloDevice::STATE_IDLE, 4000, 0}});
        auto *m = new Measurement(nullptr, 0x3e);
        std::unique_ptr<VelorKit> one(makeKit(0x3a, 0x31, 0x32, QStringLiteral("One")));
        std::unique_ptr<VelorKit> two(makeKit(0x3b, 0x32, 0, QStringLiteral("Two")));
        // The measurement keeps its own copies. From here on the tests look kits up in the model
        // by id, because "one" and "two" are not the objects it lists.
        QVERIFY(m->addKitCopy(one.get()));
        QVERIFY(m->addKitCopy(two.get()));
        // Only kit 0x3a holds device 0x31, so the sample must show up for that kit and for this
        // track type alone: not for 0x3b, and not for the Y axis.
        m->addTrackForDevice(0x31, Track::MPU9250_ACC_X_RAW, 0)->addScalarSample(1, 2.0);

        RolesKitModel model(m_devices, nullptr, 1);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy stateChanged(&model, &KitModel::kitStateChanged);
        QVERIFY(model.loadKitsForMeasurement(m));
        QCOMPARE(model.rowCount(), 2);
        // Loading reports one state change for the whole list, not one per kit. The count of 2
        // below builds on it.
        QCOMPARE(stateChanged.count(), 1);
        // The model lists the measurement's own kit objects, in the same order, and not another
        // set of copies.
        QCOMPARE(model.getItems(), *m->getKits());
        QVERIFY(model.hasDataForTrack(QStringLiteral("3a"), Track::MPU9250_ACC_X_RAW));
        QVERIFY(!model.hasDataForTrack(QStringLiteral("3b"), Track::MPU9250_ACC_X_RAW));
        QVERIFY(!model.hasDataForTrack(QStringLiteral("3a"), Track::MPU9250_ACC_Y_RAW));

        // State changes of the measurement's kits reach the model.
        model.getKitById(0x3b)->setKitState(0, VelorKit::STATE_RUNNING);
        QCOMPARE(stateChanged.count(), 2);

        // A device change runs the edition's state machine for the kits that hold it.
        model.stateUpdates.clear();
        m_devices->getDeviceBySerial(0x32)->setState(PebbloDevice::STATE_RUNNING);
        QVERIFY(model.stateUpdates.contains(model.getKitById(0x3a)));
        QVERIFY(model.stateUpdates.contains(model.getKitById(0x3b)));
        m_devices->getDeviceBySerial(0x31)->setState(PebbloDevice::STATE_RUNNING);
        QVERIFY(!model.stateUpdates.isEmpty());
        QVERIFY(std::all_of(model.stateUpdates.cbegin(), model.stateUpdates.cend(),
                            [&](Kit *k) { return k->getId() == 0x3a || k->getId() == 0x3b; }));

        // A kit counts as uploaded once every one of its devices is.
        m->setDeviceUploaded(0x32);
        QCOMPARE(model.uploaded.size(), 1);
        QCOMPARE(model.uploaded.first()->getId(), quint64(0x3b));
        m->setDeviceUploaded(0x31);
        QCOMPARE(model.uploaded.size(), 2);
        QCOMPARE(model.uploaded.last()->getId(), quint64(0x3a));

        // A kit copy added later shows up.
        std::unique_ptr<VelorKit> three(makeKit(0x3c, 0, 0));
        // The model follows the measurement by itself; no new load is needed.
        m->addKitCopy(three.get());
        QCOMPARE(model.rowCount(), 3);

        // Empties the loaded list, not the measurement's record of its kits: getKits() is empty
        // afterwards, but the number of kits stays 3, and loading again brings all three back.
        model.clearKitsInMeasurementList();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(m->getKits()->isEmpty());
        QCOMPARE(m->getNumberOfKits(), 3);

        // Reading the copies again and then losing the measurement leaves an empty, usable model.
        QVERIFY(model.loadKitsForMeasurement(m));
        QCOMPARE(model.rowCount(), 3);
        // The model is still alive and lists objects of this measurement, so it has to drop both
        // its rows and its pointer to the measurement while this runs.
        delete m;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.currentMeasurement());
        // Objects passed to deleteLater() wait for an event loop, which a test function does not
        // have. Sending the events here destroys them while the model and the devices still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The model shows the measurement loaded last: an earlier one neither takes it
    // back when its kits change nor leaves it on a deleted list.
    void earlierMeasurementLetsTheModelGo()
    {
        auto *first = new Measurement(nullptr, 0x6a);
        auto *second = new Measurement(nullptr, 0x6b);
        std::unique_ptr<VelorKit> one(makeKit(0x61, 0, 0, QStringLiteral("One")));
        std::unique_ptr<VelorKit> two(makeKit(0x62, 0, 0, QStringLiteral("Two")));
        std::unique_ptr<VelorKit> three(makeKit(0x63, 0, 0, QStringLiteral("Three")));
        QVERIFY(first->addKitCopy(one.get()));
        QVERIFY(second->addKitCopy(two.get()));

        RolesKitModel model(m_devices, nullptr, 1);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.loadKitsForMeasurement(first));
        QVERIFY(model.loadKitsForMeasurement(second));
        QCOMPARE(model.getKitIDs(), QStringList{"62"});

        // The first measurement gains a kit and then loses one while the model shows the other.
        // The changes must still take effect there: 0x61 and 0x63, less 0x61, leave one kit.
        QVERIFY(first->addKitCopy(three.get()));
        QCOMPARE(model.getKitIDs(), QStringList{"62"});
        first->removeKit(QStringLiteral("61"));
        QCOMPARE(model.getKitIDs(), QStringList{"62"});
        QCOMPARE(first->getKits()->size(), 1);

        delete first;
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.getKitIDs(), QStringList{"62"});
        QCOMPARE(model.currentMeasurement(), second);
        delete second;
        QCOMPARE(model.rowCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void zipRoundTrip()
    {
        // The second id uses all 64 bits with the top bit set, so it gets through only if file
        // names and ids are handled as unsigned 64-bit hex. The first covers a short id without
        // padding.
        for (quint64 id : {quint64(0x5a), quint64(0xfedcba9876543210ULL)}) {
            std::unique_ptr<VelorKit> kit(makeKit(id, 0x11, 0));
            // Stored so that the last checks can tell that kit contents, and not only file names,
            // survive the trip.
            kit->setProcessorVersion(1536);
            QVERIFY(kit->saveToDisk());
        }
        const QStringList original = filesBelow(kitsFolder());
        QCOMPARE(original, (QStringList{"5a.kqk", "fedcba9876543210.kqk"}));
        // Remembers the files before the export, so the imported ones can be compared byte for
        // byte.
        QMap<QString, QByteArray> bytes;
        for (const QString &name : original)
            bytes.insert(name, fileBytes(kitsFolder() + name));

        KitModel model(m_devices, nullptr, 0);
        QTemporaryDir target;
        // Export and import take URLs as text, but the archive name that comes back is a plain
        // path. It has to be turned into a URL again before it is imported.
        const QString archive = model.exportKitsTo(QUrl::fromLocalFile(target.path()).toString());
        QVERIFY(!archive.isEmpty());
        QVERIFY(QFileInfo(archive).fileName().startsWith(QStringLiteral("KitsExport_")));
        QVERIFY(QFile::exists(archive));

        // With the folder gone, files found after the import can only come from the archive.
        QDir(kitsFolder()).removeRecursively();
        QVERIFY(model.importKitsFrom(QUrl::fromLocalFile(archive).toString()));
        QCOMPARE(filesBelow(kitsFolder()), original);
        for (const QString &name : original)
            QCOMPARE(fileBytes(kitsFolder() + name), bytes.value(name));
        // The import returns before its kits are listed, so the row count has to be waited for.
        QTRY_COMPARE(model.rowCount(), 2);
        Kit *big = model.getKitById(0xfedcba9876543210ULL);
        QVERIFY(big);
        QCOMPARE(big->getProcessorVersion(1536), 1.013);
        QVERIFY(qobject_cast<VelorKit *>(big));
    }

    // In all rows but the last the content is a good kit and only the entry name is wrong. The
    // last row has a good name with junk behind it.
    void refusedImports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("validKit");
        QTest::newRow("parent folder") << "../5b.kqk" << true;
        QTest::newRow("absolute path") << "/tmp/5b.kqk" << true;
        QTest::newRow("foreign file name") << "readme.txt" << true;
        QTest::newRow("other kit extension") << "5b.tmk" << true;
        // Saved kits are named with lower-case hex digits, so this is not a name that saving a kit
        // would give.
        QTest::newRow("upper-case id") << "5B.kqk" << true;
        QTest::newRow("not a kit inside") << "5b.kqk" << false;
    }
    void refusedImports()
    {
        QFETCH(QString, name);
        QFETCH(bool, validKit);
        std::unique_ptr<VelorKit> existing(makeKit(0x5a, 0, 0));
        QVERIFY(existing->saveToDisk());
        // A good kit beside the bad entry: one bad entry refuses the whole archive.
        QTemporaryDir work;
        for (quint64 id : {quint64(0x5b), quint64(0x5c)}) {
            std::unique_ptr<VelorKit> incoming(makeKit(id, 0, 0));
            // Saves the incoming kits to the work folder and keeps them out of the kits folder,
            // where 5b and 5c must not exist before the import.
            incoming->setFolderOverride(true);
            incoming->setFolderPath(work.path());
            QVERIFY(incoming->saveToDisk());
        }
        const QByteArray content =
            validKit ? fileBytes(work.path() + QStringLiteral("/5b.kqk")) : QByteArray("junk");
        const QString archive = work.path() + QStringLiteral("/in.zip");
        // The good kit comes first on purpose: an import that wrote each entry as it read it would
        // leave 5c.kqk behind before reaching the bad one.
        QVERIFY(writeZip(archive,
                         {{QStringLiteral("5c.kqk"), fileBytes(work.path() + "/5c.kqk")}, {name, content}}));
        // Taken after the existing kit and the archive have been written, so a difference later
        // can only come from the import.
        const QStringList before = filesBelow(TestEnvironment::current()->sessionPath());

        KitModel model(m_devices, nullptr, 0);
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        QVERIFY(!model.importKitsFrom(QUrl::fromLocalFile(archive).toString()));
        // The whole refused archive gives one message.
        QCOMPARE(errors.count(), 1);
        // Nothing written anywhere in the session; the kits that were there are listed again.
        QCOMPARE(filesBelow(TestEnvironment::current()->sessionPath()), before);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/5b.kqk")));
        // The model started empty, so the single row is the existing kit 5a, read from disk after
        // the refusal.
        QTRY_COMPARE(model.rowCount(), 1);
    }

    void editionsWithoutKits()
    {
        std::unique_ptr<VelorKit> existing(makeKit(0x6a, 0, 0));
        QVERIFY(existing->saveToDisk());
        KitModel model(m_devices, nullptr, 0);
        model.reloadStorables();
        QTRY_COMPARE(model.rowCount(), 1);
        for (int app : {int(KorvanApp::FELDO), int(KorvanApp::PULSIK)}) {
            Edition::setCurrent(Edition::fromIndex(app));
            model.reloadStorables();
            // A wait for 0 rows could succeed before a scan delivers its kits. Letting the pool
            // finish and then delivering the queued events makes sure that nothing can still
            // arrive.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(model.rowCount(), 0);
        }
    }

    // Reloads that overlap (started together, or one while the other is still announcing what it
    // read) list every stored kit once.
    void overlappingReloadsListEachOnce_data()
    {
        QTest::addColumn<int>("reloads");
        // How many rows must be listed before the next reload starts. 0 starts the reloads back to
        // back, 1 starts the second with at least one kit listed, and 2 waits for both stored
        // kits.
        QTest::addColumn<int>("listedBeforeNext");
        QTest::newRow("two at once") << 2 << 0;
        QTest::newRow("three at once") << 3 << 0;
        QTest::newRow("second after the first row") << 2 << 1;
        QTest::newRow("second after the first scan") << 2 << 2;
    }

    void overlappingReloadsListEachOnce()
    {
        QFETCH(int, reloads);
        QFETCH(int, listedBeforeNext);
        for (quint64 id : {0x8aULL, 0x8bULL}) {
            std::unique_ptr<VelorKit> kit(makeKit(id, 0, 0));
            QVERIFY(kit->saveToDisk());
        }
        KitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < reloads; ++i) {
            model.reloadStorables();
            if (i == 0 && listedBeforeNext > 0)
                QTRY_VERIFY(model.rowCount() >= listedBeforeNext);
        }
        // Every scan has ended and handed over what it read.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList ids = model.getKitIDs();
        // Only the set of ids matters here, since the order depends on how the scans happen to
        // finish. A kit listed twice would still show as an extra entry.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QStringList{"8a", "8b"}));
    }

    void deleteById()
    {
        VelorKit *gone = makeKit(0x7a, 0, 0);
        QVERIFY(gone->saveToDisk());
        KitModel model(m_devices, nullptr, 0);
        // Turns null when the kit is destroyed, which lets the test see the deletion without
        // touching the freed object.
        QPointer<VelorKit> watched(gone);
        model.addKit(gone);
        // An id that is not listed changes nothing.
        model.deleteKitByIdQML(QStringLiteral("7b"));
        QCOMPARE(model.rowCount(), 1);
        model.deleteKitByIdQML(QStringLiteral("7a"));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!QFile::exists(kitsFolder() + QStringLiteral("7a.kqk")));
        // The model owned the kit it listed: it goes with its row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watched.isNull());
    }

    void filteredKits()
    {
        addDevices({{0x41, true, PebbloDevice::STATE_IDLE, 4000, 0},
                    {0x42, false, PebbloDevice::STATE_IDLE, 4000, 0}});
        RolesKitModel kits(m_devices, nullptr, 0);
        VelorKit *online = makeKit(0x4a, 0x41, 0);
        VelorKit *partly = makeKit(0x4b, 0x41, 0x42);
        VelorKit *t3 = makeKit(0x4c, 0, 0);
        t3->setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t3"));
        for (VelorKit *kit : {online, partly, t3})
            kits.addKit(kit);

        MeasurementController controller;
        auto *m = new Measurement(nullptr, 0x4e);
        m->setMeasurementType(KorvanApp::VELOR);
        controller.addMeasurementOnHostToList(m);
        // The measurement holds a copy of kit 0x4a, so the views have to match kits by id and not
        // by pointer.
        m->addKitCopy(online);

        auto ids = [](const QSortFilterProxyModel &proxy, const KitModel &source) {
            QStringList list;
            for (int row = 0; row < proxy.rowCount(); ++row)
                list << source.getKitAt(proxy.mapToSource(proxy.index(row, 0)).row())->getKitIdString();
            return list;
        };
        // The second argument picks the filter: 0 shows kits that are fully online, 1 those not in
        // the measurement, 2 those without a t3 belt, and 3 only chosen kits. Before a measurement
        // is set, filter 1 has nothing to exclude and filter 3 has nothing to show.
        FilteredKitsModel onlineView(&kits, 0, &controller, m_devices);
        FilteredKitsModel availableView(&kits, 1, &controller, m_devices);
        FilteredKitsModel beltView(&kits, 2, &controller, m_devices);
        FilteredKitsModel chosenView(&kits, 3, &controller, m_devices);
        QAbstractItemModelTester tester(&onlineView, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(ids(onlineView, kits), QStringList{"4a"});
        QCOMPARE(ids(availableView, kits), (QStringList{"4c", "4b", "4a"}));
        QCOMPARE(ids(beltView, kits), (QStringList{"4b", "4a"}));
        QCOMPARE(ids(chosenView, kits), QStringList());
        QCOMPARE(chosenView.property("Count").toInt(), 0);

        for (FilteredKitsModel *view : {&onlineView, &availableView, &chosenView})
            view->setMeasurementID(QStringLiteral("4e"));
        // Kit 0x4a is online but already in the measurement, so the online view drops it too. The
        // chosen view does the opposite and shows exactly that kit.
        QCOMPARE(ids(onlineView, kits), QStringList());
        QCOMPARE(ids(availableView, kits), (QStringList{"4c", "4b"}));
        QCOMPARE(ids(chosenView, kits), QStringList{"4a"});

        // The given ids replace the kits taken from the measurement: 4a disappears and 4c is
        // shown. Text that is not a hex number is skipped.
        chosenView.showWithIDs({QStringLiteral("4c"), QStringLiteral("nothex")});
        QCOMPARE(ids(chosenView, kits), QStringList{"4c"});
        // An unknown measurement empties the list.
        availableView.setMeasurementID(QStringLiteral("123"));
        chosenView.setMeasurementID(QStringLiteral("123"));
        // Only the chosen view becomes empty. The available view finds no kits to exclude and
        // shows all three.
        QCOMPARE(availableView.rowCount(), 3);
        QCOMPARE(chosenView.rowCount(), 0);

        // A device going offline hides the kit once the model reports its row changed.
        onlineView.setMeasurementID();
        QCOMPARE(ids(onlineView, kits), QStringList{"4a"});
        QSignalSpy count(&onlineView, &FilteredKitsModel::modelCountChanged);
        m_devices->getDeviceBySerial(0x41)->setOnline(false);
        QCOMPARE(ids(onlineView, kits), QStringList());
        QVERIFY(count.count() >= 1);
    }

    void filteredBelts()
    {
        HrBeltModel belts;
        const QDateTime now = QDateTime::currentDateTime();
        belts.addHrBelt(new HrBeltDevice(now, 0xAA01, -50, QStringLiteral("t2"), QStringLiteral("one")));
        belts.addHrBelt(
            new HrBeltDevice(now.addSecs(2), 0xAA02, -50, QStringLiteral("t3"), QStringLiteral("two")));
        RolesKitModel kits(m_devices, nullptr, 0);
        VelorKit *kit = makeKit(0x8a, 0, 0);
        // Has to be written exactly as the belt model gives its address, 12 upper-case digits for
        // 0xAA01, because the lookup compares text.
        kit->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QStringLiteral("00000000AA01"));
        kits.addKit(kit);

        // 1 shows only belts that no kit uses, and 0 shows all of them.
        FilteredHrBeltModel unassigned(&belts, 1, &kits);
        FilteredHrBeltModel all(&belts, 0, &kits);
        KitModel plain(m_devices, nullptr, 0);
        // A plain KitModel does not implement HrBeltAssignment, so the view cannot ask which belts
        // are in use. It then shows none rather than all.
        FilteredHrBeltModel withoutKits(&belts, 1, &plain);
        QAbstractItemModelTester tester(&unassigned, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(unassigned.rowCount(), 1);
        QCOMPARE(unassigned.data(unassigned.index(0, 0), HrBeltModel::BtAddressRole).toString(),
                 QStringLiteral("00000000AA02"));
        QCOMPARE(all.rowCount(), 2);
        QCOMPARE(withoutKits.rowCount(), 0);

        kit->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QStringLiteral("00000000AA02"));
        QSignalSpy count(&unassigned, &FilteredHrBeltModel::modelCountChanged);
        // The belts themselves have not changed, so the view is told to look again. The signal is
        // expected although the count stays at 1: belt 0xAA02 leaves and 0xAA01 takes its place.
        unassigned.updateFilter();
        QCOMPARE(count.count(), 1);
        QCOMPARE(unassigned.data(unassigned.index(0, 0), HrBeltModel::BtAddressRole).toString(),
                 QStringLiteral("00000000AA01"));
        // Belts ordered by recency come through in that order.
        QCOMPARE(all.data(all.index(0, 0), HrBeltModel::NameRole).toString(), QStringLiteral("two"));
    }

    // The device registry builds its nine views in order; the belt and kit
    // views read the kit model, the measurement controller and the devices.
    void registryBuildsItsViews()
    {
        addDevices({{0x41, true, PebbloDevice::STATE_IDLE, 4000, 0}});
        RolesKitModel kits(m_devices, nullptr, 0);
        VelorKit *online = makeKit(0x4a, 0x41, 0);
        // Device 0x42 is not in the devices model, which is enough to keep this kit out of the
        // online view.
        VelorKit *offline = makeKit(0x4b, 0x42, 0);
        online->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QStringLiteral("00000000AA01"));
        kits.addKit(online);
        kits.addKit(offline);
        HrBeltModel belts;
        const QDateTime now = QDateTime::currentDateTime();
        belts.addHrBelt(new HrBeltDevice(now, 0xAA01, -50, QStringLiteral("t2"), QStringLiteral("used")));
        belts.addHrBelt(new HrBeltDevice(now, 0xAA02, -50, QStringLiteral("t2"), QStringLiteral("free")));
        MeasurementController controller;
        auto *m = new Measurement(nullptr, 0x4e);
        m->setMeasurementType(KorvanApp::VELOR);
        controller.addMeasurementOnHostToList(m);
        QVERIFY(m->addKitCopy(online));

        DeviceManager manager(&controller, m_devices, &kits, &belts);
        QCOMPARE(manager.getHrBeltModel(), &belts);
        // Listed in the order in which the manager must create them.
        const QList<QAbstractItemModel *> views{
            manager.getOnlineDevicesModel(),  manager.getUnassignedDevicesModel(),
            manager.getOfflineDevicesModel(), manager.getDecaUnassignedAnchorsModel(),
            manager.getDecaTagsModel(),       manager.getHrUnassignedModel(),
            manager.getKitsOnlineModel(),     manager.getKitsAvailableModel(),
            manager.getKitsFilteredModel()};
        QList<QAbstractItemModel *> children;
        // A QObject lists its children in the order they were added, so comparing the two lists
        // checks both the order of creation and that the manager is the parent of each view.
        for (QObject *child : manager.children()) {
            if (auto *model = qobject_cast<QAbstractItemModel *>(child))
                children << model;
        }
        QCOMPARE(children, views);
        QVERIFY(!views.contains(nullptr));

        auto ids = [&kits](QSortFilterProxyModel *proxy) {
            QStringList list;
            for (int row = 0; row < proxy->rowCount(); ++row)
                list << kits.getKitAt(proxy->mapToSource(proxy->index(row, 0)).row())->getKitIdString();
            return list;
        };
        QCOMPARE(ids(manager.getKitsOnlineModel()), QStringList{"4a"});
        QCOMPARE(ids(manager.getKitsAvailableModel()), (QStringList{"4b", "4a"}));
        QCOMPARE(ids(manager.getKitsFilteredModel()), QStringList());
        // The chosen-kits view finds the measurement through the controller.
        QVERIFY(QMetaObject::invokeMethod(manager.getKitsFilteredModel(), "setMeasurementID",
                                          Q_ARG(QString, QStringLiteral("4e"))));
        QCOMPARE(ids(manager.getKitsFilteredModel()), QStringList{"4a"});

        QSortFilterProxyModel *freeBelts = manager.getHrUnassignedModel();
        QCOMPARE(freeBelts->sourceModel(), &belts);
        // The online kit uses belt 0xAA01, which leaves the other one.
        QCOMPARE(freeBelts->rowCount(), 1);
        QCOMPARE(freeBelts->data(freeBelts->index(0, 0), HrBeltModel::BtAddressRole).toString(),
                 QStringLiteral("00000000AA02"));
        delete m;
    }

    void baseModelPassesTester()
    {
        addDevices({{0x51, true, PebbloDevice::STATE_IDLE, 4000, 0}});
        KitModel model(m_devices, nullptr, 0);
        // Uses the plain KitModel without the overrides of RolesKitModel. The tester checks the
        // model at each signal while a kit is added, selected and renamed, while its device
        // changes state, and while the list is cleared.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        VelorKit *kit = makeKit(0x5e, 0x51, 0);
        model.addKit(kit);
        model.setKitSelected(kit, true);
        kit->setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("changed"));
        m_devices->getDeviceBySerial(0x51)->setState(PebbloDevice::STATE_RUNNING);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.kitStateToString(3), QStringLiteral("Unknown Kit State"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

KORVAN_TEST_MAIN(TestKitModel)
#include "tst_kitmodel.moc"
