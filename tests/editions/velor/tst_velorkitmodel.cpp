// The soldier kit model: its roles (checked by the item-model tester), kit creation, copies into a
// measurement, the readiness rule, the lifecycle step on device changes with and without automatic
// mode, one stop request per kit, the state reverts when a measurement is loaded, and a processing
// run through the processor controller.

#include "devicesmodel.h"
#include "edition.h"
#include "filesystemfaults.h"
#include "heartratebelt.h"
#include "kitstateprocessor.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorprocessor.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using S = VelorKit::KitState;
// Tests pass this id in two forms: as a hex string to addSelectedKitsToMeasurement() and as a
// plain number to addOnlineKitsToMeasurement(). Both must lead to the measurement that init()
// registers.
constexpr quint64 kMeasurementId = 0x7e1;
// Serials used here must not be 0, because makeKit() reads 0 as "this kit has no such device".
constexpr quint64 kHip = 0x51;
constexpr quint64 kBackpack = 0x52;
constexpr quint64 kKitId = 0xa1;

// The state a lifecycleStep() row wants a device to reach. The test first registers the device
// idle and online, then applies these values as changes, so the row describes a transition and not
// a starting point.
struct DeviceSpec
{
    quint64 serial;
    int state;
    bool online;
};

// Builds a CONFIGURED kit with one or two devices and returns it without an owner. Callers either
// hold it in a unique_ptr while the measurement takes its copy, or pass it straight to addKit()
// and do not delete it themselves.
VelorKit *makeKit(quint64 id, const QString &name, quint64 hip, quint64 backpack,
                  const QString &belt = QString())
{
    auto *kit = new VelorKit(id);
    kit->setKitAttribute(VelorKit::ATTR_KIT_NAME, name);
    // A serial of 0 leaves the attribute unset instead of storing "0", which is how single-device
    // kits are made for the tests that need just a hip sensor.
    if (hip)
        kit->setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip));
    if (backpack)
        kit->setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack));
    if (!belt.isEmpty())
        kit->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, belt);
    kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(S::STATE_CONFIGURED));
    return kit;
}

// The state is kept as a kit attribute, so it is read back through the attribute interface. The
// result is a plain int because QCOMPARE wants both sides of the same type, hence the int(S::...)
// casts at the call sites.
int stateOf(Kit *kit)
{
    return kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
}

// The requests a model makes, in order.
struct Requests
{
    // The spies count from the moment they are constructed. Build this after the kit state and
    // stop time are in place, so that the counts cover the changes under test and not the setup.
    explicit Requests(VelorKitModel *model)
        : stop(model, &KitModel::stopKit), upload(model, &KitModel::startUploadKit),
          process(model, &KitModel::startProcessKit)
    {
    }
    QSignalSpy stop;
    QSignalSpy upload;
    QSignalSpy process;
};

} // namespace

// Lets QFETCH and addColumn carry the device list inside a QVariant. The macro specialises a Qt
// template, so it has to stand at global scope, outside the anonymous namespace that holds
// DeviceSpec.
Q_DECLARE_METATYPE(QList<DeviceSpec>)

class TestVelorKitModel : public QObject
{
    Q_OBJECT

    DevicesModel *m_devices = nullptr;
    // Owns m_measurement once init() has added it to the list. Deleting the measurement separately
    // would free it twice.
    MeasurementController *m_measurements = nullptr;
    Measurement *m_measurement = nullptr;

    // Sets the values before the device joins m_devices, so the model receives it complete. A
    // device wanted offline has first been online and then dropped out. The default of 4000 mV is
    // enough for readiness(), where 3500 mV is not.
    PebbloDevice *addDevice(quint64 serial, int state, bool online, quint16 millivolt = 4000)
    {
        auto *device = new PebbloDevice(serial, QString());
        device->setState(state);
        device->setOnline(true);
        device->setOnline(online);
        device->setBatteryVoltage(millivolt);
        m_devices->addDevice(device);
        return device;
    }
    PebbloDevice *device(quint64 serial) { return m_devices->getDeviceBySerial(serial); }

