// The rows of the four edition kit models as the screens bind them: for every role its number, its
// name and the exact value and type a row shows (devices listed, listed offline and not listed), no
// role beyond them, and what writing a role does: the attribute or selection it stores, the re-sort
// of a name change, the recount of the selected kits, and nothing at all for the roles only shown.

#include "decakit.h"
#include "decakitmodel.h"
#include "devicesmodel.h"
#include "edition.h"
#include "korvanhelper.h"
#include "nembakit.h"
#include "nembakitmodel.h"
#include "pebblodevice.h"
#include "tempakit.h"
#include "tempakitmodel.h"
#include "testenvironment.h"
#include "utils.h"
#include "velorkit.h"
#include "velorkitmodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The unscoped enumerators convert to int wherever a helper takes a model number. The test rows
// stream them with a unary plus, which promotes them to int: the "model" column is declared as
// int, and QTest insists that the streamed type matches the column.
enum Model
{
    Velor,
    Tempa,
    Deca,
    Nemba
};

// The kit every row reads, and a second one listed before it that sorts after it by name.
constexpr quint64 kKit = 0x7a;
// Used for the second kit except in the Nemba fixture, which replaces it with a kit of id 0x80.
constexpr quint64 kOther = 0x7b;
// Marks a row without a kit attribute. In roles_data it leaves the kit as makeKit built it, in
// writes_data it says the written value is the selection, which is asked with isSelected() instead
// of getKitAttribute().
constexpr int kNoAttribute = -1;

// One model with its two kits, built anew for each data row. The testers and signal spies are
// declared after it in the test functions, so they are destroyed before the model they watch.
struct Fixture
{
    std::unique_ptr<KitModel> model;
    // Points at the kit with id kKit after it went to the model with addKit(); nothing here
    // deletes it. The tests read it directly to see what was stored, apart from what the model
    // shows.
    Kit *kit = nullptr;
};

// Gives the edition that must be current for a model. The names do not match for one of them: the
// Deca model belongs to Edition::Feldo.
Edition::Id editionOf(int model)
{
    switch (model) {
    case Velor:
        return Edition::Velor;
    case Tempa:
        return Edition::Tempa;
    case Deca:
        return Edition::Feldo;
    default:
        return Edition::Nemba;
    }
}

// Builds a kit whose attributes fill every role the rows check. The serials are chosen against the
// devices added in init(): some name a listed device and some do not, so one kit gives both cases.
// A new serial here needs a look at that list too.
Kit *makeKit(int model, quint64 id, const QString &name)
{
    switch (model) {
    case Velor: {
        auto *kit = new VelorKit(id);
        kit->setKitAttribute(VelorKit::ATTR_KIT_NAME, name);
        kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_RUNNING));
        // Hip 51 is listed online and backpack 52 is not listed at all, so the same kit covers a
        // found and a missing device.
        kit->setKitAttribute(VelorKit::ATTR_HIP_SERIAL, QStringLiteral("51"));
        kit->setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, QStringLiteral("52"));
        kit->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QStringLiteral("0A1B2C3D4E5F"));
        kit->setKitAttribute(VelorKit::ATTR_HR_NAME, QStringLiteral("belt"));
        kit->setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t3"));
        // Stored as text although the REE role is expected to give the double 1834.5, so the row
        // also covers the conversion.
        kit->setKitAttribute(VelorKit::ATTR_REE, QStringLiteral("1834.5"));
        return kit;
    }
    case Tempa: {
        auto *kit = new TempaKit(id);
        kit->setKitAttribute(TempaKit::ATTR_KIT_NAME, name);
        // The state goes in as an int, but the Tempa row expects the text "2" where the Velor row
        // expects the number 2.
        kit->setKitAttribute(TempaKit::ATTR_KIT_STATE, int(TempaKit::STATE_STOPPED));
        kit->setKitAttribute(TempaKit::ATTR_LEFT_SERIAL, QStringLiteral("1a"));
        // No device 1b is added in init(), so the right foot is the one that is not listed.
        kit->setKitAttribute(TempaKit::ATTR_RIGHT_SERIAL, QStringLiteral("1b"));
        return kit;
    }
    case Deca: {
        auto *kit = new DecaKit(id);
        kit->setKitAttribute(DecaKit::ATTR_NAME, name);
        kit->setKitAttribute(DecaKit::ATTR_NUMBER, QStringLiteral("9"));
        // Team "2" is the one stored value the rows expect back unchanged; a row that stores "3"
        // expects "1".
        kit->setKitAttribute(DecaKit::ATTR_TEAM, QStringLiteral("2"));
        kit->setKitAttribute(DecaKit::ATTR_AGE, QStringLiteral("31"));
        kit->setKitAttribute(DecaKit::ATTR_HEIGHT, QStringLiteral("183"));
        kit->setKitAttribute(DecaKit::ATTR_WEIGHT, QStringLiteral("77"));
        // Written in hexadecimal: "a0b1" has to find the device added as 0xa0b1, which carries an
        // EUI, and "a0b2" the offline one without.
        kit->setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QStringLiteral("a0b1"));
        kit->setKitAttribute(DecaKit::ATTR_SHIN_RIGHT, QStringLiteral("a0b2"));
        kit->setKitAttribute(DecaKit::ATTR_KIT_STATE, int(DecaKit::STATE_STOPPED));
        return kit;
    }
    default: {
        // The name is not used for this edition: its model has no name role, and its kits are told
        // apart by id.
        auto *kit = new NembaKit(id);
        kit->setKitAttribute(NembaKit::ATTR_KIT_STATE, int(NembaKit::STATE_CONFIGURED));
        kit->setKitAttribute(NembaKit::ATTR_KIT_SENSOR_CONFIG, QStringLiteral("true"));
        return kit;
    }
    }
}

