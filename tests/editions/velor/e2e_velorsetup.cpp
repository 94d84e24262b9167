// The VELOR kit set-up and stop against simulated devices on pseudo-terminals: the exact per-sensor
// command sequences, the kit states, the refresh timing, a timed start and stop, and a refused
// message during a set-up.

#include "setupcommands.h"
#include "uploadrig.h"
#include "velorsetuprig.h"

#include "barrier.h"
#include "edition.h"
#include "editions.h"
#include "korvanfactory.h"
#include "measurement.h"
#include "notificationhub.h"
#include "queries.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "utils.h"
#include "velorkit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The sequence a sensor must receive, written out from the kit set-up's message table.
struct KitOptions
{
    // The order of the fields counts: kitSequences() assigns them by position as {leds, raw,
    // pressure, longRun, wipe}, and since all are bool, swapping two would mix up the options
    // without a compile error.
    bool leds = true;
    bool raw = false;
    bool pressure = false;
    bool longRun = true;
    bool wipe = false;
};

// Appends the commands in the order they must arrive. The flags only add entries or change a
// payload; they never reorder the rest. rrTrack matters only when both hip and belt are true, so a
// backpack gets the same list whatever the belt is.
QList<Cmd> expectedSequence(quint64 serial, bool hip, bool belt, bool rrTrack, quint64 measurementId,
                            const QDateTime &start, const QDateTime &stop, const KitOptions &o)
{
    QList<Cmd> seq;
    seq << Cmd{"<SetDeviceColor>", hip ? QByteArray::fromHex("001F8FFF") : QByteArray::fromHex("00FFA600")};
    seq << Cmd{"<SetFeatures>",
               o.leds ? QByteArray::fromHex("FFFFFFFFC0807C02") : QByteArray::fromHex("FFFFFFFFC0802402")};
    // The wipe goes before the track reset, so the tracks added further down come after both.
    if (o.wipe)
        seq << Cmd{"<DelMeas>", {}};
    seq << Cmd{"<ResetTracks>", {}};
    seq << Cmd{"<SetMeasID>", be(measurementId, 8)};
    seq << Cmd{"<SetPowerMan>", be(0, 2)};
    // The three tracks are added with or without raw; only the fourth argument changes.
    // kitSequences() checks the matching effect on the host, where track 0x110 exists only with
    // raw.
    for (int id : {0x110, 0x111, 0x112})
        seq << addTrack(serial, id, 1, o.raw ? 1 : 0, 2);
    seq << addTrack(serial, 0x80CA, 1, 1, 0) << addTrack(serial, 0x80CD, 1, 1, 0);
    if (hip && belt) {
        seq << Cmd{"<SetBtleAddr>", QByteArray::fromHex("0A1B2C3D4E5F0003")};
        seq << Cmd{"<SetHrTimes>",
                   o.longRun ? QByteArray::fromHex("3C027814") : QByteArray::fromHex("0A050314")};
        seq << addTrack(serial, 0x610, 0, 1, 0);
        if (rrTrack)
            seq << addTrack(serial, 0x611, 0, 1, 0);
    }
    // Pressure depends on the hip sensor alone, so these two tracks are expected even for a kit
    // without a belt.
    if (hip && o.pressure)
        seq << addTrack(serial, 0x210, 128, 1, 0) << addTrack(serial, 0x211, 128, 1, 0);
    seq << Cmd{"<SetInactVal>", QByteArray::fromHex("000400B4")};
    seq << Cmd{"<SetMotionIRQ>", QByteArray::fromHex("00308003")};
    seq << Cmd{"<SetTime>", {}}; // the current time: checked apart
    seq << feature(16, 1);
    // Whole seconds since the epoch, so the milliseconds of the QDateTime are dropped. The end is
    // expected before the start, and "<StoreSettings>" closes the list, which is why the later
    // tests take it as the sign of a complete set-up.
    seq << Cmd{"<SetRecEnd>", be(quint32(stop.toSecsSinceEpoch()), 4)};
    seq << Cmd{"<SetRecStart>", be(quint32(start.toSecsSinceEpoch()), 4)};
    seq << Cmd{"<StoreSettings>", {}};
    return seq;
}

