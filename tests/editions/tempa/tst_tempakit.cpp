// The running edition's kit and kit model: the athlete rows, creation and
// ordering, the kit files in "Kits/" and in a run's folder, the kit state
// machine driven by the foot sensors, the revert of an upload whose data is
// gone, the split report of a processed run, the renaming of an old run's
// splits, and which kit model and kit class the factory makes for each edition.
#include "../../data/filefixture.h"

#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "tempakit.h"
#include "tempakitmodel.h"
#include "tempasplits.h"
#include "testenvironment.h"
#include "track.h"
#include "utils.h"
#include "velorkit.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// Stands in the state table for a foot without a sensor: the kit then gets an empty serial for
// that side, and the device of that side keeps its first state.
constexpr int kNoDevice = -1;

// Asked of the test environment on each call, and ending in a slash so that callers append a file
// name directly: the id in hex plus ".tmk".
QString kitsFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/");
}

QString dataFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
}

// Builds a kit in memory without going through a model. Serials are hex text, so "1a" reads back
// as 0x1a, and an empty text means no sensor on that foot. The new kit has no owner yet:
// uploadAndRevert wraps it in a unique_ptr, the other callers pass it to a model with addKit.
TempaKit *athlete(quint64 id, const QString &name, const QString &left, const QString &right)
{
    auto *kit = new TempaKit(id);
    kit->setKitAttribute(TempaKit::ATTR_KIT_NAME, name);
    kit->setKitAttribute(TempaKit::ATTR_LEFT_SERIAL, left);
    kit->setKitAttribute(TempaKit::ATTR_RIGHT_SERIAL, right);
    return kit;
}

// The report holds each array as JSON text inside a string value, so it has to be parsed a second
// time. A missing key gives an empty text, which does not parse; the marker array returned then
// differs from an expected empty array, so the "none" row of splitReport cannot pass on a report
// without data.
QJsonArray parsedArray(const QJsonObject &report, const char *key)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(report.value(QLatin1String(key)).toString().toUtf8());
    return document.isArray() ? document.array() : QJsonArray{QStringLiteral("not an array")};
}

} // namespace

// The tests share only m_devices, the list in which the kit models look up the foot sensors. It is
// made anew for each test row, and the kit models and runs are locals of the test functions, so
// they are gone before the list is deleted. The foot sensors are driven through the pointers that
// addDevice returns; the kits are reached through a model or a run by the hex text of their id.
class TestTempaKit : public QObject
{
    Q_OBJECT
private:
    DevicesModel *m_devices = nullptr;

    // The device is given its whole state before it joins the list, so a model never meets it half
    // set. The returned pointer lets a test change the state later, which then reaches the kits
    // through the list.
    PebbloDevice *addDevice(quint64 serial, bool online, int state, quint16 millivolt = 4000,
                            quint8 memory = 0)
    {
        auto *device = new PebbloDevice(serial, QString());
        device->setOnline(online);
        device->setState(state);
        device->setBatteryVoltage(millivolt);
        device->setMemoryLevel(memory);
        m_devices->addDevice(device);
        return device;
    }

private slots:
    // Runs once, ahead of the first test: editionClasses asks the factory for classes that have to
    // be registered by then.
    void initTestCase() { registerEditions(); }
    void init()
    {
        // Set again before each row because editionClasses leaves another edition current.
        Edition::setCurrent(Edition::fromIndex(Edition::Tempa));
        // Kit files outlive the test that wrote them. A leftover file would add a row to the
        // reloaded model in storedAndReloaded, which has to settle on exactly two kits.
        QDir(kitsFolder()).removeRecursively();
        QDir(dataFolder()).removeRecursively();
        m_devices = new DevicesModel();
    }
    void cleanup()
    {
        // Has to come after the models that were given this list; as locals of the test function
        // they are already destroyed here.
        delete m_devices;
        m_devices = nullptr;
    }