// Makes the model on the shared device list, which it reads for the online, battery, charging and
// memory roles. The list must exist before this call and outlive the model; init() and cleanup()
// see to that.
std::unique_ptr<KitModel> makeModel(int model, DevicesModel *devices)
{
    switch (model) {
    case Velor:
        return std::make_unique<VelorKitModel>(devices, nullptr, 0);
    case Tempa:
        return std::make_unique<TempaKitModel>(devices, nullptr, 0);
    case Deca:
        return std::make_unique<DecaKitModel>(devices, nullptr, 0);
    default:
        return std::make_unique<NembaKitModel>(devices, nullptr, 0);
    }
}

// Takes a snapshot of a whole row, keyed by role name, with entries such as KitID: ["QString",
// "7a"]. The map is ordered by key, so two snapshots compare equal whatever the order of the role
// hash.
QVariantMap allValues(KitModel *model, int row)
{
    QVariantMap values;
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QVariant value = model->data(model->index(row, 0), it.key());
        // With the type: a value that changes only its type changes what QML sees.
        values.insert(QString::fromLatin1(it.value()),
                      QVariantList{QString::fromLatin1(QMetaType::typeName(value.userType())), value});
    }
    return values;
}

// Reads the kit's attributes without going through the model, so that a write which stores
// something no role shows is noticed as well.
QVariantList kitAttributes(Kit *kit)
{
    QVariantList attributes;
    // Covers the attribute numbers 0 to 19. An attribute numbered 20 or higher would escape the
    // comparison until this bound is raised.
    for (int attribute = 0; attribute < 20; ++attribute)
        attributes << kit->getKitAttribute(attribute);
    return attributes;
}

} // namespace

// Each test function runs once for every row of its _data function, with init() before and
// cleanup() after each run. No row therefore sees the devices, kits or selection of another.
class TestKitModelRoles : public QObject
{
    Q_OBJECT

    DevicesModel *m_devices = nullptr;

    // Adds one device to the current list. The voltage is in millivolts while the battery roles
    // show volts as text with two decimals: 3950 becomes "3.95". An EUI of 0 stands for a device
    // without one.
    void addDevice(quint64 serial, bool online, quint16 millivolt, quint8 memory = 0, bool charging = false,
                   quint64 eui = 0)
    {
        auto *device = new PebbloDevice(serial, QString());
        device->setOnline(online);
        device->setState(PebbloDevice::STATE_IDLE);
        device->setBatteryVoltage(millivolt);
        device->setMemoryLevel(memory);
        device->setCharging(charging);
        device->setDecaEUI(eui);
        m_devices->addDevice(device);
    }

