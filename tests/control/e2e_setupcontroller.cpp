// The generic set-up steps, device operations, stops, progress and refresh rules of the set-up
// controller against simulated devices on pseudo-terminals.

#include "ptysetuprig.h"
#include "velorsetuprig.h"

#include "edition.h"
#include "editions.h"
#include "helper.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "notificationhub.h"
#include "simflash.h"
#include "testenvironment.h"
#include "timescale.h"
#include "utils.h"
#include "velorkit.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Step = std::function<void(SetupController &)>;

// Index and value each become two hex digits, so f(11, 1) gives "<SetFeature>0b01" and f(31, 0)
// gives "<SetFeature>1f00". Both must stay within 0 to 255, because the padding does not shorten a
// longer number.
QByteArray f(int index, int value)
{
    return "<SetFeature>" + QByteArray::fromHex(QByteArray::number(index, 16).rightJustified(2, '0') +
                                                QByteArray::number(value, 16).rightJustified(2, '0'))
                                .toHex();
}

// Builds the 14-byte payload by hand, high byte first: eight bytes of serial, two of id, two of
// ds, a fixed 1 and the config. With id 0x110, ds 3 and config 4 the hex after the serial reads
// 0110 0003 01 04.
QByteArray track(quint64 serial, int id, int ds, int config)
{
    QByteArray p;
    for (int i = 7; i >= 0; --i)
        p.append(char((serial >> (8 * i)) & 0xFF));
    p.append(char(id >> 8)).append(char(id & 0xFF)).append(char(ds >> 8)).append(char(ds & 0xFF));
    p.append(char(1)).append(char(config));
    return "<AddTrack>" + p.toHex();
}

// The device's log as "tag" + hex payload, first attempts only.
QList<QByteArray> log(devsim::SimDevice *device)
{
    QList<QByteArray> out;
    for (const auto &frame : device->receivedFrames()) {
        // A repeated frame is left out, so a resend on a slow machine does not change the list the
        // tests compare.
        if (frame.attempt == 1)
            out << frame.tag + frame.payload.toHex();
    }
    return out;
}

// The queries that follow an operation which refreshes the device's state. Lists are compared
// element by element, so their order here is part of what is tested.
const QList<QByteArray> stateQueries = {"<GetLastAddr>", "<GetIsCharging>", "<GetState>", "<GetBatVoltage>",
                                        "<GetFeatures>"};

} // namespace

// The tests drive a controller through a rig of their own and judge it mainly by the frames the
// simulated devices received. The usual order is connect, clear the log, act, wait for drained(),
// compare; without the clear, the traffic of connecting would be in the comparison.
class TestSetupController : public QObject
{
    Q_OBJECT

private slots:
    // The editions are registered before one is looked up and made current. Edition and time
    // factor are process-wide and hold for every test of this class.
    void initTestCase()
    {
        registerEditions();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        TimeScale::setFactor(0.01);
    }