    // The setting lives in the KorvanHelper singleton and outlasts a test, so a test that turns it
    // off would affect the next one if init() did not turn it on again. Call it before building
    // the model.
    void setAutomatic(bool on) { KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", on); }

    // The kits-of-measurement model over the test measurement, holding one kit copy in the given state.
    std::unique_ptr<VelorKitModel> modelWithKit(int state, quint64 hip = kHip, quint64 backpack = kBackpack)
    {
        // The measurement takes its own copy, so this original may be freed when the function
        // returns. Tests must fetch the kit through the model, not through this pointer.
        std::unique_ptr<VelorKit> kit(makeKit(kKitId, QStringLiteral("Alpha"), hip, backpack));
        m_measurement->addKitCopy(kit.get());
        auto model = std::make_unique<VelorKitModel>(m_devices, m_measurements, 1);
        model->loadKitsForMeasurement(m_measurement);
        // Set after loading on purpose: loading takes interrupted states back. An INITIALIZED kit
        // would come out as RUNNING and an UPLOADING one as STOPPED, and the test would start from
        // the wrong state.
        model->getKitById(kKitId)->setKitState(VelorKit::ATTR_KIT_STATE, state);
        return model;
    }

    void markUploadedWithData(quint64 serial)
    {
        // An uploaded device counts only while its track-list file exists.
        const QString file = m_measurement->trackListFile(serial);
        // QFile::open() creates a missing file but not a missing directory, so the path has to
        // exist first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile touch(file);
        QVERIFY(touch.open(QIODevice::WriteOnly));
        // Comes last because, with a model listening, this call is itself the trigger that can
        // take the kit to UPLOADED. The file has to be there by then.
        m_measurement->setDeviceUploaded(serial);
    }

private slots:
    // Runs once for the whole class, so the Velor edition stays current for the tests that follow.
    // A test that switches the edition has to switch it back.
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    }

    void init()
    {
        setAutomatic(true);
        // Created kits are written to this folder as files. Clearing it keeps the kits of an
        // earlier test out of the library models, where rolesAndTester() counts on exactly one row
        // after one createKit().
        QDir(KorvanHelper::instance()->getKitsPath()).removeRecursively();
        QDir().mkpath(KorvanHelper::instance()->getKitsPath());
        QDir(KorvanHelper::instance()->getDataPath()).removeRecursively();
        m_devices = new DevicesModel();
        m_measurements = new MeasurementController;
        m_measurement = new Measurement(nullptr, kMeasurementId);
        m_measurement->setMeasurementType(Edition::Velor);
        // The measurement began two hours ago and ends in one hour, so by default the stop time
        // has not passed. Tests that want a stop request or an upload move it into the past
        // themselves.
        m_measurement->setStartTime(QDateTime::currentDateTime().addSecs(-7200));
        m_measurement->setStopTime(QDateTime::currentDateTime().addSecs(3600));
        m_measurements->addMeasurementOnHostToList(m_measurement);
    }