    // The model of the edition listing the other kit first, then the kit the rows read: not in the
    // order of either model's sort, so any re-sort shows.
    Fixture fixture(int model, int attribute = kNoAttribute, const QVariant &stored = QVariant())
    {
        // Set for every fixture because rows of different editions run in the same process;
        // otherwise the edition of the previous row would still be current.
        Edition::setCurrent(Edition::fromIndex(editionOf(model)));
        Fixture f;
        f.model = makeModel(model, m_devices);
        f.kit = makeKit(model, kKit, QStringLiteral("Kilo"));
        // A row's own attribute value replaces the one from makeKit before the kit is added, so
        // the model has it from the start and no write through the model is involved.
        if (attribute != kNoAttribute)
            f.kit->setKitAttribute(attribute, stored);
        // "Lima" sorts after "Kilo" but is listed before it, so a sort by name would swap the two
        // rows.
        Kit *other = makeKit(model, kOther, QStringLiteral("Lima"));
        if (model == Nemba) {
            // Nemba sorts by the id as text; this id sorts before the kit's.
            delete other;
            // The first kit was never given to a model, so it can be deleted directly. The name is
            // empty because makeKit stores none for this edition.
            other = makeKit(model, 0x80, QString());
        }
        // A new kit is listed first.
        f.model->addKit(f.kit);
        // Added last, so it takes row 0 and moves the kit under test to row 1. The tests that
        // write use row 1 as a fixed number and check this order first.
        f.model->addKit(other);
        return f;
    }

private slots:
    // Runs before every data row, not just once per test function, so each row begins with an
    // empty kits directory and a fresh device list.
    void init()
    {
        QDir(KorvanHelper::instance()->getKitsPath()).removeRecursively();
        // The directory itself went with its contents in the line above, so it has to be made
        // again.
        QDir().mkpath(KorvanHelper::instance()->getKitsPath());
        // Must be there before fixture() is called, since the models are given this pointer.
        // Serials 52, 1b and ffff are deliberately left out of the list: the rows for devices not
        // listed use them.
        m_devices = new DevicesModel();
        // Listed and online: hip, left foot, left shin (with its positioning EUI).
        addDevice(0x51, true, 3950, 0, true);
        // The left foot with 3900 mV and a memory level of 40, shown as "3.90" and 40.
        addDevice(0x1a, true, 3900, 40);
        addDevice(0xa0b1, true, 4000, 0, false, 0x1122334455667788ULL);
        // Listed but offline, without an EUI.
        addDevice(0x53, false, 3700, 15);
        // With no EUI this shin adds nothing to KitTags, which is how the rows tell one tag from
        // two.
        addDevice(0xa0b2, false, 3800);
    }
    // Runs when the test function has returned and its fixture is gone, so no model is left
    // holding the device list when it is deleted.
    void cleanup()
    {
        delete m_devices;
        m_devices = nullptr;
        // Carries out the pending deleteLater() calls now, so that no object of this row lives on
        // into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each row names a role and the exact value expected. "attribute" and "stored" change one kit
    // attribute beforehand, for cases the standard kit does not cover. The type of "value" counts
    // as much as its content: QVariant(0), QVariant(false) and QVariant("0") are three different
    // expectations.
    void roles_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("role");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("value");
        const QVariant none;
        const int no = kNoAttribute;
        const QStringList noStats{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};

        // Soldier kits: hip 51 listed, backpack 52 not; a device not listed shows the number 0.
        QTest::newRow("velor id") << +Velor << 257 << QByteArray("KitID") << no << none << QVariant("7a");
        QTest::newRow("velor name") << +Velor << 258 << QByteArray("KitName") << no << none
                                    << QVariant("Kilo");
        // An int here, whereas the Tempa and Deca models give the same role name as text.
        QTest::newRow("velor state is a number")
            << +Velor << 259 << QByteArray("KitCurrentState") << no << none << QVariant(2);
        QTest::newRow("velor hip") << +Velor << 260 << QByteArray("KitHipDevice") << no << none
                                   << QVariant("51");
        QTest::newRow("velor backpack")
            << +Velor << 261 << QByteArray("KitBackpackDevice") << no << none << QVariant("52");
        QTest::newRow("velor belt address")
            << +Velor << 262 << QByteArray("KitHrAddress") << no << none << QVariant("0A1B2C3D4E5F");
        QTest::newRow("velor belt name")
            << +Velor << 263 << QByteArray("KitHrName") << no << none << QVariant("belt");
        QTest::newRow("velor belt type")
            << +Velor << 264 << QByteArray("KitHrType") << no << none << QVariant("t3");
        // The int 0 and not false: this model separates a device it cannot find from one that is
        // listed but offline, as the next row shows with serial 53. A change of type here would
        // merge the two cases.
        QTest::newRow("velor backpack not listed")
            << +Velor << 265 << QByteArray("KitBackpackOnline") << no << none << QVariant(0);
        QTest::newRow("velor backpack listed offline")
            << +Velor << 265 << QByteArray("KitBackpackOnline") << int(VelorKit::ATTR_BACKPACK_SERIAL)
            << QVariant("53") << QVariant(false);
        QTest::newRow("velor hip online")
            << +Velor << 266 << QByteArray("KitHipOnline") << no << none << QVariant(true);
        // "0051" has to find the device 0x51, so the lookup goes by the number and not by
        // comparing the text.
        QTest::newRow("velor hip serial written with zeros")
            << +Velor << 266 << QByteArray("KitHipOnline") << int(VelorKit::ATTR_HIP_SERIAL)
            << QVariant("0051") << QVariant(true);
        QTest::newRow("velor hip battery")
            << +Velor << 267 << QByteArray("KitHipBattery") << no << none << QVariant("3.95");
        // Without a device the value is the int 0, not a text such as "0.00"; with device 53 at
        // 3700 mV it is the text "3.70".
        QTest::newRow("velor backpack battery not listed")
            << +Velor << 268 << QByteArray("KitBackpackBattery") << no << none << QVariant(0);
        QTest::newRow("velor backpack battery listed")
            << +Velor << 268 << QByteArray("KitBackpackBattery") << int(VelorKit::ATTR_BACKPACK_SERIAL)
            << QVariant("53") << QVariant("3.70");
        QTest::newRow("velor hip charging")
            << +Velor << 269 << QByteArray("KitHipCharging") << no << none << QVariant(true);
        QTest::newRow("velor hip without serial")
            << +Velor << 269 << QByteArray("KitHipCharging") << int(VelorKit::ATTR_HIP_SERIAL) << QVariant("")
            << QVariant(0);
        QTest::newRow("velor backpack charging not listed")
            << +Velor << 270 << QByteArray("KitBackpackCharging") << no << none << QVariant(0);
        QTest::newRow("velor selected")
            << +Velor << 271 << QByteArray("KitSelected") << no << none << QVariant(false);
        QTest::newRow("velor resting energy")
            << +Velor << 272 << QByteArray("REE") << no << none << QVariant(1834.5);
        // Text that is no number gives the double 0.0, so the role keeps its type and does not
        // turn invalid.
        QTest::newRow("velor resting energy not a number")
            << +Velor << 272 << QByteArray("REE") << int(VelorKit::ATTR_REE) << QVariant("n/a")
            << QVariant(0.0);
        // The fixture adds no measurement, so the role gives a list of three dashes and not an
        // empty list.
        QTest::newRow("velor stats without a measurement")
            << +Velor << 273 << QByteArray("KitStats") << no << none << QVariant(noStats);

        // Athletes: left foot 1a listed, right foot 1b not; a device not listed shows false.
        QTest::newRow("tempa id") << +Tempa << 257 << QByteArray("KitID") << no << none << QVariant("7a");
        QTest::newRow("tempa name") << +Tempa << 258 << QByteArray("KitName") << no << none
                                    << QVariant("Kilo");
        QTest::newRow("tempa state is text")
            << +Tempa << 259 << QByteArray("KitCurrentState") << no << none << QVariant("2");
        QTest::newRow("tempa left") << +Tempa << 260 << QByteArray("KitLeftSerial") << no << none
                                    << QVariant("1a");
        QTest::newRow("tempa right") << +Tempa << 261 << QByteArray("KitRightSerial") << no << none
                                     << QVariant("1b");
        QTest::newRow("tempa left online")
            << +Tempa << 262 << QByteArray("KitLeftOnline") << no << none << QVariant(true);
        QTest::newRow("tempa right not listed")
            << +Tempa << 263 << QByteArray("KitRightOnline") << no << none << QVariant(false);
        // Offline and not listed look the same in this model: both give the bool false, unlike the
        // Velor backpack.
        QTest::newRow("tempa right listed offline")
            << +Tempa << 263 << QByteArray("KitRightOnline") << int(TempaKit::ATTR_RIGHT_SERIAL)
            << QVariant("53") << QVariant(false);
        QTest::newRow("tempa left battery")
            << +Tempa << 264 << QByteArray("KitLeftBattery") << no << none << QVariant("3.90");
        // The type depends on the device: the bool false when it is not listed, a text such as
        // "3.90" when it is, even if offline.
        QTest::newRow("tempa right battery not listed")
            << +Tempa << 265 << QByteArray("KitRightBattery") << no << none << QVariant(false);
        QTest::newRow("tempa right battery listed offline")
            << +Tempa << 265 << QByteArray("KitRightBattery") << int(TempaKit::ATTR_RIGHT_SERIAL)
            << QVariant("53") << QVariant("3.70");
        QTest::newRow("tempa left memory")
            << +Tempa << 266 << QByteArray("KitLeftMemory") << no << none << QVariant(40);
        QTest::newRow("tempa right memory not listed")
            << +Tempa << 267 << QByteArray("KitRightMemory") << no << none << QVariant(false);
        // Device 53 is offline with memory level 15, and the level is still shown, as an int.
        QTest::newRow("tempa right memory listed")
            << +Tempa << 267 << QByteArray("KitRightMemory") << int(TempaKit::ATTR_RIGHT_SERIAL)
            << QVariant("53") << QVariant(15);
        QTest::newRow("tempa selected")
            << +Tempa << 268 << QByteArray("KitSelected") << no << none << QVariant(false);

        // Players: left shin listed online with an EUI, right shin listed offline without one.
        QTest::newRow("deca id") << +Deca << 257 << QByteArray("KitID") << no << none << QVariant("7a");
        QTest::newRow("deca name") << +Deca << 258 << QByteArray("KitName") << no << none << QVariant("Kilo");
        QTest::newRow("deca number") << +Deca << 259 << QByteArray("KitNumber") << no << none
                                     << QVariant("9");
        QTest::newRow("deca team 2") << +Deca << 260 << QByteArray("KitTeam") << no << none << QVariant("2");
        // A stored team other than "2" is shown as "1", so the row shows something else than the
        // kit holds.
        QTest::newRow("deca team other than 2 is 1")
            << +Deca << 260 << QByteArray("KitTeam") << int(DecaKit::ATTR_TEAM) << QVariant("3")
            << QVariant("1");
        QTest::newRow("deca team empty is 1") << +Deca << 260 << QByteArray("KitTeam")
                                              << int(DecaKit::ATTR_TEAM) << QVariant("") << QVariant("1");
        QTest::newRow("deca age") << +Deca << 261 << QByteArray("KitAge") << no << none << QVariant("31");
        QTest::newRow("deca height") << +Deca << 262 << QByteArray("KitHeight") << no << none
                                     << QVariant("183");
        QTest::newRow("deca weight") << +Deca << 263 << QByteArray("KitWeight") << no << none
                                     << QVariant("77");
        // The EUI 0x1122334455667788 as hexadecimal text without a prefix. The right shin is
        // listed too, but has no EUI and leaves no empty entry or separator behind.
        QTest::newRow("deca tags of the shins with an EUI")
            << +Deca << 264 << QByteArray("KitTags") << no << none << QVariant("1122334455667788");
        // Both shins are set to device a0b1 to get two tags. They are joined with a comma and a
        // space, and the same tag appears twice: duplicates are not dropped.
        QTest::newRow("deca tags, both shins")
            << +Deca << 264 << QByteArray("KitTags") << int(DecaKit::ATTR_SHIN_RIGHT) << QVariant("a0b1")
            << QVariant("1122334455667788, 1122334455667788");
        QTest::newRow("deca tags, no shin known")
            << +Deca << 264 << QByteArray("KitTags") << int(DecaKit::ATTR_SHIN_LEFT) << QVariant("ffff")
            << QVariant("");
        QTest::newRow("deca left shin")
            << +Deca << 265 << QByteArray("KitShinLeftSerial") << no << none << QVariant("a0b1");
        QTest::newRow("deca right shin")
            << +Deca << 266 << QByteArray("KitShinRightSerial") << no << none << QVariant("a0b2");
        QTest::newRow("deca left online")
            << +Deca << 267 << QByteArray("KitShinLeftOnline") << no << none << QVariant(true);
        QTest::newRow("deca right listed offline")
            << +Deca << 268 << QByteArray("KitShinRightOnline") << no << none << QVariant(false);
        // Serial ffff belongs to no device, and the result is the same false as for the offline
        // shin in the row before.
        QTest::newRow("deca right not listed")
            << +Deca << 268 << QByteArray("KitShinRightOnline") << int(DecaKit::ATTR_SHIN_RIGHT)
            << QVariant("ffff") << QVariant(false);
        QTest::newRow("deca state is text")
            << +Deca << 269 << QByteArray("KitCurrentState") << no << none << QVariant("2");
        QTest::newRow("deca selected")
            << +Deca << 270 << QByteArray("KitSelected") << no << none << QVariant(false);

        // Data-logger kits: the sensor range is a boolean read from text or a number.
        QTest::newRow("nemba id") << +Nemba << 257 << QByteArray("KitID") << no << none << QVariant("7a");
        QTest::newRow("nemba selected")
            << +Nemba << 258 << QByteArray("KitSelected") << no << none << QVariant(false);
        QTest::newRow("nemba range high")
            << +Nemba << 259 << QByteArray("SensorRange") << no << none << QVariant(true);
        // Together with the rows around it this fixes the readings of the stored value: the texts
        // "true" and "0" give true and false, and the number 1 gives true.
        QTest::newRow("nemba range 0")
            << +Nemba << 259 << QByteArray("SensorRange") << int(NembaKit::ATTR_KIT_SENSOR_CONFIG)
            << QVariant("0") << QVariant(false);
        QTest::newRow("nemba range stored as a number")
            << +Nemba << 259 << QByteArray("SensorRange") << int(NembaKit::ATTR_KIT_SENSOR_CONFIG)
            << QVariant(1) << QVariant(true);
    }
    // Checks one role of the kit in three ways: its name, its value through a model index and its
    // value through the id. The row is looked up by id, so the test does not depend on the listing
    // order.
    void roles()
    {
        QFETCH(int, model);
        QFETCH(int, role);
        QFETCH(QByteArray, name);
        QFETCH(int, attribute);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, value);
        Fixture f = fixture(model, attribute, stored);
        // Watches the model for breaches of the item model contract during the test and reports
        // them as ordinary test failures.
        QAbstractItemModelTester tester(f.model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int row = f.model->getKitIndexById(kKit);
        QVERIFY(row >= 0);

        QCOMPARE(f.model->roleNames().value(role), name);
        const QVariant shown = f.model->data(f.model->index(row, 0), role);
        // The types are compared on their own because comparing two QVariants may convert between
        // types, which would let a text pass for a number. Comparing the type names makes a
        // failure readable.
        QCOMPARE(QMetaType::typeName(shown.userType()), QMetaType::typeName(value.userType()));
        QCOMPARE(shown, value);
        // The lookup by hexadecimal id must agree with the lookup by row for every role.
        QCOMPARE(f.model->getDataByID(QStringLiteral("7a"), role), value);
        // A row that is not listed shows nothing.
        QVERIFY(!f.model->data(f.model->index(5, 0), role).isValid());
    }