    // The number picks the same case in both switches of steps(), one for the call and one for the
    // expected frames. 9 has no case of its own and takes the default branch, so a new row needs a
    // case in both switches.
    void steps_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("prepare") << 0;
        QTest::newRow("raw accelerometer") << 1;
        QTest::newRow("raw gyroscope") << 2;
        QTest::newRow("one gyroscope axis") << 3;
        QTest::newRow("gyroscope axis 3") << 4;
        QTest::newRow("magnetometer") << 5;
        QTest::newRow("pressure") << 6;
        QTest::newRow("frequency") << 7;
        QTest::newRow("base frequency") << 8;
        QTest::newRow("finish") << 9;
    }

    void steps()
    {
        QFETCH(int, which);
        // Two devices, so that a step is shown to reach each of them, with that device's own
        // serial in its track messages.
        PtySetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        for (auto *d : rig.devices)
            d->clearLog();
        SetupController &s = *rig.setup;
        // Made before the step runs, so that no setupDone can be missed.
        QSignalSpy done(&s, &SetupController::setupDone);
        const quint16 dsf = 3;
        switch (which) {
        case 0:
            s.prepareForSetup();
            break;
        case 1:
            s.addRawAccelTracks(dsf);
            break;
        case 2:
            s.addRawGyroTracks(dsf);
            break;
        case 3:
            s.addRawGyroTrack(dsf, 1);
            break;
        case 4:
            s.addRawGyroTrack(dsf, 3);
            break;
        case 5:
            s.addRawMagnetoTracks(dsf);
            break;
        case 6:
            s.addPressureTracks(dsf);
            break;
        case 7:
            s.addFrequencyTracks(dsf);
            break;
        case 8:
            s.setBaseFrequency(64);
            break;
        default:
            s.finishSetup();
            break;
        }
        QVERIFY(rig.drained());
        for (int i = 0; i < 2; ++i) {
            const quint64 serial = rig.serial(i);
            QList<QByteArray> expected;
            switch (which) {
            case 0:
                // The exact order is checked: features 11, 12 and 13 go on first, the tracks are
                // reset between switching off features 4 and 2, and the state queries come last.
                expected = {f(11, 1), f(12, 1),        f(13, 1), f(6, 0),  f(24, 0), f(5, 0),
                            f(4, 0),  "<ResetTracks>", f(2, 0),  f(23, 0), f(31, 0)};
                expected += stateQueries;
                break;
            case 1:
                expected = {track(serial, 0x110, 3, 4), track(serial, 0x111, 3, 4),
                            track(serial, 0x112, 3, 4)};
                break;
            case 2:
                expected = {track(serial, 0x120, 3, 4), track(serial, 0x121, 3, 4),
                            track(serial, 0x122, 3, 4)};
                break;
            case 3:
                // Axis 1 alone gives 0x121, the middle one of the three ids that the whole
                // gyroscope step adds.
                expected = {track(serial, 0x121, 3, 4)};
                break;
            case 4:
                // Expected stays empty: the axes run from 0 to 2, and axis 3 must send nothing at
                // all rather than a track with id 0x123.
                break;
            case 5:
                expected = {track(serial, 0x130, 3, 4), track(serial, 0x131, 3, 4),
                            track(serial, 0x132, 3, 4)};
                break;
            case 6:
                expected = {track(serial, 0x210, 3, 0), track(serial, 0x211, 3, 0),
                            track(serial, 0x212, 3, 0)};
                break;
            case 7:
                // Feature 8 has to arrive before the three tracks.
                expected = {f(8, 1), track(serial, 0x350, 3, 0), track(serial, 0x360, 3, 0),
                            track(serial, 0x370, 3, 0)};
                break;
            case 8:
                // 64 is 0x40, sent as two bytes.
                expected = {"<SetBaseFreq>0040"};
                break;
            default:
                expected = {"<StoreSettings>"};
                break;
            }
            QCOMPARE(log(rig.devices[i]), expected);
        }
        // The test runner goes on after prepare and finish once their messages were handled.
        if (which == 0 || which == 9)
            QTRY_COMPARE(done.count(), 1);
    }

    // After finishSetup the progress runs 0, 1/T, ..., 1 over the set-up's own messages, and the
    // total is cleared at the end.
    void progress()
    {
        PtySetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        // The hub is shared by the whole process, so the spy starts only after connecting and sees
        // just the reports from here on.
        QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressConfig);
        SetupController &s = *rig.setup;
        s.setBaseFrequency(100);
        s.addRawAccelTracks(1);
        s.finishSetup();
        // Two devices, each with one base frequency message, three accelerometer tracks and one
        // store: 2 * 5 = 10.
        const int total = 2 * (1 + 3 + 1);
        QCOMPARE(s.setupTotal(), total);
        // The spy can be made after finishSetup() because setupDone comes later, from the event
        // loop. wait() would time out on a signal emitted before it.
        QSignalSpy done(&s, &SetupController::setupDone);
        QVERIFY(done.wait(korvanTestTimeout(10000)));
        QCOMPARE(s.setupTotal(), 0);
        QList<double> values;
        for (const auto &args : progress) {
            QCOMPARE(args.at(0).toString(), QStringLiteral("Setup in progress"));
            values << args.at(1).toDouble();
        }
        QCOMPARE(values.first(), 0.0);
        QCOMPARE(values.last(), 1.0);
        // contains() compares doubles exactly, so the expected value is a count times the
        // reciprocal and not a division: for k = 3 of 10, 3 * (1.0 / 10) is 0.30000000000000004,
        // while 3.0 / 10 is 0.3.
        for (int k = 0; k <= total; ++k)
            QVERIFY2(values.contains(double(total - (total - k)) * (1.0 / total)),
                     qPrintable(QString::number(k)));
        // Equal neighbours are allowed, since a fraction may be reported more than once; only a
        // step backwards fails.
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values[i] >= values[i - 1]);
        // Later traffic reports no stale fractions.
        progress.clear();
        // These queries pass through the same controller while its total is 0, and so must not
        // count as set-up progress.
        s.requestAllDeviceState();
        QVERIFY(rig.drained());
        QCOMPARE(progress.count(), 0);
    }

    void deviceOperations()
    {
        PtySetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial(0);
        const QString text = idToHexString(serial);
        devsim::SimDevice *device = rig.devices[0];
        device->clearLog();
        SetupController &s = *rig.setup;
        // Text that is no hex number and a serial without a record are both dropped silently: the
        // expected log below holds a single colour message, the one for the real serial. Its
        // upper-case text shows that the case of the digits does not matter.
        s.setDeviceColor(QStringLiteral("not hex"), 0x123456);
        s.setDeviceColor(QStringLiteral("77"), 0x123456); // no record
        s.setDeviceColor(text.toUpper(), 0x123456);
        s.setTimedIdentifyDevice(text);
        s.setIdentifyDevice(text, true);
        s.setBluetoothEnabled(text, false);
        QVERIFY(rig.drained());
        // The colour goes out as four bytes, 0x123456 becoming 00123456. The single store and the
        // state queries follow after all four operations.
        QList<QByteArray> expected = {"<SetDeviceColor>00123456", f(0, 1), f(15, 1), f(19, 0),
                                      "<StoreSettings>"};
        expected += stateQueries;
        QCOMPARE(log(device), expected);

        device->clearLog();
        s.deleteMeasurementsOnDevice(text);
        s.deleteMeasurementsOnDevice(QStringLiteral("77"));
        QVERIFY(rig.drained());
        // One delete only: the call for the unknown serial 77 adds neither a message nor a
        // refresh.
        expected = QList<QByteArray>{"<DelMeas>"} + stateQueries;
        QCOMPARE(log(device), expected);
    }

    // A device's event log, read to its end, is kept as a text file under the exports, and the
    // screen learns where; the entries as the device log names them.
    void eventLogSavedForTheUser()
    {
        PtySetupRig rig({"190611120000"});
        devsim::DeviceFlash &flash = devsim::SimFlash::install(rig.devices[0])->flash();
        // Time, event id and argument, as they show in the text below. Argument 0 of event 1 is
        // printed as a number, while argument 1 of event 8 is printed as "Active".
        QVERIFY(flash.appendEvent(10, 1, 0));
        QVERIFY(flash.appendEvent(20, 8, 1));
        QVERIFY(rig.connect());
        const QString serial = idToHexString(rig.serial(0));
        QSignalSpy saved(rig.setup.get(), &SetupController::eventLogSaved);
        rig.setup->requestEventLog();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(0).toString(), serial);
        const QString path = saved.first().at(1).toString();
        QVERIFY(saved.first().at(2).toBool());
        // Both sides are made absolute, so that a different spelling of the same folder does not
        // fail the test.
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QDir(KorvanHelper::instance()->getExportsPath()).absolutePath());
        QVERIFY2(
            QFileInfo(path).fileName().startsWith(QStringLiteral("EventLog_") + serial + QLatin1Char('_')),
            qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The log line's own format: no blank between the id and "Event Name:".
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral(
                     "EventLog Entry found. Time: 10 EventId: 1Event Name: Device Booted EventArgument: 0\n"
                     "EventLog Entry found. Time: 20 EventId: 8Event Name: PowerState changed "
                     "EventArgument: Active\n"));
    }

    // Stops send nothing to an idle device; a recording or low-battery device gets the features.
    void stops_data()
    {
        // The columns separate the two ways to stop: "sent" is for stopDeviceRecording(),
        // "allSent" for stopAllRecordingDevices(). They differ for low battery, where only the
        // stop of a single device sends anything.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("allSent");
        QTest::newRow("idle") << 2 << false << false;
        QTest::newRow("running") << 4 << true << true;
        QTest::newRow("low battery") << 6 << true << false;
    }

    void stops()
    {
        QFETCH(int, state);
        QFETCH(bool, sent);
        QFETCH(bool, allSent);
        PtySetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        // Changing the simulated device alone is not enough: the host learns the state from the
        // queries that follow, and the check of the record makes sure it did before the stop is
        // tried.
        rig.devices[0]->mutableState().state = quint8(state);
        rig.setup->requestAllDeviceState();
        QVERIFY(rig.drained());
        QCOMPARE(rig.record(0)->getState(), state);
        rig.devices[0]->clearLog();
        QCOMPARE(rig.setup->stopDeviceRecording(rig.serial(0)), sent);
        QVERIFY(rig.drained());
        const QList<QByteArray> stopped = QList<QByteArray>{f(16, 0), f(6, 0)} + stateQueries;
        QCOMPARE(log(rig.devices[0]), sent ? stopped : QList<QByteArray>());
        // The first stop may have changed the device's state, so it is set and read again before
        // the second kind of stop.
        rig.devices[0]->mutableState().state = quint8(state);
        rig.setup->requestAllDeviceState();
        QVERIFY(rig.drained());
        rig.devices[0]->clearLog();
        rig.setup->stopAllRecordingDevices();
        QVERIFY(rig.drained());
        // Unlike the stop of one device, this one also switches feature 4 off and sends no state
        // queries afterwards.
        const QList<QByteArray> allStopped = {f(16, 0), f(6, 0), f(4, 0)};
        QCOMPARE(log(rig.devices[0]), allSent ? allStopped : QList<QByteArray>());
        // No device has serial 0, and the call reports that nothing was sent.
        QCOMPARE(rig.setup->stopDeviceRecording(0), false);
    }

    // A refresh period of 0 never becomes a zero-interval timer.
    void nonPositiveRefreshInterval()
    {
        // The setting has to be 0 while the rig builds its controller. It is put back right after
        // that, before any check can leave the test early, so that later tests do not inherit it.
        Helper::instance()->setSetting(QStringLiteral("Interfaces/DeviceStateRefreshInterval"), 0);
        PtySetupRig rig({"190611120000"});
        Helper::instance()->setSetting(QStringLiteral("Interfaces/DeviceStateRefreshInterval"), 10000);
        QVERIFY(rig.connect());
        QTimer *timer = rig.setup->refreshTimer();
        QVERIFY(!timer->isActive());
        QVERIFY(!rig.setup->isRefreshConnected());
        // A refresh asked for with a delay still uses the timer, although the periodic refresh is
        // off.
        rig.setup->requestAllDeviceState(500);
        QVERIFY(timer->isActive());
        // Calling the signal by name fires it without waiting out the delay. The timer must then
        // be idle, so the delayed refresh happens once and does not turn into a periodic one.
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(!timer->isActive());
    }

    // Kit operations: the memory wipe of selected kits, the stop of kits not started for this
    // measurement, and identification sent at once.
    void kitOperations()
    {
        VelorSetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        KitModel kits(&rig.model, &rig.measurements, 0);
        // Ties a kit to a device through the device's serial as hex text. The kits are made on the
        // heap and belong to this test, which deletes them at its end.
        auto makeKit = [&](quint64 id, int device, int state, bool selected) {
            auto *kit = new VelorKit(id);
            kit->setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(rig.serial(device)));
            kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, state);
            kit->setSelected(selected);
            kits.addKit(kit);
            return kit;
        };
        VelorKit *notStarted = makeKit(0x61, 0, VelorKit::STATE_CONFIGURED, true);
        VelorKit *running = makeKit(0x62, 1, VelorKit::STATE_RUNNING, false);
        for (auto *d : rig.devices)
            d->clearLog();

        // Only the first kit is selected, so only its device gets the delete.
        rig.velor()->deleteSelectedVelorKitsMemory(&kits);
        QVERIFY(rig.drained());
        QCOMPARE(log(rig.devices[0]), QList<QByteArray>{"<DelMeas>"} + stateQueries);
        QVERIFY(log(rig.devices[1]).isEmpty());

        // Both devices still record for an earlier measurement.
        for (int i = 0; i < 2; ++i)
            rig.devices[i]->mutableState().state = 4;
        // Brings the state just set on the devices into the host's records, so that both count as
        // recording when the stop is decided.
        rig.setup->requestAllDeviceState();
        QVERIFY(rig.drained());
        for (auto *d : rig.devices)
            d->clearLog();
        Measurement measurement(nullptr, 0x5E70000000000061ULL);
        QVERIFY(measurement.addKitCopy(notStarted));
        QVERIFY(measurement.addKitCopy(running));
        // Both devices report the same state, so it is the kit's state that decides: the
        // configured kit's device is stopped, the running kit's device is left alone.
        rig.velor()->stopRunningVelorKitsOtherMeasurement(&measurement, &kits);
        QVERIFY(rig.drained());
        const QList<QByteArray> stopped = QList<QByteArray>{f(16, 0), f(6, 0)} + stateQueries;
        QCOMPARE(log(rig.devices[0]), stopped);
        QVERIFY(log(rig.devices[1]).isEmpty());

        rig.devices[1]->clearLog();
        rig.setup->identifyKit(running, true);
        QCOMPARE(rig.setup->numberOfScheduledMessages(), 0); // written at once, not queued
        QVERIFY(rig.drained());
        const QList<QByteArray> identify = {f(15, 1)};
        QCOMPARE(log(rig.devices[1]), identify);
        qDeleteAll(kits.getItems()); // the model lists its kits without owning them
    }

    // The belt test: a 12-digit address, its own kit never stored, and a stop that keeps the
    // device's other recordings.
    void beltTest()
    {
        // Lists every kit file under the test's root, subfolders included. Comparing the lists
        // from before and after the start shows that no kit was written.
        const auto kitFiles = [] {
            QStringList files;
            QDirIterator it(TestEnvironment::current()->root(), {QStringLiteral("*.kqk")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            return files;
        };
        const QStringList kitsBefore = kitFiles();
        VelorSetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        rig.devices[0]->clearLog();
        SetupControllerVelor &s = *rig.velor();
        s.startHrTest(QStringLiteral("22D0E242CA")); // ten characters: no belt address
        QVERIFY(rig.drained());
        QVERIFY(log(rig.devices[0]).isEmpty());
        QVERIFY(!s.pendingSetupMeasurement());

        s.startHrTest(QStringLiteral("22D0E242CA01"));
        // The pending measurement is there as soon as the call returns, before the messages have
        // gone out.
        QVERIFY(s.pendingSetupMeasurement());
        QVERIFY(rig.drained());
        const QList<QByteArray> sent = log(rig.devices[0]);
        // The address is sent in lower case with 0002 after it. The start sends other messages
        // too, so these two are only looked for, wherever they stand in the log.
        QVERIFY(sent.contains("<SetBtleAddr>22d0e242ca010002"));
        QVERIFY(sent.contains("<SetHrTimes>3c027814"));
        QCOMPARE(int(rig.devices[0]->state().state), int(devsim::SimRecorder::StateRunning));
        QCOMPARE(kitFiles(), kitsBefore); // the belt test's kit was never stored

        // The host must have read the running state first, since a device it takes for idle is
        // sent no stop.
        s.requestAllDeviceState();
        QVERIFY(rig.drained());
        rig.devices[0]->clearLog();
        s.stopHrTest();
        QVERIFY(rig.drained());
        const QList<QByteArray> stopped = QList<QByteArray>{f(16, 0), f(6, 0)} + stateQueries;
        QCOMPARE(log(rig.devices[0]), stopped);
        // Stopping ends the recording but deletes nothing: the one recording is still on the
        // device, and only the host's pending measurement is gone.
        QCOMPARE(rig.devices[0]->state().measurementsDeleted, 0);
        QCOMPARE(rig.recorder(0)->recordings().size(), 1);
        QVERIFY(!s.pendingSetupMeasurement());
    }
};

KORVAN_TEST_MAIN(TestSetupController)
#include "e2e_setupcontroller.moc"