// The frames of the device's log from the first "<SetDeviceColor>" on, without the state queries
// the refresh or the stop adds.
QList<devsim::ReceivedFrame> setupFrames(devsim::SimDevice *device)
{
    static const QList<QByteArray> queries = {"<GetLastAddr>",   "<GetIsCharging>", "<GetState>",
                                              "<GetBatVoltage>", "<GetChgCurrent>", "<GetFeatures>",
                                              "<GetFirmware>",   "<GetBtAddr>"};
    QList<devsim::ReceivedFrame> out;
    bool started = false;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        // Once set, the flag stays set. It is updated before the test below, so the
        // "<SetDeviceColor>" frame that sets it is kept as the first entry of the result.
        started = started || f.tag == "<SetDeviceColor>";
        // Only first attempts are kept, so a command that had to be sent again still counts once
        // in the sequence.
        if (started && !queries.contains(f.tag) && f.attempt == 1)
            out.append(f);
    }
    return out;
}

// Returns a kit the caller owns; the tests hold it in a unique_ptr. A backpack of 0 leaves that
// attribute unset, while an empty belt is still written as an empty address. The kit starts as
// STATE_CONFIGURED, so reading that state after a set-up means the set-up did not succeed.
VelorKit *makeKit(quint64 id, const QString &name, quint64 hip, quint64 backpack, const QString &belt)
{
    auto *kit = new VelorKit(id);
    kit->setKitAttribute(VelorKit::ATTR_KIT_NAME, name);
    kit->setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip));
    if (backpack)
        kit->setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack));
    kit->setKitAttribute(VelorKit::ATTR_HR_ADDRESS, belt);
    kit->setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t3"));
    kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_CONFIGURED));
    return kit;
}

// Looks the kit up in the measurement by its id instead of reading the object from makeKit(),
// because the measurement is what the set-up receives. The kit must have been added before.
int kitState(Measurement *m, quint64 kitId)
{
    return m->getKit(kitId)->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
}

} // namespace