    // The roles are numbered from 257 without gaps; every other number shows nothing.
    void noOtherRoles_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("count");
        // The count fixes the last role as well: 17 roles from 257 end at 273, the number of
        // KitStats in roles_data. A new role needs a higher count here and a row there.
        QTest::newRow("velor") << +Velor << 17;
        QTest::newRow("tempa") << +Tempa << 12;
        QTest::newRow("deca") << +Deca << 14;
        QTest::newRow("nemba") << +Nemba << 3;
    }
    void noOtherRoles()
    {
        QFETCH(int, model);
        QFETCH(int, count);
        Fixture f = fixture(model);
        const QHash<int, QByteArray> names = f.model->roleNames();
        QList<int> roles = names.keys();
        // The keys of a hash come in no particular order, so they are sorted before the comparison
        // with the unbroken run.
        std::sort(roles.begin(), roles.end());
        QList<int> expected;
        for (int role = 257; role < 257 + count; ++role)
            expected << role;
        QCOMPARE(roles, expected);
        // A valid index of a listed kit, so an empty answer below is due to the role and not to
        // the row.
        const QModelIndex row = f.model->index(f.model->getKitIndexById(kKit), 0);
        // The range begins at 0 to include Qt's own roles, such as Qt::DisplayRole, and runs well
        // past the last role of each model.
        for (int role = 0; role < 400; ++role) {
            if (!names.contains(role))
                QVERIFY2(!f.model->data(row, role).isValid(), QByteArray::number(role).constData());
        }
    }

    // A row holds up to three forms of one value: "value" as written, "stored" as the kit keeps it
    // and "shown" as the role returns it. For the sensor range these are false, the text "false"
    // and false again. "sorts" and "recounts" say which further effects are expected.
    void writes_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        // The kit attribute the value lands in; kNoAttribute for the selection.
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("shown");
        QTest::addColumn<bool>("sorts");
        // Whether the model counts the selected kits again.
        QTest::addColumn<bool>("recounts");
        const int no = kNoAttribute;

        QTest::newRow("velor name") << +Velor << 258 << QVariant("Alpha") << int(VelorKit::ATTR_KIT_NAME)
                                    << QVariant("Alpha") << QVariant("Alpha") << true << false;
        QTest::newRow("velor hip") << +Velor << 260 << QVariant("53") << int(VelorKit::ATTR_HIP_SERIAL)
                                   << QVariant("53") << QVariant("53") << false << false;
        // No device 54 is listed, and the serial is stored all the same: a write does not depend
        // on the device being known.
        QTest::newRow("velor backpack")
            << +Velor << 261 << QVariant("54") << int(VelorKit::ATTR_BACKPACK_SERIAL) << QVariant("54")
            << QVariant("54") << false << false;
        QTest::newRow("velor belt address")
            << +Velor << 262 << QVariant("AABBCCDDEEFF") << int(VelorKit::ATTR_HR_ADDRESS)
            << QVariant("AABBCCDDEEFF") << QVariant("AABBCCDDEEFF") << false << false;
        QTest::newRow("velor belt name") << +Velor << 263 << QVariant("strap") << int(VelorKit::ATTR_HR_NAME)
                                         << QVariant("strap") << QVariant("strap") << false << false;
        QTest::newRow("velor belt type") << +Velor << 264 << QVariant("t9") << int(VelorKit::ATTR_HR_TYPE)
                                         << QVariant("t9") << QVariant("t9") << false << false;
        // There is no attribute for the selection, so "stored" holds the expected answer of
        // isSelected().
        QTest::newRow("velor selected")
            << +Velor << 271 << QVariant(true) << no << QVariant(true) << QVariant(true) << false << true;

        QTest::newRow("tempa name") << +Tempa << 258 << QVariant("Alpha") << int(TempaKit::ATTR_KIT_NAME)
                                    << QVariant("Alpha") << QVariant("Alpha") << true << false;
        QTest::newRow("tempa left") << +Tempa << 260 << QVariant("53") << int(TempaKit::ATTR_LEFT_SERIAL)
                                    << QVariant("53") << QVariant("53") << false << false;
        QTest::newRow("tempa right") << +Tempa << 261 << QVariant("") << int(TempaKit::ATTR_RIGHT_SERIAL)
                                     << QVariant("") << QVariant("") << false << false;
        // The text "true" must select the kit just as the boolean does, and the role then shows a
        // real bool.
        QTest::newRow("tempa selected from text")
            << +Tempa << 268 << QVariant("true") << no << QVariant(true) << QVariant(true) << false << true;

        QTest::newRow("deca selected")
            << +Deca << 270 << QVariant(true) << no << QVariant(true) << QVariant(true) << false << true;

        // The selection of this edition's kits is the kit's own: no recount.
        QTest::newRow("nemba selected")
            << +Nemba << 258 << QVariant(1) << no << QVariant(true) << QVariant(true) << false << false;
        QTest::newRow("nemba range off")
            << +Nemba << 259 << QVariant(false) << int(NembaKit::ATTR_KIT_SENSOR_CONFIG) << QVariant("false")
            << QVariant(false) << false << false;
        // The number 0 is stored as the text "false" and not as "0", so written values are brought
        // to one form.
        QTest::newRow("nemba range from a number")
            << +Nemba << 259 << QVariant(0) << int(NembaKit::ATTR_KIT_SENSOR_CONFIG) << QVariant("false")
            << QVariant(false) << false << false;
    }
    // Writes one role of the kit at row 1, then checks the kit, the row shown, the signals, the
    // order and the selected count, in that sequence.
    void writes()
    {
        QFETCH(int, model);
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(int, attribute);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, shown);
        QFETCH(bool, sorts);
        QFETCH(bool, recounts);
        Fixture f = fixture(model);
        QAbstractItemModelTester tester(f.model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies start after the fixture is complete, so the signals from adding the kits are
        // not counted.
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy counted(f.model.get(), &KitModel::selectedKitsNumberChanged);
        const QStringList before = f.model->getKitIDs();
        // Confirms the starting order: the other kit at row 0, the written one at row 1. The first
        // id is read from the model because it is 7b or 80 depending on the edition.
        QCOMPARE(before, (QStringList{idToHexString(f.model->getKitAt(0)->getId()), QStringLiteral("7a")}));

        f.model->setData(1, value, role);

        if (attribute == kNoAttribute) {
            QCOMPARE(f.kit->isSelected(), stored.toBool());
        } else {
            // Type and value are compared separately, so the text "false" and the boolean false
            // are not taken for each other.
            const QVariant inKit = f.kit->getKitAttribute(attribute);
            QCOMPARE(inKit.userType(), stored.userType());
            QCOMPARE(inKit, stored);
        }
        // Looked up again after the write: a new name moves the kit from row 1 to row 0, and row 1
        // would then be the other kit.
        const int row = f.model->getKitIndexById(kKit);
        const QVariant now = f.model->data(f.model->index(row, 0), role);
        QCOMPARE(now.userType(), shown.userType());
        QCOMPARE(now, shown);
        // Asks for at least one announcement and leaves the number open.
        QVERIFY(!changed.isEmpty());
        // Only a new name puts the rows in order again: "Alpha" before "Lima".
        QCOMPARE(reset.count(), sorts ? 1 : 0);
        // With two kits the sorted order is simply the starting order reversed.
        const QStringList sorted{before.at(1), before.at(0)};
        QCOMPARE(f.model->getKitIDs(), sorts ? sorted : before);
        QCOMPARE(row, sorts ? 0 : 1);
        QCOMPARE(counted.count(), recounts ? 1 : 0);
        // For the Nemba selection this stays 0 although the kit reports itself selected, because
        // that model does not recount.
        QCOMPARE(f.model->getSelectedKitsNumber(), recounts ? 1 : 0);
        // The other kit is left alone.
        QVERIFY(!f.model->getKitById(idFromHexString(before.at(0)))->isSelected());
    }

    // Writing a role that is only shown changes no value, stores nothing and announces nothing.
    void shownRolesAreNotWritten_data()
    {
        // Lists the roles that accept a write; every other role in roleNames() is tried. A role
        // that becomes writable must be added here and given a row in writes_data.
        QTest::addColumn<int>("model");
        QTest::addColumn<QList<int>>("writable");
        QTest::newRow("velor") << +Velor << QList<int>{258, 260, 261, 262, 263, 264, 271};
        QTest::newRow("tempa") << +Tempa << QList<int>{258, 260, 261, 268};
        QTest::newRow("deca") << +Deca << QList<int>{270};
        QTest::newRow("nemba") << +Nemba << QList<int>{258, 259};
    }
    void shownRolesAreNotWritten()
    {
        QFETCH(int, model);
        QFETCH(QList<int>, writable);
        Fixture f = fixture(model);
        QAbstractItemModelTester tester(f.model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        // The snapshots and writes below use row 1 directly, so the kit has to be there.
        QCOMPARE(f.model->getKitIndexById(kKit), 1);
        const QVariantMap values = allValues(f.model.get(), 1);
        const QVariantList attributes = kitAttributes(f.kit);
        const QStringList order = f.model->getKitIDs();
        int tried = 0;
        for (int role : f.model->roleNames().keys()) {
            if (writable.contains(role))
                continue;
            // A text that reads as a number, a boolean and a text that is neither, so that a role
            // accepting just one kind of value would still be caught.
            for (const QVariant &value : {QVariant("1"), QVariant(true), QVariant("Zulu")}) {
                f.model->setData(1, value, role);
                ++tried;
            }
        }
        // Guards against a loop that tried nothing and so proved nothing. For Velor, 17 roles less
        // 7 writable ones leave 10, tried with 3 values each: 30 writes.
        QVERIFY(tried > 0);
        QCOMPARE(allValues(f.model.get(), 1), values);
        QCOMPARE(kitAttributes(f.kit), attributes);
        // The selection is not among the attributes compared above, so it is asked for separately.
        QVERIFY(!f.kit->isSelected());
        QCOMPARE(f.model->getKitIDs(), order);
        // Unchanged values are not enough: a needless dataChanged or reset would make the views
        // refresh for a write that did nothing.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
    }
};

KORVAN_TEST_MAIN(TestKitModelRoles)
#include "tst_kitmodelroles.moc"