    void cleanup()
    {
        delete m_measurements; // takes the measurement along
        m_measurement = nullptr;
        m_measurements = nullptr;
        delete m_devices;
        m_devices = nullptr;
        // Objects released with deleteLater() wait for an event loop, which does not run between
        // tests. Sending the deferred deletes here frees them now, before the next test builds its
        // own models.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every role of a kit, with device values from the devices model and 0 for an unlisted device.
    void rolesAndTester()
    {
        // 3950 mV must come out of the model as 3.95, so the battery role is in volts. The
        // backpack serial 0x99 is deliberately not added, which gives the zero values expected for
        // it below.
        addDevice(kHip, PebbloDevice::STATE_IDLE, true, 3950);
        m_devices->getDeviceBySerial(kHip)->setCharging(true);
        VelorKitModel model(m_devices, m_measurements, 0);
        // Attached while the model is still empty, so it also checks the signals of the
        // insertions, renames and moves further down, not just a finished row.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const quint64 id =
            model.createKit(QStringLiteral("Bravo"), idToHexString(kHip), idToHexString(0x99),
                            QStringLiteral("0A1B2C3D4E5F"), QStringLiteral("belt"), QStringLiteral("t3"));
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex row = model.index(0, 0);
        const QList<QPair<int, QVariant>> expected = {
            {VelorKitModel::KitIDRole, idToHexString(id)},
            {VelorKitModel::KitNameRole, QStringLiteral("Bravo")},
            {VelorKitModel::KitStateRole, int(S::STATE_CONFIGURED)},
            {VelorKitModel::HipDeviceRole, idToHexString(kHip)},
            {VelorKitModel::BackpackDeviceRole, QStringLiteral("99")},
            {VelorKitModel::HrAddressRole, QStringLiteral("0A1B2C3D4E5F")},
            {VelorKitModel::HrNameRole, QStringLiteral("belt")},
            {VelorKitModel::HrTypeRole, QStringLiteral("t3")},
            {VelorKitModel::HipOnlineRole, true},
            {VelorKitModel::BackpackOnlineRole, 0},
            {VelorKitModel::HipBatteryRole, 3.95},
            {VelorKitModel::BackpackBatteryRole, 0},
            {VelorKitModel::HipChargingRole, true},
            {VelorKitModel::BackpackChargingRole, 0},
            {VelorKitModel::SelectedRole, false},
            {VelorKitModel::RestingEnergyRole, 0.0},
            {VelorKitModel::KitStatsRole, QStringList{"-", "-", "-"}}};
        for (const auto &role : expected)
            QCOMPARE(model.data(row, role.first), role.second);
        // An unknown role and an index past the last row both give an invalid QVariant. index(5,
        // 0) is itself invalid here because the model has one row.
        QVERIFY(!model.data(row, 300).isValid());
        QVERIFY(!model.data(model.index(5, 0), VelorKitModel::KitNameRole).isValid());
        // The count equals the number of entries in the expected list above. A new role therefore
        // needs a new entry there as well as a new number here.
        QCOMPARE(model.roleNames().size(), 17);
        QCOMPARE(model.roleNames().value(VelorKitModel::KitStateRole), QByteArray("KitCurrentState"));
        QCOMPARE(model.roleNames().value(VelorKitModel::RestingEnergyRole), QByteArray("REE"));

        // Created kits are stored.
        QVERIFY(QFile::exists(KorvanHelper::instance()->getKitsPath() + idToHexString(id) + ".kqk"));
        // Editing through the screens' path; a name change re-sorts, case aside.
        model.createKitQML({}, {}, {}, {}, {}, {});
        model.createKitQML({}, {}, {}, {}, {}, {});
        // Both renames address row 0. The first kit must have moved away once it is called
        // "gamma", or the second rename would hit it again and one of the new kits would keep its
        // old name.
        model.setDataByID(model.getKitAt(0)->getKitIdString(), QStringLiteral("gamma"),
                          VelorKitModel::KitNameRole);
        model.setDataByID(model.getKitAt(0)->getKitIdString(), QStringLiteral("alpha"),
                          VelorKitModel::KitNameRole);
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.data(model.index(r, 0), VelorKitModel::KitNameRole).toString();
        // The expected order shows that case is ignored: by character code the capital B of
        // "Bravo" would come before the small a of "alpha".
        QCOMPARE(names, (QStringList{"alpha", "Bravo", "gamma"}));
        model.setDataByID(idToHexString(id), true, VelorKitModel::SelectedRole);
        QVERIFY(model.getKitById(id)->isSelected());
        QVERIFY(model.isHrBeltAssigned(QStringLiteral("0A1B2C3D4E5F")));
        // The same address short of its last digit must not match, so a belt is recognised by its
        // complete address and not by a prefix.
        QVERIFY(!model.isHrBeltAssigned(QStringLiteral("0A1B2C3D4E5")));
        QCOMPARE(model.kitStateToString(8), QStringLiteral("Unknown Kit State"));
        QCOMPARE(model.kitStateToString(S::STATE_UPLOADING), QStringLiteral("Uploading"));
    }

    // A kit naming a belt offers the belt to a receiver, which owns it; without a receiver none is made.
    void kitBeltIsOffered()
    {
        VelorKitModel model(m_devices, m_measurements, 0);
        QList<HrBeltDevice *> belts;
        // Connected before the first addKit(), because the belt is offered while the kit is being
        // added. The lambda collects the pointers and thereby becomes the owner, which is why the
        // test deletes them at the end.
        connect(&model, &VelorKitModel::foundKitHrBelt, this,
                [&belts](HrBeltDevice *belt) { belts << belt; });
        model.addKit(makeKit(0x1, QStringLiteral("A"), kHip, 0, QStringLiteral("0A1B2C3D4E5F")));
        model.addKit(makeKit(0x2, QStringLiteral("B"), kHip, 0));
        // Two kits were added but just the first names a belt, so one offer is made. The address
        // text is read as hexadecimal, giving the number compared next.
        QCOMPARE(belts.size(), 1);
        QCOMPARE(belts.first()->getAddress(), quint64(0x0A1B2C3D4E5F));
        qDeleteAll(belts);
    }

    // Copies of the selected kits go into the measurement as CONFIGURED, each once; the measurement is saved.
    void selectedKitsToMeasurement()
    {
        VelorKitModel library(m_devices, m_measurements, 0);
        library.addKit(makeKit(0x11, QStringLiteral("A"), kHip, 0));
        library.addKit(makeKit(0x12, QStringLiteral("B"), kBackpack, 0));
        // The library kit is PROCESSED while its copy is expected as CONFIGURED. The copy has to
        // start its life afresh and must not inherit how far the original got.
        library.getKitById(0x11)->setKitState(VelorKit::ATTR_KIT_STATE, S::STATE_PROCESSED);
        library.getKitById(0x11)->setSelected(true);
        library.addSelectedKitsToMeasurement(QStringLiteral("dead"));
        QVERIFY(library.getKitById(0x11)->isSelected()); // unknown measurement: nothing done
        library.addSelectedKitsToMeasurement(idToHexString(kMeasurementId));
        QCOMPARE(m_measurement->getKitIds(), QList<quint64>{0x11});
        QCOMPARE(stateOf(m_measurement->getKit(0x11)), int(S::STATE_CONFIGURED));
        QVERIFY(!library.getKitById(0x11)->isSelected());
        QVERIFY(QFile::exists(m_measurement->storagePath() + "/" + m_measurement->generateFileName() + "." +
                              m_measurement->extension()));
        library.getKitById(0x11)->setSelected(true);
        // The text must match the logged message letter for letter, its spelling included. QTest
        // also fails the test if the message does not appear, so this line checks that the
        // duplicate is noticed.
        QTest::ignoreMessage(QtDebugMsg, "ERROR: kit already in measurment!!!");
        library.addSelectedKitsToMeasurement(idToHexString(kMeasurementId));
        QCOMPARE(m_measurement->getNumberOfKits(), 1);

        // A measurement that cannot be stored is said so, not taken as stored.
        library.getKitById(0x12)->setSelected(true);
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        FileSystemFaults faults;
        // Kit 0x12 is selected for this part because it is not in the measurement yet, so there is
        // something new to store. The fault hits the rename during saving and is confined to the
        // scope below, leaving later file access alone.
        faults.failFrom(FileSystemFaults::Rename, 1);
        {
            const FileSystemFaults::Scope scope(faults);
            library.addSelectedKitsToMeasurement(idToHexString(kMeasurementId));
        }
        // Confirms that saving really reached a rename. Without it, an error raised for some other
        // reason could make the next checks pass.
        QVERIFY2(faults.calls(FileSystemFaults::Rename) >= 1, qPrintable(faults.log().join('\n')));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().first().toString().contains("could not be stored"));
    }