// End-to-end tests of the kit set-up and stop. Each test builds and connects its own rig, adds
// kits to a measurement, starts the set-up and lets the messages drain before it reads the device
// logs and kit states. Reading earlier would see a half-sent sequence.
class TestVelorSetup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the whole class runs with VELOR
    // as the current edition.
    void initTestCase()
    {
        registerEditions();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    }

    // One row per kit configuration. The column names and types must match the QFETCH lines of
    // kitSequences(), and the values of a row follow the order of the columns.
    void kitSequences_data()
    {
        QTest::addColumn<QByteArray>("hipFirmware");
        QTest::addColumn<bool>("rrTrack");
        QTest::addColumn<bool>("leds");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("pressure");
        QTest::addColumn<bool>("longRun");
        QTest::addColumn<bool>("wipe");
        QTest::newRow("older firmware, LEDs, long run")
            << QByteArray("180926000000") << false << true << false << false << true << false;
        // This row differs from the one above only in the last digit of the hip firmware.
        // 180926000000 must not get the R-R track and 180926000001 must, which pins the limit
        // between the two.
        QTest::newRow("newer firmware gets R-R")
            << QByteArray("180926000001") << true << true << false << false << true << false;
        // Turns every other option round at once, so the other branches of expectedSequence() run
        // as well: the wipe command, the two pressure tracks and the second payloads for LEDs and
        // run length.
        QTest::newRow("no LEDs, raw, pressure, short run, wipe")
            << QByteArray("190611120000") << true << false << true << true << false << true;
    }

    // Runs one full set-up of a hip, backpack and belt kit, then compares what each sensor
    // received and checks the kit state, the sensor serials and the host tracks.
    void kitSequences()
    {
        QFETCH(QByteArray, hipFirmware);
        QFETCH(bool, rrTrack);
        KitOptions o;
        QFETCH(bool, leds);
        QFETCH(bool, raw);
        QFETCH(bool, pressure);
        QFETCH(bool, longRun);
        QFETCH(bool, wipe);
        o = {leds, raw, pressure, longRun, wipe};

        // Device 0 becomes the hip sensor with the firmware under test, device 1 the backpack with
        // a fixed one.
        VelorSetupRig rig({hipFirmware, "190611120000"});
        QVERIFY(rig.connect());
        const quint64 hip = rig.serial(0);
        const quint64 backpack = rig.serial(1);
        // Drops the frames exchanged while connecting. The check below that the backpack's very
        // first frame is "<SetDeviceColor>" needs an empty log here.
        for (auto *d : rig.devices)
            d->clearLog();

        Measurement measurement(nullptr, 0x7E57000000000001ULL);
        measurement.setMeasurementType(Edition::Velor);
        // An hour ahead, so the sensors are still waiting for their start when the state is
        // checked at the end.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        const QDateTime stop = start.addSecs(7200);
        measurement.setStartTime(start);
        measurement.setStopTime(stop);
        std::unique_ptr<VelorKit> kit(
            makeKit(0x1001, QStringLiteral("Alpha"), hip, backpack, QStringLiteral("0A1B2C3D4E5F")));
        QVERIFY(measurement.addKitCopy(kit.get()));

        // The spies must exist before the set-up starts, or an early signal would go uncounted.
        QSignalSpy done(rig.setup.get(), &SetupController::setupDone);
        QSignalSpy failed(rig.setup.get(), &SetupController::setupFailed);
        // Taken before the set-up, so the time sent to a sensor cannot be earlier. The expected
        // list leaves the "<SetTime>" payload empty, so the comparison needs this reference.
        const qint64 setAt = QDateTime::currentSecsSinceEpoch();
        rig.velor()->setupVELOR(&measurement, wipe, longRun, leds, raw, pressure);
        QVERIFY(rig.setup->setupTotal() > 0);
        // wait() sees only signals that arrive after it is called. If setupDone came earlier, it
        // runs into its time-out and returns false, and the count then decides.
        QVERIFY(done.wait(korvanTestTimeout(10000)) || done.count() == 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(rig.setup->setupTotal(), 0);

        compareSequence(setupFrames(rig.devices[0]),
                        expectedSequence(hip, true, true, rrTrack, measurement.getId(), start, stop, o),
                        setAt);
        // belt is true here too, but without hip it adds nothing: the backpack must get no belt
        // address, heart rate times or belt tracks.
        compareSequence(setupFrames(rig.devices[1]),
                        expectedSequence(backpack, false, true, false, measurement.getId(), start, stop, o),
                        setAt);
        // The backpack is configured first.
        QVERIFY(rig.devices[1]->receivedFrames().first().tag == "<SetDeviceColor>");

        QCOMPARE(kitState(&measurement, 0x1001), int(VelorKit::STATE_INITIALIZED));
        QVERIFY(measurement.getDeviceSerials().contains(hip));
        QVERIFY(measurement.getDeviceSerials().contains(backpack));
        // Host tracks only for the visible tracks.
        QCOMPARE(measurement.getTrack(hip, Track::BLE_HEARTRATE) != nullptr, true);
        // The host has the R-R track exactly when the firmware row expects the sensor to get it,
        // so both sides agree on the tracks.
        QCOMPARE(measurement.getTrack(hip, Track::BLE_RR_INTERVAL) != nullptr, rrTrack);
        QCOMPARE(measurement.getTrack(backpack, 0x110) != nullptr, raw);
        QCOMPARE(measurement.getTrack(hip, Track::MS5637_PRESS) != nullptr, pressure);
        QVERIFY(measurement.getTrack(backpack, Track::BLE_HEARTRATE) == nullptr);
        // Armed: the devices wait for their start time.
        QCOMPARE(int(rig.devices[0]->state().state), int(devsim::SimRecorder::StateWaitRecord));
    }

    // After a set-up the refresh comes after 3000 ms, then every configured period; driven, not waited.
    void refreshTiming()
    {
        // The timer is never waited for: the test reads its interval and triggers its time-out by
        // hand, so the 3000 ms and 10000 ms periods cost no test time.
        VelorSetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        QTimer *timer = rig.setup->refreshTimer();
        QCOMPARE(rig.setup->configuredRefreshInterval(), 10000);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 10000);

        // No kit is added, so the change of the interval comes from the set-up call itself and not
        // from messages to a sensor.
        Measurement measurement(nullptr, 0x7E57000000000002ULL);
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QCOMPARE(timer->interval(), SetupControllerVelor::VelorRefreshDelayMs);
        QVERIFY(timer->isActive());
        QVERIFY(rig.setup->isRefreshConnected());
        QVERIFY(rig.drained());

        // The queue was drained first, so the cleared log will hold only what the next time-out
        // sends.
        rig.devices[0]->clearLog();
        QMetaObject::invokeMethod(timer, "timeout"); // the time-out, as the timer would give it
        QCOMPARE(timer->interval(), 10000);
        QVERIFY(rig.drained());
        QList<QByteArray> tags;
        for (const auto &f : rig.devices[0]->receivedFrames())
            tags << f.tag;
        // Compares the whole list, so an extra query, a missing one or another order all fail.
        QCOMPARE(tags, (QList<QByteArray>{"<GetLastAddr>", "<GetIsCharging>", "<GetState>", "<GetBatVoltage>",
                                          "<GetFeatures>"}));

        // A requested delay holds for one time-out only: the interval goes to 500, and the next
        // time-out puts it back to 10000.
        rig.setup->requestAllDeviceState(500);
        QCOMPARE(timer->interval(), 500);
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(timer->interval(), 10000);

        // Refresh off: the time-out only restores the period.
        rig.setup->setStateRefreshEnabled(false);
        // The time-out above queued a refresh. Those messages must be gone first, or the check for
        // zero scheduled messages would count them.
        QVERIFY(rig.drained());
        rig.devices[0]->clearLog();
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(rig.setup->numberOfScheduledMessages(), 0);
    }

    // A kit armed a few seconds ahead: waiting, then running on the device clock; the stop sends the
    // features in order, the simulator closes the recording, and its upload matches what it recorded.
    void timedStartAndStop()
    {
        // Runs a one-sensor kit from set-up to upload. The simulated device clock is moved by
        // hand, so a start 5 s ahead needs no waiting.
        VelorSetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        const quint64 hip = rig.serial(0);
        const quint64 id = 0x7E57000000000003ULL;
        // The measurement comes from the rig's own collection, because the upload controller below
        // is given that same collection.
        Measurement &measurement = *UploadRig::hostMeasurement(rig.measurements, hip, id);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(5);
        // The device clock runs on with the wall clock besides the steps the test gives it.
        QElapsedTimer wall;
        wall.start();
        measurement.setStartTime(start);
        measurement.setStopTime(start.addSecs(3600));
        std::unique_ptr<VelorKit> kit(makeKit(0x2001, QStringLiteral("Bravo"), hip, 0, QString()));
        QVERIFY(measurement.addKitCopy(kit.get()));

        // Set before the set-up. The limits on the record count and the 128 samples per 2 s epoch
        // below rest on these 64 Hz.
        rig.setup->setBaseFrequency(64);
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        // The host's record of the sensor is read only after a fresh state request has drained.
        // record(0) is the host's view, while recorder(0) is the simulated sensor.
        rig.setup->requestDevicesState(&measurement);
        QVERIFY(rig.drained());
        QCOMPARE(rig.record(0)->getState(), int(DeviceStates::STATE_WAIT_RECORD));

        rig.recorder(0)->advanceClock(10); // the start time passes on the device clock
        rig.setup->requestDevicesState(&measurement);
        QVERIFY(rig.drained());
        QCOMPARE(rig.record(0)->getState(), int(DeviceStates::STATE_RUNNING));

        // The start lay 5 s ahead and the clock moved 10 s, so about 5 s are recorded by now.
        // These 2 s make it 7, or 7 * 64 = 448 records.
        rig.recorder(0)->advanceClock(2);
        // Set by hand, so that the stop meets a kit marked as running.
        measurement.getKit(0x2001)->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_RUNNING);
        rig.devices[0]->clearLog();
        rig.velor()->stopVELORRecording(&measurement);
        QVERIFY(rig.drained());
        // Read after the stop has drained, so it covers all the real time in which the sensor
        // could record. It widens the upper limit: 1500 ms add 96 records to the 512.
        const qint64 wallMs = wall.elapsed();
        const auto log = rig.devices[0]->receivedFrames();
        // Guards the three indexed reads that follow.
        QVERIFY(log.size() >= 3);
        // The set-up switched feature 16 on as its last feature command; the stop switches it off
        // first, then feature 6, and only then asks for the last address.
        QCOMPARE(log[0].tag, QByteArray("<SetFeature>"));
        QCOMPARE(log[0].payload.toHex(), feature(16, 0).payload.toHex());
        QCOMPARE(log[1].payload.toHex(), feature(6, 0).payload.toHex());
        QCOMPARE(log[2].tag, QByteArray("<GetLastAddr>"));
        QCOMPARE(rig.recorder(0)->recordings().size(), 1);
        const devsim::RecordingInfo info = rig.recorder(0)->recordings().first();
        QVERIFY(info.ok);
        QCOMPARE(info.measurementId, measurement.getId());
        // Started at the start time, stopped 7 s later on the device clock (plus the wall time
        // the steps took): 64 Hz for that long, give or take a second.
        QVERIFY2(info.records >= 6 * 64 && info.records <= 8 * 64 + wallMs * 64 / 1000,
                 qPrintable(QStringLiteral("%1 records after %2 ms").arg(info.records).arg(wallMs)));

        UploadController upload(rig.registry.get(), &rig.measurements);
        UploadRig::Reports reports(&upload);
        upload.uploadMeasurement(&measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 60000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));
        UploadRig::Stored stored = UploadRig::readBack(hip, id);
        const devsim::RecordingSpec spec = rig.recorder(0)->recordingSpecs().first();
        // The sensor's own counts and steps: one per 2-s epoch of 128 samples, at its end.
        for (quint16 dsp : {quint16(0x80CA), quint16(0x80CD)}) {
            // The index check needs the sample numbers in ascending order. The division drops an
            // unfinished epoch: with a last sample of 448, 448 / 128 gives 3, and the numbers must
            // be 128, 256 and 384.
            const QList<quint32> numbers = stored.samples.value(dsp).keys();
            QCOMPARE(numbers.size(), int(info.lastSample / 128));
            for (int i = 0; i < numbers.size(); ++i)
                QCOMPARE(numbers.at(i), quint32(128 * (i + 1)));
        }
        // Raw accelerometer at configuration 2: signed, 2048 counts per g.
        for (quint16 axis : {quint16(0x110), quint16(0x111), quint16(0x112)})
            stored.signAndScale[axis] = qMakePair(true, 1.0 / 2048.0);
        // Must come after the sign and scale of the three axes are filled in above; with them a
        // raw count of 1024 stands for 0.5 g.
        UploadRig::compareWithRecording(stored, spec, info);
    }

    // An armed kit is stopped too: left alone it would start recording later.
    void stopArmedKit()
    {
        VelorSetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        Measurement measurement(nullptr, 0x7E57000000000004ULL);
        measurement.setStartTime(QDateTime::currentDateTimeUtc().addSecs(600));
        measurement.setStopTime(QDateTime::currentDateTimeUtc().addSecs(1200));
        std::unique_ptr<VelorKit> kit(
            makeKit(0x3001, QStringLiteral("Charlie"), rig.serial(0), 0, QString()));
        QVERIFY(measurement.addKitCopy(kit.get()));
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        rig.setup->requestDevicesState(&measurement);
        QVERIFY(rig.drained());
        // Confirms that the kit is armed and not running, which is the case this test is about.
        QCOMPARE(kitState(&measurement, 0x3001), int(VelorKit::STATE_INITIALIZED));
        rig.velor()->stopVELORRecording(&measurement);
        QVERIFY(rig.drained());
        // 900 s lies between the start at 600 s and the stop at 1200 s, so a sensor that was still
        // armed would be recording now and could not be idle.
        rig.recorder(0)->advanceClock(900);
        QCOMPARE(int(rig.devices[0]->state().state), int(devsim::SimRecorder::StateIdle));
    }

    // A refused message on one sensor: one setupFailed, that sensor's set-up given up, the other kit
    // set up and another controller's message on the failing sensor still sent.
    void refusedMessageFailsOnlyThatDevice()
    {
        // Devices 0 and 1 form kit A as hip and backpack; device 2 is the only sensor of kit B.
        VelorSetupRig rig({"190611120000", "190611120000", "190611120000"});
        QVERIFY(rig.connect());
        const quint64 hipA = rig.serial(0);
        devsim::Fault fault;
        fault.mode = devsim::FaultMode::Nok;
        // Only a hip sensor with a belt gets this command, so neither the backpack nor kit B could
        // meet the fault. It comes in the middle of the sequence, which leaves later commands
        // whose absence can be checked.
        fault.onlyTag = "<SetHrTimes>";
        rig.devices[0]->setFault(fault);

        Measurement measurement(nullptr, 0x7E57000000000005ULL);
        measurement.setStartTime(QDateTime::currentDateTimeUtc().addSecs(600));
        measurement.setStopTime(QDateTime::currentDateTimeUtc().addSecs(1200));
        std::unique_ptr<VelorKit> kitA(
            makeKit(0x4001, QStringLiteral("Alpha"), hipA, rig.serial(1), QStringLiteral("0A1B2C3D4E5F")));
        std::unique_ptr<VelorKit> kitB(makeKit(0x4002, QStringLiteral("Bravo"), rig.serial(2), 0, QString()));
        QVERIFY(measurement.addKitCopy(kitA.get()));
        QVERIFY(measurement.addKitCopy(kitB.get()));

        AppController other(rig.registry.get());
        QSignalSpy failed(rig.setup.get(), &SetupController::setupFailed);
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        // Scheduled for the failing sensor after its set-up was started, to show that giving up
        // the set-up drops only the set-up's own messages.
        auto *foreign = new GetBatVoltage(hipA);
        QVERIFY(other.scheduleMessage(foreign));
        QVERIFY(rig.drained());
        Barrier::settle();
        QCOMPARE(failed.count(), 1);

        QList<QByteArray> hipTags;
        for (const auto &f : rig.devices[0]->receivedFrames())
            hipTags << f.tag;
        // The refused command did reach the sensor and is in its log; the commands that follow it
        // in the sequence must not be there.
        QVERIFY(hipTags.contains("<SetHrTimes>"));
        QVERIFY(!hipTags.contains("<StoreSettings>"));
        QVERIFY(!hipTags.contains("<SetRecStart>"));
        QVERIFY(hipTags.contains("<GetBatVoltage>")); // the other controller's message went out
        // The backpack of the failed kit still completes its own set-up, yet kit A stays
        // configured below: one failed sensor is enough to keep a kit from becoming initialized.
        QCOMPARE(setupFrames(rig.devices[1]).last().tag, QByteArray("<StoreSettings>"));
        QCOMPARE(setupFrames(rig.devices[2]).last().tag, QByteArray("<StoreSettings>"));
        QCOMPARE(kitState(&measurement, 0x4001), int(VelorKit::STATE_CONFIGURED));
        QCOMPARE(kitState(&measurement, 0x4002), int(VelorKit::STATE_INITIALIZED));
        // A failed set-up must also bring the total back to zero, as a successful one does.
        QCOMPARE(rig.setup->setupTotal(), 0);

        // The retry sets the failed kit up again once the fault is gone.
        rig.devices[0]->clearFault();
        QSignalSpy done(rig.setup.get(), &SetupController::setupDone);
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        QCOMPARE(kitState(&measurement, 0x4001), int(VelorKit::STATE_INITIALIZED));
        // Still the one failure from the first attempt, so the retry added none.
        QCOMPARE(failed.count(), 1);
    }

    // The start names only the kits whose set-up went out; each kit refused gets an error that names
    // it and says why.
    void startReportsEachKit_data()
    {
        // An empty errorPart marks the row in which Bravo starts. Its report is only the beginning
        // of the text, because the test accepts the two kit names in either order; the other rows
        // give the full text.
        QTest::addColumn<bool>("bravoOnline");
        QTest::addColumn<QString>("bravoBelt");
        QTest::addColumn<bool>("alphaOnline");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("both start") << true << QString() << true << "Measurement M started with "
                                    << QString();
        QTest::newRow("sensor offline")
            << false << QString() << true << "Measurement M started with Alpha; not started: Bravo."
            << "its sensor 7E5700DEAD is not connected";
        QTest::newRow("belt of 11 digits")
            << true << "A1B2C3D4E5F" << true << "Measurement M started with Alpha; not started: Bravo."
            << "\"A1B2C3D4E5F\" of kit Bravo is not valid";
        QTest::newRow("none can start")
            << false << QString() << false << "Measurement M was not started: no kit could be set up."
            << "its sensor 7E5700DEAD is not connected";
    }

    // Sets up Alpha and Bravo together and checks the single start report, the error for Bravo,
    // and that each kit's state agrees with what was reported.
    void startReportsEachKit()
    {
        QFETCH(bool, bravoOnline);
        QFETCH(QString, bravoBelt);
        QFETCH(bool, alphaOnline);
        QFETCH(QString, report);
        QFETCH(QString, errorPart);
        VelorSetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        const quint64 offline = 0x7E5700DEADULL;
        Measurement measurement(nullptr, 0x7E57000000000007ULL);
        measurement.setLabelText(QStringLiteral("M"));
        measurement.setStartTime(QDateTime::currentDateTimeUtc().addSecs(600));
        measurement.setStopTime(QDateTime::currentDateTimeUtc().addSecs(1200));
        // When Alpha is offline it gets a serial one above Bravo's missing one, so an error about
        // Alpha's sensor cannot pass for the expected one about 7E5700DEAD.
        std::unique_ptr<VelorKit> alpha(makeKit(0x6001, QStringLiteral("Alpha"),
                                                alphaOnline ? rig.serial(0) : offline + 1, 0,
                                                QStringLiteral("0A1B2C3D4E5F")));
        // Bravo's hip sensor is always a connected one; bravoOnline only decides whether a missing
        // backpack is added. The row thus tests that one absent sensor refuses the whole kit.
        std::unique_ptr<VelorKit> bravo(
            makeKit(0x6002, QStringLiteral("Bravo"), rig.serial(1), bravoOnline ? 0 : offline, bravoBelt));
        QVERIFY(measurement.addKitCopy(alpha.get()));
        QVERIFY(measurement.addKitCopy(bravo.get()));

        QSignalSpy reported(rig.velor(), &SetupControllerVelor::velorStartReported);
        // The hub is shared by the whole process; a spy made here counts only the errors raised
        // from now on.
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        QCOMPARE(reported.count(), 1);
        const QString message = reported.first().first().toString();
        if (errorPart.isEmpty()) {
            // Either order of the two names.
            QVERIFY2(message == report + "Alpha, Bravo." || message == report + "Bravo, Alpha.",
                     qPrintable(message));
            QCOMPARE(errors.count(), 0);
        } else {
            QCOMPARE(message, report);
            QVERIFY(errors.count() >= 1);
            // In the last row Alpha can raise an error too, so the list is searched for one entry
            // that holds both the reason and Bravo's name.
            bool named = false;
            for (const QList<QVariant> &e : errors)
                named = named || (e.first().toString().contains(errorPart) &&
                                  e.first().toString().contains(QLatin1String("Bravo")));
            QVERIFY2(named, qPrintable(errors.first().first().toString()));
        }
        const bool alphaStarted = alphaOnline;
        const bool bravoStarted = errorPart.isEmpty();
        QCOMPARE(kitState(&measurement, 0x6001),
                 int(alphaStarted ? VelorKit::STATE_INITIALIZED : VelorKit::STATE_CONFIGURED));
        QCOMPARE(kitState(&measurement, 0x6002),
                 int(bravoStarted ? VelorKit::STATE_INITIALIZED : VelorKit::STATE_CONFIGURED));
        // A refused Bravo must leave even its connected hip sensor without a single set-up
        // command.
        QCOMPARE(setupFrames(rig.devices[1]).isEmpty(), !bravoStarted);
    }

    // A belt address that does not parse refuses the kit before anything is sent.
    void invalidBeltRefusesKit()
    {
        // The address used here has 10 hex digits, where the one accepted in the other tests has
        // 12. Both the empty set-up log and the unchanged kit state are checked.
        VelorSetupRig rig({"190611120000"});
        QVERIFY(rig.connect());
        rig.devices[0]->clearLog();
        Measurement measurement(nullptr, 0x7E57000000000006ULL);
        std::unique_ptr<VelorKit> kit(
            makeKit(0x5001, QStringLiteral("Delta"), rig.serial(0), 0, QStringLiteral("22D0E242CA")));
        QVERIFY(measurement.addKitCopy(kit.get()));
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        QVERIFY(setupFrames(rig.devices[0]).isEmpty());
        QCOMPARE(kitState(&measurement, 0x5001), int(VelorKit::STATE_CONFIGURED));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class would have no meta-object code to link.
KORVAN_TEST_MAIN(TestVelorSetup)
#include "e2e_velorsetup.moc"