    // The role numbers are written out instead of taken from the enum, so a role that is moved or
    // inserted fails here. They start at 257, one above Qt::UserRole.
    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        // The left sensor 1a is listed (online, 3.9 V, 40 % used); the right one, 1b, is not.
        QTest::newRow("id") << 257 << QByteArray("KitID") << QVariant("7e");
        QTest::newRow("name") << 258 << QByteArray("KitName") << QVariant("Runner");
        QTest::newRow("state as text") << 259 << QByteArray("KitCurrentState") << QVariant("2");
        QTest::newRow("left serial") << 260 << QByteArray("KitLeftSerial") << QVariant("1a");
        QTest::newRow("right serial") << 261 << QByteArray("KitRightSerial") << QVariant("1b");
        QTest::newRow("left online") << 262 << QByteArray("KitLeftOnline") << QVariant(true);
        QTest::newRow("right not listed") << 263 << QByteArray("KitRightOnline") << QVariant(false);
        // The battery is shown as text in volts with two decimals: 3900 mV becomes "3.90".
        QTest::newRow("left battery") << 264 << QByteArray("KitLeftBattery") << QVariant("3.90");
        // A sensor that is not listed gives the boolean false for battery and memory, not an empty
        // text or a zero. The type comparison in roles() is what tells these apart.
        QTest::newRow("right battery") << 265 << QByteArray("KitRightBattery") << QVariant(false);
        QTest::newRow("left memory") << 266 << QByteArray("KitLeftMemory") << QVariant(40);
        QTest::newRow("right memory") << 267 << QByteArray("KitRightMemory") << QVariant(false);
        QTest::newRow("selected") << 268 << QByteArray("KitSelected") << QVariant(true);
    }
    void roles()
    {
        QFETCH(int, role);
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        addDevice(0x1a, true, PebbloDevice::STATE_IDLE, 3900, 40);
        TempaKitModel model(m_devices, nullptr, 0);
        // Watches the model's signals from here on, so it has to exist before addKit inserts the
        // row.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TempaKit *kit = athlete(0x7e, QStringLiteral("Runner"), QStringLiteral("1a"), QStringLiteral("1b"));
        kit->setKitState(TempaKit::ATTR_KIT_STATE, TempaKit::STATE_STOPPED);
        kit->setSelected(true);
        model.addKit(kit);

        QCOMPARE(model.roleNames().value(role), name);
        // One for each row of the table above, so a role added to the model without a row here
        // fails.
        QCOMPARE(model.roleNames().size(), 12);
        const QVariant shown = model.data(model.index(0, 0), role);
        QCOMPARE(shown, value);
        // Comparing two variants may convert one to the type of the other, so a number and its
        // text can count as equal. The type is therefore compared separately.
        QCOMPARE(shown.type(), value.type());
        QCOMPARE(model.getDataByID(QStringLiteral("7e"), role), value);
        // Nothing beyond the table, nothing outside the rows.
        QVERIFY(!model.data(model.index(0, 0), 269).isValid());
        // 256 lies just below the first role, as 269 lies just above the last; row 1 does not
        // exist because the model holds a single kit.
        QVERIFY(!model.data(model.index(0, 0), 256).isValid());
        QVERIFY(!model.data(model.index(1, 0), role).isValid());
    }

    // Three kits are made in an order that differs from the sorted one, then edited by role. The
    // nameless kit comes first until it is named "Zoe", which moves it from the front to the end.
    void createEditAndOrder()
    {
        TempaKitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString empty = model.createKitQML(QString(), QString(), QString());
        QCOMPARE(model.getKitIndexByIdQML(empty), 0);
        // The id returned to QML must be in exactly the form idToHexString writes, since kits are
        // looked up and their files named by this text.
        QCOMPARE(idToHexString(idFromHexString(empty)), empty);
        QVERIFY(idFromHexString(empty) != 0);
        // A new kit has no state at all, so the role shows an empty text and not "0". The number
        // appears only once something sets the state.
        QCOMPARE(model.getDataByID(empty, TempaKitModel::KitStateRole), QVariant(QString()));
        QCOMPARE(model.getKitByIdString(empty)->deviceSerials(), QList<quint64>());

        const QString bea = model.createKitQML(QStringLiteral("Bea"), QStringLiteral("b1"), QString());
        const QString al =
            model.createKitQML(QStringLiteral("al"), QStringLiteral("a1"), QStringLiteral("a2"));
        // By name, case ignored; the nameless kit first.
        QCOMPARE(model.getKitIDs(), (QStringList{empty, al, bea}));
        QVERIFY(QFile::exists(kitsFolder() + al + QStringLiteral(".tmk")));
        // The left serial comes first, then the right; a foot without a sensor is left out instead
        // of being listed as 0.
        QCOMPARE(qobject_cast<TempaKit *>(model.getKitByIdString(al))->deviceSerials(),
                 (QList<quint64>{0xa1, 0xa2}));

        // Renaming sorts again at once; the sensors are written; the selection follows its role.
        model.setDataByID(empty, QStringLiteral("Zoe"), TempaKitModel::KitNameRole);
        QCOMPARE(model.getKitIDs(), (QStringList{al, bea, empty}));
        // Bea starts with b1 on the left. Setting the right to c7 gives two sensors, and emptying
        // the left then leaves only c7, with 0 as the left serial.
        model.setDataByID(bea, QStringLiteral("c7"), TempaKitModel::KitRightDeviceRole);
        model.setDataByID(bea, QString(), TempaKitModel::KitLeftDeviceRole);
        auto *kit = qobject_cast<TempaKit *>(model.getKitByIdString(bea));
        QCOMPARE(kit->deviceSerials(), QList<quint64>{0xc7});
        QCOMPARE(kit->getLeftSerial(), quint64(0));
        model.setDataByID(bea, true, TempaKitModel::KitSelectedRole);
        QVERIFY(kit->isSelected());
        // Roles that are only shown change nothing.
        model.setDataByID(bea, QStringLiteral("9"), TempaKitModel::KitStateRole);
        QCOMPARE(kit->getKitAttributeQML(TempaKit::ATTR_KIT_STATE), QString());
        QCOMPARE(kit->label(), QStringLiteral("Bea"));
    }

    void storedAndReloaded()
    {
        TempaKitModel model(m_devices, nullptr, 0);
        const QString bea =
            model.createKitQML(QStringLiteral("Bea"), QStringLiteral("2a"), QStringLiteral("2b"));
        const QString al = model.createKitQML(QStringLiteral("al"), QStringLiteral("3a"), QString());
        // No save is called after these two changes. The reloaded model below can only show them
        // if the setters have stored the kits.
        model.getKitByIdString(bea)->setProcessorVersion(257);
        model.getKitByIdString(al)->setKitState(TempaKit::ATTR_KIT_STATE, TempaKit::STATE_RUNNING);

        // Beside them: a cut-short kit file, a good file under another kit's name and a soldier kit.
        const QByteArray good = fileBytes(kitsFolder() + bea + QStringLiteral(".tmk"));
        QVERIFY(good.size() > 40);
        // Neither this cut file nor the two that follow may add a kit. The good bytes under c1
        // still carry Bea's data, so a reader that ignored the mismatch with the file name would
        // take her in twice.
        QVERIFY(writeFile(kitsFolder() + QStringLiteral("c0.tmk"), good.left(good.size() - 9)));
        QVERIFY(writeFile(kitsFolder() + QStringLiteral("c1.tmk"), good));
        std::unique_ptr<VelorKit> soldier(new VelorKit(0xc2));
        QVERIFY(soldier->saveToDisk());

        TempaKitModel reloaded(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&reloaded, QAbstractItemModelTester::FailureReportingMode::QtTest);
        reloaded.reloadStorables();
        // Reloading does not finish within the call, so the row count is waited for instead of
        // read once.
        QTRY_COMPARE(reloaded.rowCount(), 2);
        // Reaching two rows does not prove that the reading is over. Waiting for the pool and then
        // delivering its queued results gives a wrongly accepted third file the chance to show up
        // before the list is compared.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.getKitIDs(), (QStringList{al, bea}));
        auto *readBea = qobject_cast<TempaKit *>(reloaded.getKitByIdString(bea));
        auto *readAl = qobject_cast<TempaKit *>(reloaded.getKitByIdString(al));
        QVERIFY(readBea && readAl);
        // Kits are QObjects that the model uses on this thread, so a kit read by a worker must
        // have been handed over to it.
        QCOMPARE(readBea->thread(), thread());
        QCOMPARE(readBea->deviceSerials(), (QList<quint64>{0x2a, 0x2b}));
        QCOMPARE(readAl->deviceSerials(), QList<quint64>{0x3a});
        QCOMPARE(readBea->getProcessorVersion(257), 1.024);
        QVERIFY(!readBea->needsReprocessing(257));
        // Only Bea was marked with version 257. Al never got a version, and that counts as needing
        // processing.
        QVERIFY(readAl->needsReprocessing(257));
        QCOMPARE(reloaded.getDataByID(al, TempaKitModel::KitStateRole), QVariant("1"));
        QCOMPARE(reloaded.getDataByID(bea, TempaKitModel::KitNameRole), QVariant("Bea"));
    }

    void copiedIntoRun()
    {
        TempaKitModel model(m_devices, nullptr, 0);
        const QString id =
            model.createKitQML(QStringLiteral("Ann"), QStringLiteral("1a"), QStringLiteral("1b"));
        Kit *listed = model.getKitByIdString(id);
        listed->setKitState(TempaKit::ATTR_KIT_STATE, TempaKit::STATE_STOPPED);

        // An empty text is the answer for each case in which nothing is copied: an unknown kit, no
        // run, or a kit the run already has.
        QCOMPARE(model.addKitToMeasurement(nullptr, QStringLiteral("ffff")), QString());
        // Without a run the athlete is still reset to configured.
        QCOMPARE(model.addKitToMeasurement(nullptr, id), QString());
        QCOMPARE(listed->getKitAttribute(TempaKit::ATTR_KIT_STATE), QVariant(0));
        // Put back to stopped so that the configured state seen after the next call comes from
        // that call and not from the one before.
        listed->setKitState(TempaKit::ATTR_KIT_STATE, TempaKit::STATE_STOPPED);

        std::unique_ptr<Measurement> run(new Measurement(nullptr, 0x6e));
        QCOMPARE(model.addKitToMeasurement(run.get(), id), id);
        QCOMPARE(listed->getKitAttribute(TempaKit::ATTR_KIT_STATE), QVariant(0));
        QVERIFY(QFile::exists(run->measurementFolder() + QLatin1Char('/') + id + QStringLiteral(".tmk")));
        QCOMPARE(model.addKitToMeasurement(run.get(), id), QString());

        // Read back from the run's folder: a running kit with the athlete's data and state.
        QVERIFY(run->loadKitsForMeasurement());
        auto *copy = qobject_cast<TempaKit *>(run->getKit(idFromHexString(id)));
        QVERIFY(copy);
        // The run must hold an object of its own; otherwise the renaming at the end would reach
        // the athlete in the list.
        QVERIFY(copy != listed);
        QCOMPARE(copy->getKitName(), QStringLiteral("Ann"));
        QCOMPARE(copy->deviceSerials(), (QList<quint64>{0x1a, 0x1b}));
        QCOMPARE(copy->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), int(TempaKit::STATE_CONFIGURED));
        QVERIFY(copy->hasFolderOverride());
        // The athlete in "Kits/" is not altered by changes of the run's copy.
        copy->setKitAttribute(TempaKit::ATTR_KIT_NAME, QStringLiteral("Changed"));
        QCOMPARE(listed->getKitName(), QStringLiteral("Ann"));
    }

    // A kit starts running only when all the sensors it has are in the same state, recording or
    // waiting, and it stops only from running and only when all of them are idle. The other
    // combinations leave it where it was.
    void stateMachine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("left");  // device state, or kNoDevice
        QTest::addColumn<int>("right"); // device state, or kNoDevice
        QTest::addColumn<int>("expected");
        const int configured = TempaKit::STATE_CONFIGURED, running = TempaKit::STATE_RUNNING,
                  stopped = TempaKit::STATE_STOPPED, uploaded = TempaKit::STATE_UPLOADED;
        const int idle = PebbloDevice::STATE_IDLE, recording = PebbloDevice::STATE_RUNNING,
                  waiting = PebbloDevice::STATE_WAIT_RECORD;
        QTest::newRow("both feet recording") << configured << recording << recording << running;
        QTest::newRow("both feet waiting") << configured << waiting << waiting << running;
        QTest::newRow("recording and waiting mixed") << configured << recording << waiting << configured;
        QTest::newRow("one foot still idle") << configured << recording << idle << configured;
        // A foot without a sensor is not waited for: one recording sensor is enough here.
        QTest::newRow("left sensor only") << configured << recording << kNoDevice << running;
        QTest::newRow("idle again") << running << idle << idle << stopped;
        QTest::newRow("one foot still recording") << running << idle << recording << running;
        QTest::newRow("configured and idle") << configured << idle << idle << configured;
        QTest::newRow("uploaded is left to the upload") << uploaded << idle << idle << uploaded;
        // A check that all sensors are recording would hold for an empty list too, so a kit
        // without sensors has to be kept out of running explicitly.
        QTest::newRow("no sensors") << configured << kNoDevice << kNoDevice << configured;
    }
    void stateMachine()
    {
        QFETCH(int, from);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, expected);
        // Both begin in a state that the table does not use, so each setState below is a real
        // change.
        PebbloDevice *leftDevice = addDevice(0x51, true, PebbloDevice::STATE_INIT);
        PebbloDevice *rightDevice = addDevice(0x52, true, PebbloDevice::STATE_INIT);
        TempaKitModel model(m_devices, nullptr, 1);
        TempaKit *kit =
            athlete(0x5a, QStringLiteral("Eve"), left == kNoDevice ? QString() : QStringLiteral("51"),
                    right == kNoDevice ? QString() : QStringLiteral("52"));
        // Rows that start from configured leave the state unset. This covers new kits as well,
        // whose missing state must be treated as configured and reads as 0 through toInt.
        if (from != TempaKit::STATE_CONFIGURED)
            kit->setKitState(TempaKit::ATTR_KIT_STATE, from);
        model.addKit(kit);
        QSignalSpy changes(kit, &Kit::kitStateChanged);

        // The device changes reach the model through the devices model, one at a time.
        if (left != kNoDevice)
            leftDevice->setState(left);
        // With both feet recording, the first change leaves the kit configured, as the right
        // sensor is still in its first state; only this second one completes the pair and moves
        // the kit to running.
        if (right != kNoDevice)
            rightDevice->setState(right);
        QCOMPARE(kit->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), expected);
        // Running the machine once more for every kit moves nothing further.
        model.updateAllKitStates();
        QCOMPARE(kit->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), expected);
        // The spy was made after the starting state was set, so it counts only what the devices
        // and the extra pass caused: one signal for a move, none otherwise.
        QCOMPARE(changes.count(), expected == from ? 0 : 1);
        if (expected != from) {
            // Saved at once.
            std::unique_ptr<TempaKit> stored(new TempaKit(0));
            // A second kit reads the file itself, so the check does not depend on the object in
            // memory. The file carries the kit's id, 0x5a, as its name.
            QVERIFY(stored->loadFromFile(kitsFolder() + QStringLiteral("5a.tmk"), true));
            QCOMPARE(stored->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), expected);
        }
    }

    // In each row both feet are first marked as uploaded. The rows differ in which track list
    // files exist when the run is opened again: one missing foot is enough to take the kit back to
    // stopped.
    void uploadAndRevert_data()
    {
        QTest::addColumn<QList<quint64>>("listsOnDisk");
        QTest::addColumn<int>("expected");
        QTest::newRow("both feet's data on disk")
            << QList<quint64>{0x61, 0x62} << int(TempaKit::STATE_UPLOADED);
        QTest::newRow("right foot's data missing") << QList<quint64>{0x61} << int(TempaKit::STATE_STOPPED);
        QTest::newRow("no data") << QList<quint64>{} << int(TempaKit::STATE_STOPPED);
    }
    void uploadAndRevert()
    {
        QFETCH(QList<quint64>, listsOnDisk);
        QFETCH(int, expected);
        TempaKitModel model(m_devices, nullptr, 1);
        std::unique_ptr<Measurement> run(new Measurement(nullptr, 0x5e));
        std::unique_ptr<TempaKit> kit(
            athlete(0x3c, QStringLiteral("Max"), QStringLiteral("61"), QStringLiteral("62")));
        QVERIFY(run->addKitCopy(kit.get()));
        QVERIFY(model.loadKitsForMeasurement(run.get()));
        QCOMPARE(model.rowCount(), 1);
        // Used only until the run is loaded again. After that the state is asked of the model by
        // id, as the reload may replace the kit.
        Kit *copy = model.getKitAt(0);

        run->setDeviceUploaded(0x61);
        // One foot is not enough: the kit moves to uploaded only once the second sensor has
        // reported.
        QCOMPARE(copy->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), int(TempaKit::STATE_CONFIGURED));
        run->setDeviceUploaded(0x62);
        QCOMPARE(copy->getKitAttribute(TempaKit::ATTR_KIT_STATE).toInt(), int(TempaKit::STATE_UPLOADED));

        for (quint64 serial : listsOnDisk) {
            // The folder has to be made first, because QFile creates a file but not its path. The
            // file stays empty: that it exists is enough for the data to count as present.
            QVERIFY(QDir().mkpath(QFileInfo(run->trackListFile(serial)).path()));
            QFile list(run->trackListFile(serial));
            QVERIFY(list.open(QIODevice::WriteOnly));
        }
        // Opening the run again reads the stored copy and checks its data.
        QVERIFY(model.loadKitsForMeasurement(run.get()));
        QCOMPARE(model.getDataByID(QStringLiteral("3c"), TempaKitModel::KitStateRole),
                 QVariant(QString::number(expected)));
        // The revert also takes the uploaded mark from a device whose list is missing, so the run
        // and its kit agree.
        QCOMPARE(run->isDeviceUploaded(0x62), listsOnDisk.contains(0x62));
        // The run is declared after the model and so is destroyed before it. The model has to drop
        // the run's kits while the run still exists.
        model.clearKitsInMeasurementList();
    }

    // The first entry covers the whole run, followed by one for each stretch between neighbouring
    // boundaries: four boundaries give 1 + 3 = 4 entries. With two boundaries the only stretch is
    // the whole run, so it is listed once.
    void splitReport_data()
    {
        QTest::addColumn<QList<quint32>>("boundaries");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none") << QList<quint32>{} << QStringList{};
        QTest::newRow("start and finish") << QList<quint32>{0, 640} << QStringList{"Start - Finish"};
        QTest::newRow("one split") << QList<quint32>{0, 300, 640}
                                   << QStringList{"Start - Finish", "Start - Split 1", "Split 1 - Finish"};
        QTest::newRow("two splits") << QList<quint32>{0, 200, 400, 640}
                                    << QStringList{"Start - Finish", "Start - Split 1", "Split 1 - Split 2",
                                                   "Split 2 - Finish"};
    }
    void splitReport()
    {
        QFETCH(QList<quint32>, boundaries);
        QFETCH(QStringList, labels);
        const quint64 kitId = 0x4b;
        std::unique_ptr<Measurement> run(new Measurement(nullptr, 0x4e));
        Track *track = run->addTrackForDevice(kitId, Track::DSP_SPLIT_BASED_AVERAGES, 0);
        QVERIFY(track);
        // Entry i reads boundary i: both 100+i, left 200+i, right 300+i, steps 10+i, rate 2.5+i, length 1.
        for (int i = 0; i < boundaries.size(); ++i)
            track->addVectorSample(boundaries.at(i),
                                   {100.0 + i, 200.0 + i, 300.0 + i, 10.0 + i, 2.5 + i, 1.0});

        TempaKitModel model(m_devices, nullptr, 1);
        const QJsonObject report = model.getSplitBasedModels(run.get(), QStringLiteral("4b"));
        // Both keys are present even when the track holds no samples; their arrays are then empty.
        // Only a missing track gives an empty report, as splitReportWithoutData checks.
        QCOMPARE(report.keys(), (QStringList{"gct", "steps"}));
        QJsonArray contact, steps;
        // Entry i takes its values from sample i. In the row with two splits, "Split 1 - Split 2"
        // is entry 2 and shows 102, 202 and 302 for the contact times, 12 steps and a rate of 4.5.
        // The sixth value, the length, appears in neither array.
        for (int i = 0; i < labels.size(); ++i) {
            contact.append(QJsonObject{
                {"LabelText", labels.at(i)}, {"Both", 100.0 + i}, {"Left", 200.0 + i}, {"Right", 300.0 + i}});
            steps.append(QJsonObject{{"LabelText", labels.at(i)}, {"Steps", 10.0 + i}, {"Rate", 2.5 + i}});
        }
        QCOMPARE(parsedArray(report, "gct"), contact);
        QCOMPARE(parsedArray(report, "steps"), steps);
    }

    void splitReportWithoutData()
    {
        std::unique_ptr<Measurement> run(new Measurement(nullptr, 0x4f));
        // Gives kit 4b a track list without the split averages, while 4c has no track list at all.
        // Both must end in the same empty report.
        run->addTrackForDevice(0x4b, Track::DSP_GROUND_CONTACT_TIME_LEFT, 0);
        TempaKitModel model(m_devices, nullptr, 1);
        QCOMPARE(model.getSplitBasedModels(run.get(), QStringLiteral("4b")), QJsonObject());
        QCOMPARE(model.getSplitBasedModels(run.get(), QStringLiteral("4c")), QJsonObject());
        QCOMPARE(model.getSplitBasedModels(run.get(), QStringLiteral("0")), QJsonObject());
        QCOMPARE(model.getSplitBasedModels(run.get(), QStringLiteral("not hex")), QJsonObject());
        QCOMPARE(model.getSplitBasedModels(nullptr, QStringLiteral("4b")), QJsonObject());
        // A kit without a track list gets none made by asking.
        QCOMPARE(run->findTrackList(0x4c), static_cast<TrackList *>(nullptr));
    }

    void runTimeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00.00";
        QTest::newRow("hundredths cut, not rounded") << qint64(1999) << "00:01.99";
        QTest::newRow("four minutes seven") << qint64(247000) << "04:07.00";
        // 3723 s are 62 min 3 s, and 456 ms are cut to 45 hundredths. Minutes run on past 59, as
        // the text has no field for hours.
        QTest::newRow("an hour and a bit") << qint64(3723456) << "62:03.45";
        QTest::newRow("negative is zero") << qint64(-5000) << "00:00.00";
    }
    void runTimeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TempaSplits::runTimeText(ms), text);
    }

    // Names before and after, the run lasting 83.456 s; times are kept unless the rule rewrites them.
    void oldSplitsRenamed_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("old names") << QStringList{"Split 0", "Split 1", "Split 2", "Split 3"}
                                   << QStringList{"Start", "1", "2", "End"};
        QTest::newRow("already current")
            << QStringList{"Start", "1", "2", "End"} << QStringList{"Start", "1", "2", "End"};
        // A middle name beginning with "Split" gets the number of its position, not its old one:
        // "Split 7" stands at index 2 and becomes "2". Other middle names stay, while the first
        // and last are replaced whatever they were.
        QTest::newRow("middle without Split kept")
            << QStringList{"Go", "Lap", "Split 7", "Last"} << QStringList{"Start", "Lap", "2", "End"};
        QTest::newRow("two splits") << QStringList{"Split 1", "Split 2"} << QStringList{"Start", "End"};
        // A single split is both first and last; the start wins, so its time becomes zero and not
        // the run's duration.
        QTest::newRow("one split is the start") << QStringList{"Split 1"} << QStringList{"Start"};
    }
    void oldSplitsRenamed()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QList<TempaSplits::Split> splits;
        for (int i = 0; i < before.size(); ++i)
            splits.append({quint32(100 * i), before.at(i), QStringLiteral("00:1%1.00").arg(i)});
        const QList<TempaSplits::Split> renamed = TempaSplits::renamedOldSplits(splits, 83456);
        QCOMPARE(renamed.size(), after.size());
        for (int i = 0; i < renamed.size(); ++i) {
            QCOMPARE(renamed.at(i).sample, quint32(100 * i));
            QCOMPARE(renamed.at(i).text, after.at(i));
            // The first test has to be for i == 0, so that a lone split expects the start time.
            // The last one expects the duration of 83456 ms, cut to 01:23.45.
            const QString time = i == 0                    ? QStringLiteral("00:00.00")
                                 : i == renamed.size() - 1 ? QStringLiteral("01:23.45")
                                                           : splits.at(i).time;
            QCOMPARE(renamed.at(i).time, time);
        }
    }

    // The kit model rewrites only the splits that change, keeps their other keys, and stores them.
    void oldSplitsStored()
    {
        const QString kit = QStringLiteral("4b");
        std::unique_ptr<Measurement> run(new Measurement(nullptr, 0x4d));
        const QList<QPair<quint32, QString>> old{
            {0, "Split 0"}, {640, "Split 1"}, {1280, "2"}, {1920, "Split 3"}};
        for (const auto &split : old)
            run->insertUserAnnotationQml(kit, Track::USER_TAG_ONE, split.first,
                                         {{"text", split.second}, {"time", "00:09.99"}, {"color", "red"}});
        TempaKitModel model(m_devices, nullptr, 1);
        // Three of four are rewritten: the first becomes "Start" at zero, "Split 1" becomes "1",
        // and the last becomes "End" at 30000 ms, or 00:30.00. The split "2" already has its name
        // and keeps its time, so it is not counted.
        QCOMPARE(model.renameOldSplits(run.get(), kit, 30000), 3);
        const QVariantList stored = run->getAnnotationsQml(kit, Track::USER_TAG_ONE);
        QCOMPARE(stored.size(), 4);
        const QStringList texts{"Start", "1", "2", "End"};
        const QStringList times{"00:00.00", "00:09.99", "00:09.99", "00:30.00"};
        for (int i = 0; i < stored.size(); ++i) {
            const QVariantMap split = stored.at(i).toMap();
            QCOMPARE(split.value("sampleNumber").toUInt(), old.at(i).first);
            QCOMPARE(split.value("text").toString(), texts.at(i));
            QCOMPARE(split.value("time").toString(), times.at(i));
            QCOMPARE(split.value("color").toString(), QStringLiteral("red"));
        }
        // Renamed once: nothing left to rewrite, and no run or kit means nothing to do.
        QCOMPARE(model.renameOldSplits(run.get(), kit, 30000), 0);
        QCOMPARE(model.renameOldSplits(nullptr, kit, 30000), 0);
        QCOMPARE(model.renameOldSplits(run.get(), QStringLiteral("0"), 30000), 0);
    }

    void editionClasses_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("modelClass");
        QTest::addColumn<QString>("kitClass");
        QTest::addColumn<QString>("extension");
        QTest::newRow("NEMBA") << int(Edition::Nemba) << "NembaKitModel"
                               << "NembaKit"
                               << "kqnk";
        QTest::newRow("TEMPA") << int(Edition::Tempa) << "TempaKitModel"
                               << "TempaKit"
                               << "tmk";
        QTest::newRow("FELDO") << int(Edition::Feldo) << "DecaKitModel"
                               << "DecaKit"
                               << "kqfk";
        // An edition without kits still gets the plain model, but createForEdition returns null
        // for it, which the test turns into empty texts.
        QTest::newRow("zProbe (no kits)") << int(Edition::ZProbe) << "KitModel" << QString() << QString();
    }
    void editionClasses()
    {
        QFETCH(int, edition);
        QFETCH(QString, modelClass);
        QFETCH(QString, kitClass);
        QFETCH(QString, extension);
        Edition::setCurrent(Edition::fromIndex(edition));
        // Each edition registered its kit model, the plain one included.
        for (bool inMeasurement : {false, true}) {
            std::unique_ptr<KitModel> model(KorvanFactory::getKitModel(inMeasurement, m_devices, nullptr));
            QVERIFY(model);
            // The class name is that of the object actually made. A cast to KitModel would also
            // accept the plain model where an edition has its own.
            QCOMPARE(QString::fromLatin1(model->metaObject()->className()), modelClass);
            QCOMPARE(model->isKitsOfMeasurement(), inMeasurement);
        }
        std::unique_ptr<Kit> kit(Kit::createForEdition(Edition::current(), 0x9));
        QCOMPARE(kit ? QString::fromLatin1(kit->metaObject()->className()) : QString(), kitClass);
        QCOMPARE(kit ? kit->extension() : QString(), extension);
        // Asking whether a kit class exists must agree with what creating one gives, for editions
        // with and without kits.
        QCOMPARE(Kit::hasKitClass(Edition::current()), bool(kit));
        if (kit)
            QCOMPARE(kit->getId(), quint64(0x9));
    }
};

KORVAN_TEST_MAIN(TestTempaKit)
#include "tst_tempakit.moc"