    // The device test's path: every kit whose devices are all online is copied, selections cleared.
    void onlineKitsToMeasurement()
    {
        addDevice(kHip, PebbloDevice::STATE_IDLE, true);
        addDevice(kBackpack, PebbloDevice::STATE_IDLE, false);
        VelorKitModel library(m_devices, m_measurements, 0);
        library.addKit(makeKit(0x21, QStringLiteral("A"), kHip, 0));
        library.addKit(makeKit(0x22, QStringLiteral("B"), kHip, kBackpack));
        library.getKitById(0x22)->setSelected(true);
        // An unknown measurement still clears the selection here, unlike
        // addSelectedKitsToMeasurement(), which leaves it in place when the id leads nowhere.
        library.addOnlineKitsToMeasurement(0xdead);
        QVERIFY(!library.getKitById(0x22)->isSelected());
        QCOMPARE(m_measurement->getNumberOfKits(), 0);
        library.addOnlineKitsToMeasurement(kMeasurementId);
        library.addOnlineKitsToMeasurement(kMeasurementId); // already there: skipped
        // Kit 0x22 stays out because its backpack sensor is offline, although its hip sensor is
        // online and the kit had been selected. Kit 0x21 goes in without having been selected.
        QCOMPARE(m_measurement->getKitIds(), QList<quint64>{0x21});
        QCOMPARE(stateOf(m_measurement->getKit(0x21)), int(S::STATE_CONFIGURED));
    }

    // Ready: devices online, idle, charged; in the kits of a measurement also still CONFIGURED.
    void readiness()
    {
        addDevice(kHip, PebbloDevice::STATE_IDLE, true);
        addDevice(kBackpack, PebbloDevice::STATE_IDLE, true);
        std::unique_ptr<VelorKitModel> model = modelWithKit(S::STATE_CONFIGURED);
        Kit *kit = model->getKitById(kKitId);
        QVERIFY(model->isKitReady(kit));
        kit->setKitState(VelorKit::ATTR_KIT_STATE, S::STATE_RUNNING);
        QVERIFY(!model->isKitReady(kit));
        QVERIFY(model->isKitStarted(kit));
        VelorKitModel library(m_devices, m_measurements, 0);
        // The kit belongs to the other model and is still RUNNING. The same kit is thus not ready
        // for the measurement's model but ready for the library, where device condition alone
        // decides.
        QVERIFY(library.isKitReady(kit)); // the library ignores the state
        // One weak device is enough to make the kit unready: the hip sensor still has its 4000 mV.
        device(kBackpack)->setBatteryVoltage(3500);
        QVERIFY(!library.isKitReady(kit));
        QVERIFY(!library.isKitReady(nullptr));
    }

    // One lifecycle step per case, triggered by a device change of the kit as the devices model gives it.
    void lifecycleStep_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<DeviceSpec>>("devices");
        QTest::addColumn<bool>("stopPassed");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("processings");
        const int wait = PebbloDevice::STATE_WAIT_RECORD, run = PebbloDevice::STATE_RUNNING,
                  idle = PebbloDevice::STATE_IDLE, off = PebbloDevice::STATE_NOT_CONNECTED;
        using L = QList<DeviceSpec>;
        QTest::newRow("initialized, one waiting one running: stays")
            << int(S::STATE_INITIALIZED) << L{{kHip, wait, true}, {kBackpack, run, true}} << false << true
            << int(S::STATE_INITIALIZED) << 0 << 0 << 0;
        QTest::newRow("initialized, all waiting: running")
            << int(S::STATE_INITIALIZED) << L{{kHip, wait, true}, {kBackpack, wait, true}} << false << true
            << int(S::STATE_RUNNING) << 0 << 0 << 0;
        // An offline device does not count as quiet, so the idle hip sensor alone cannot stop the
        // kit. Since the stop time has passed, a stop request goes out instead.
        QTest::newRow("running, one idle one offline: stays")
            << int(S::STATE_RUNNING) << L{{kHip, idle, true}, {kBackpack, off, false}} << true << true
            << int(S::STATE_RUNNING) << 1 << 0 << 0;
        // Low battery and a hardware error count as having stopped, like idle and paused. With the
        // stop time still ahead, the kit rests in STOPPED and no upload is asked for.
        QTest::newRow("running, low battery and error: stopped, before the stop time")
            << int(S::STATE_RUNNING)
            << L{{kHip, PebbloDevice::STATE_LOW_BATTERY, true},
                 {kBackpack, PebbloDevice::STATE_HW_ERROR, true}}
            << false << true << int(S::STATE_STOPPED) << 0 << 0 << 0;
        // The kit passes through two states here: quiet devices take it from RUNNING to STOPPED,
        // and the passed stop time takes it on to UPLOADING with one request.
        QTest::newRow("running, paused and idle after the stop time: stopped, then uploading")
            << int(S::STATE_RUNNING) << L{{kHip, PebbloDevice::STATE_PAUSED, true}, {kBackpack, idle, true}}
            << true << true << int(S::STATE_UPLOADING) << 0 << 1 << 0;
        QTest::newRow("running devices after the stop time: a stop request, stays running")
            << int(S::STATE_RUNNING) << L{{kHip, run, true}, {kBackpack, run, true}} << true << true
            << int(S::STATE_RUNNING) << 1 << 0 << 0;
        QTest::newRow("running devices after the stop time, manual mode: no request")
            << int(S::STATE_RUNNING) << L{{kHip, run, true}, {kBackpack, run, true}} << true << false
            << int(S::STATE_RUNNING) << 0 << 0 << 0;
        QTest::newRow("stopped, quiet, before the stop time: stays")
            << int(S::STATE_STOPPED) << L{{kHip, idle, true}, {kBackpack, idle, true}} << false << true
            << int(S::STATE_STOPPED) << 0 << 0 << 0;
        QTest::newRow("stopped, quiet, after the stop time: uploading")
            << int(S::STATE_STOPPED) << L{{kHip, idle, true}, {kBackpack, idle, true}} << true << true
            << int(S::STATE_UPLOADING) << 0 << 1 << 0;
        QTest::newRow("stopped, one offline, after the stop time: stays")
            << int(S::STATE_STOPPED) << L{{kHip, idle, true}, {kBackpack, off, false}} << true << true
            << int(S::STATE_STOPPED) << 0 << 0 << 0;
        QTest::newRow("uploaded, manual mode: stays")
            << int(S::STATE_UPLOADED) << L{{kHip, idle, true}, {kBackpack, idle, true}} << true << false
            << int(S::STATE_UPLOADED) << 0 << 0 << 0;
        // The stop time is still ahead in this row, so processing does not depend on it. Stopping
        // requests and uploads do, as the rows above show.
        QTest::newRow("uploaded, automatic: processing")
            << int(S::STATE_UPLOADED) << L{{kHip, idle, true}, {kBackpack, idle, true}} << false << true
            << int(S::STATE_PROCESSING) << 0 << 0 << 1;
        // modelWithKit() sets PROCESSED directly and records no processor version. The model
        // treats that like a result from an older processor and asks for a new run.
        QTest::newRow("processed with an older version: processing again")
            << int(S::STATE_PROCESSED) << L{{kHip, idle, true}, {kBackpack, idle, true}} << false << true
            << int(S::STATE_PROCESSING) << 0 << 0 << 1;
        // An upload in progress is not asked for a second time by device changes. The kit leaves
        // this state when its devices are marked uploaded, as processingThroughController() shows.
        QTest::newRow("uploading: nothing")
            << int(S::STATE_UPLOADING) << L{{kHip, idle, true}, {kBackpack, idle, true}} << true << true
            << int(S::STATE_UPLOADING) << 0 << 0 << 0;
    }
    void lifecycleStep()
    {
        QFETCH(int, from);
        QFETCH(QList<DeviceSpec>, devices);
        QFETCH(bool, stopPassed);
        QFETCH(bool, automatic);
        QFETCH(int, to);
        QFETCH(int, stops);
        QFETCH(int, uploads);
        QFETCH(int, processings);
        setAutomatic(automatic);
        // Both devices start idle and online whatever the row says, so that the values applied
        // later arrive as changes the model can react to.
        for (const DeviceSpec &spec : devices)
            addDevice(spec.serial, PebbloDevice::STATE_IDLE, true);
        std::unique_ptr<VelorKitModel> model = modelWithKit(from);
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_measurement->setStopTime(QDateTime::currentDateTime().addSecs(stopPassed ? -60 : 3600));
        Requests requests(model.get());
        // The device changes as the registry reports them; each runs the step of the kit.
        for (const DeviceSpec &spec : devices) {
            // The devices are already online, so repeating that value must not run a step. If it
            // did, a RUNNING kit would be seen with two idle devices and be stopped before the
            // row's states were applied.
            device(spec.serial)->setOnline(spec.online);
            device(spec.serial)->setState(spec.state);
        }
        // A reading that changes on every device, so each case sees a trigger after its states are set.
        for (const DeviceSpec &spec : devices)
            device(spec.serial)->setBatteryVoltage(3990);
        Kit *kit = model->getKitById(kKitId);
        QCOMPARE(stateOf(kit), to);
        QCOMPARE(requests.stop.count(), stops);
        QCOMPARE(requests.upload.count(), uploads);
        QCOMPARE(requests.process.count(), processings);
        if (uploads) {
            // The upload request carries the measurement id first and the kit second. The
            // processing request has a third argument naming the processor to run.
            QCOMPARE(requests.upload.first().at(0).toULongLong(), kMeasurementId);
            QCOMPARE(requests.upload.first().at(1).value<Kit *>(), kit);
        }
        if (processings)
            QCOMPARE(requests.process.first().at(2).toInt(), int(VelorProcessors::KVelorProcessor));
    }

    // The cardio edition lists the soldier's kits but runs no automatic mode, whatever the setting
    // says: nothing there would upload, process or stop what the model asked for, and the kit would
    // stay uploading or processing for good.
    void noAutomaticModeInTheCardioEdition_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("deviceState");
        QTest::newRow("running after the stop time: no stop request")
            << int(S::STATE_RUNNING) << int(PebbloDevice::STATE_RUNNING);
        QTest::newRow("stopped and quiet after the stop time: no upload")
            << int(S::STATE_STOPPED) << int(PebbloDevice::STATE_IDLE);
        QTest::newRow("uploaded: no processing") << int(S::STATE_UPLOADED) << int(PebbloDevice::STATE_IDLE);
    }
    void noAutomaticModeInTheCardioEdition()
    {
        QFETCH(int, from);
        QFETCH(int, deviceState);
        setAutomatic(true);
        addDevice(kHip, PebbloDevice::STATE_IDLE, true);
        addDevice(kBackpack, PebbloDevice::STATE_IDLE, true);
        // Made in the cardio program; the kit is the soldier's (the cardio edition makes none itself).
        Edition::setCurrent(Edition::fromIndex(Edition::Pulsik));
        // The edition is switched back right after construction, yet automatic mode stays off. The
        // model therefore settles this when it is built, and a later change of the current edition
        // does not alter it.
        VelorKitModel model(m_devices, m_measurements, 1);
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        QVERIFY(!model.isAutomaticMode());
        std::unique_ptr<VelorKit> kit(makeKit(kKitId, QStringLiteral("Alpha"), kHip, kBackpack));
        m_measurement->addKitCopy(kit.get());
        model.loadKitsForMeasurement(m_measurement);
        model.getKitById(kKitId)->setKitState(VelorKit::ATTR_KIT_STATE, from);
        m_measurement->setStopTime(QDateTime::currentDateTime().addSecs(-60));
        Requests requests(&model);
        for (quint64 serial : {kHip, kBackpack}) {
            device(serial)->setState(deviceState);
            // For the idle rows setState() repeats the value the device already has, which may
            // notify nobody. The changed voltage makes sure the model is triggered in those rows
            // too.
            device(serial)->setBatteryVoltage(3990);
        }
        QCOMPARE(stateOf(model.getKitById(kKitId)), from);
        // Counts cannot be negative, so a sum of 0 proves that none of the three requests was
        // made.
        QCOMPARE(requests.stop.count() + requests.upload.count() + requests.process.count(), 0);
    }

    // However many device changes a running kit sees after its stop time, one stop request per kit;
    // a device that was offline when it was made is asked once it is back.
    void oneStopRequestPerKit()
    {
        addDevice(kHip, PebbloDevice::STATE_RUNNING, true);
        addDevice(kBackpack, PebbloDevice::STATE_NOT_CONNECTED, false);
        std::unique_ptr<VelorKitModel> model = modelWithKit(S::STATE_RUNNING);
        std::unique_ptr<VelorKit> other(makeKit(0xa2, QStringLiteral("Other"), 0x53, 0));
        m_measurement->addKitCopy(other.get());
        addDevice(0x53, PebbloDevice::STATE_RUNNING, true);
        // modelWithKit() loaded the measurement before the second kit was added, so it has to be
        // loaded again. The states are set after that, since a freshly copied kit starts as
        // CONFIGURED.
        model->loadKitsForMeasurement(m_measurement);
        model->getKitById(kKitId)->setKitState(VelorKit::ATTR_KIT_STATE, S::STATE_RUNNING);
        model->getKitById(0xa2)->setKitState(VelorKit::ATTR_KIT_STATE, S::STATE_RUNNING);
        m_measurement->setStopTime(QDateTime::currentDateTime().addSecs(-1));
        Requests requests(model.get());
        // Runs from 3990 down to 3910 in steps of 10, which is nine readings on two devices: 18
        // changes, each a chance to ask again. Two requests are expected.
        for (int millivolt = 3990; millivolt > 3900; millivolt -= 10) {
            device(kHip)->setBatteryVoltage(quint16(millivolt));
            device(0x53)->setBatteryVoltage(quint16(millivolt));
        }
        QCOMPARE(requests.stop.count(), 2); // one per kit
        // Combining the ids with XOR makes the order of the two requests irrelevant. 0xa1 and 0xa2
        // give 0x03, while the same kit asked twice would give 0.
        QCOMPARE(requests.stop.at(0).at(0).value<Kit *>()->getId() ^
                     requests.stop.at(1).at(0).value<Kit *>()->getId(),
                 kKitId ^ quint64(0xa2));
        // The kit was already asked while this device was away. Its return and its RUNNING state
        // together may add one request, not two, and the voltage change afterwards adds none.
        device(kBackpack)->setOnline(true);
        device(kBackpack)->setState(PebbloDevice::STATE_RUNNING);
        QCOMPARE(requests.stop.count(), 3);
        QCOMPARE(requests.stop.last().at(0).value<Kit *>()->getId(), kKitId);
        device(kBackpack)->setBatteryVoltage(3700);
        QCOMPARE(requests.stop.count(), 3);
        // Quiet: the kit stops, and a later run of the kit is asked again.
        device(kHip)->setState(PebbloDevice::STATE_IDLE);
        // With the hip sensor idle and this one running the kit still counts as running. This last
        // change makes both quiet, and because the stop time has passed, the kit goes through
        // STOPPED straight on to UPLOADING.
        device(kBackpack)->setState(PebbloDevice::STATE_IDLE);
        QCOMPARE(stateOf(model->getKitById(kKitId)), int(S::STATE_UPLOADING));
    }

    // Loading a measurement takes interrupted steps back; a kit whose device data is missing goes back to
    // STOPPED and is not then taken to UPLOADED by the revert of PROCESSING.
    void revertOnLoad_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("hipUploaded");
        QTest::addColumn<bool>("backpackUploaded");
        QTest::addColumn<int>("loaded");
        QTest::newRow("initialized") << int(S::STATE_INITIALIZED) << false << false << int(S::STATE_RUNNING);
        // A partly finished upload is not kept as such: even with the hip sensor already uploaded,
        // the kit returns to STOPPED, from where an upload can be requested again.
        QTest::newRow("uploading") << int(S::STATE_UPLOADING) << true << false << int(S::STATE_STOPPED);
        QTest::newRow("processing, all uploaded")
            << int(S::STATE_PROCESSING) << true << true << int(S::STATE_UPLOADED);
        QTest::newRow("processing, hip missing")
            << int(S::STATE_PROCESSING) << false << true << int(S::STATE_STOPPED);
        // PROCESSED is not an interrupted state, but without the data of one device the result no
        // longer has its source, so this kit goes back as well.
        QTest::newRow("processed, backpack missing")
            << int(S::STATE_PROCESSED) << true << false << int(S::STATE_STOPPED);
        QTest::newRow("processed, all uploaded")
            << int(S::STATE_PROCESSED) << true << true << int(S::STATE_PROCESSED);
        QTest::newRow("uploaded, all uploaded")
            << int(S::STATE_UPLOADED) << true << true << int(S::STATE_UPLOADED);
    }
    void revertOnLoad()
    {
        QFETCH(int, stored);
        QFETCH(bool, hipUploaded);
        QFETCH(bool, backpackUploaded);
        QFETCH(int, loaded);
        setAutomatic(false); // the revert alone, no requests
        // Marked before the model listens: a kit whose devices all get uploaded would be set UPLOADED.
        if (hipUploaded)
            markUploadedWithData(kHip);
        if (backpackUploaded)
            markUploadedWithData(kBackpack);
        std::unique_ptr<VelorKitModel> model = modelWithKit(stored);
        // modelWithKit() sets the state after its own load, when the kit was still CONFIGURED.
        // This second load is the one that meets the stored state and reverts it.
        model->loadKitsForMeasurement(m_measurement);
        QCOMPARE(stateOf(model->getKitById(kKitId)), loaded);
        // Stored at once: the next load reads the reverted state (and has nothing more to revert).
        model->loadKitsForMeasurement(m_measurement);
        QCOMPARE(stateOf(model->getKitById(kKitId)), loaded);
    }

    // The user edits a processed kit: it goes back to UPLOADED and, in automatic mode, is processed again.
    void resetProcessed()
    {
        // No devices are registered in this test, so no device change can start the new run of a
        // PROCESSED kit. The request counted below comes from the reset itself.
        std::unique_ptr<VelorKitModel> model = modelWithKit(S::STATE_PROCESSED);
        Requests requests(model.get());
        QSignalSpy processedCount(model.get(), &VelorKitModel::kitStateChanged);
        QCOMPARE(int(model->getKitsProcessed()), 1);
        model->resetKitProcessed(QStringLiteral("ffff"));
        // The unknown id before this had no effect. This call goes from PROCESSED to UPLOADED and,
        // automatic mode being on, on to PROCESSING before it returns, so the state in between is
        // not visible here.
        model->resetKitProcessed(idToHexString(kKitId));
        QCOMPARE(stateOf(model->getKitById(kKitId)), int(S::STATE_PROCESSING));
        QCOMPARE(requests.process.count(), 1);
        QCOMPARE(int(model->getKitsProcessed()), 0); // PROCESSING does not count
        QVERIFY(processedCount.count() >= 1);
        model->getKitById(kKitId)->setKitState(VelorKit::ATTR_KIT_STATE, S::STATE_UPLOADED);
        // Resetting a kit that is merely UPLOADED does nothing: the state stays and no second
        // request follows. Setting the state directly on the kit did not start a run either.
        model->resetKitProcessed(idToHexString(kKitId));
        QCOMPARE(stateOf(model->getKitById(kKitId)), int(S::STATE_UPLOADED));
        QCOMPARE(requests.process.count(), 1);
    }

    // Uploaded kits go through the processor controller: a run that succeeds leaves the kit PROCESSED with
    // the version; a failed one UPLOADED, and the next trigger asks again.
    void processingThroughController_data()
    {
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("after");
        QTest::newRow("succeeds") << true << int(S::STATE_PROCESSED);
        QTest::newRow("fails") << false << int(S::STATE_UPLOADED);
    }
    void processingThroughController()
    {
        QFETCH(bool, succeed);
        QFETCH(int, after);
        KitStateProcessor::install(succeed);
        addDevice(kHip, PebbloDevice::STATE_IDLE, true);
        addDevice(kBackpack, PebbloDevice::STATE_IDLE, true);
        std::unique_ptr<VelorKitModel> model = modelWithKit(S::STATE_UPLOADING);
        ProcessorController controller(m_measurements);
        connect(model.get(), &KitModel::startProcessKit, &controller, &ProcessorController::processKit);
        QSignalSpy modelStates(model.get(), &VelorKitModel::kitStateChanged);
        QSignalSpy requests(model.get(), &KitModel::startProcessKit);
        // The counter is shared by the whole program and keeps counting across the data rows, so
        // the test compares against the value at its start instead of against 0.
        const int runsBefore = KitStateProcessor::runs().load();
        markUploadedWithData(kHip);
        QCOMPARE(stateOf(model->getKitById(kKitId)), int(S::STATE_UPLOADING));
        markUploadedWithData(kBackpack); // the kit's last device: uploaded, then processing asked
        // The run happens on a pool thread and its end is delivered through the event loop. The
        // QTRY macros keep that loop turning while they wait, which a plain QCOMPARE would not do.
        QTRY_COMPARE(KitStateProcessor::runs().load(), runsBefore + 1);
        QTRY_COMPARE(stateOf(model->getKitById(kKitId)), after);
        QTRY_COMPARE(int(model->getKitsProcessed()), succeed ? 1 : 0);
        QCOMPARE(model->getKitById(kKitId)->hasProcessorVersion(VelorProcessors::KVelorProcessor), succeed);
        QTRY_VERIFY(modelStates.count() >=
                    3); // uploaded, processing, and the run's end (queued from the pool)
        // A failed run must not ask again on its own, or a kit that cannot be processed would run
        // in a loop. The next device change, made below for the failing row, is what brings the
        // second request.
        QCOMPARE(requests.count(), 1);
        if (!succeed) {
            device(kHip)->setBatteryVoltage(3800);
            QTRY_COMPARE(requests.count(), 2);
            QTRY_COMPARE(KitStateProcessor::runs().load(), runsBefore + 2);
            QTRY_COMPARE(stateOf(model->getKitById(kKitId)), int(S::STATE_UPLOADED));
        }
        // Waits until the processors are gone before the controller, the model and the measurement
        // are destroyed, in that order, at the end of the test and in cleanup().
        QTRY_COMPARE(controller.livingProcessors(), 0);
    }
};

KORVAN_TEST_MAIN(TestVelorKitModel)
#include "tst_velorkitmodel.moc"
