// The running and data-logger set-ups against simulated devices on pseudo-terminals: the command
// sequences each sensor receives, the start once everything is answered, no start after a failed
// set-up, a refused sampling frequency of 0, and the factory's choice of controller per edition.

#include "nembakit.h"
#include "ptysetuprig.h"
#include "setupcommands.h"
#include "tempakit.h"

#include "barrier.h"
#include "edition.h"
#include "editions.h"
#include "korvanfactory.h"
#include "setupcontrollernemba.h"
#include "setupcontrollertempa.h"
#include "testenvironment.h"
#include "track.h"
#include "utils.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the foot-sensor and data-logger set-ups against simulated devices and compares the frames
// each device logged with a command list written out by hand. A set-up test first sets the current
// edition, then builds a rig from device variants and a controller maker, connects, and clears the
// device logs, so that connection traffic stays out of the comparison. The set-up call only begins
// the exchange: the tests wait for the pending measurement to clear or the failure signal to come,
// let the rig drain, and then read the logs. One further test asks the factory for a controller
// per edition, without devices.
bool isQuery(const QByteArray &tag)
{
    // Tags match exactly, brackets included. A further query the host sends while a set-up runs
    // has to be added here, or it turns up as an unexpected command in the compared sequences.
    static const QList<QByteArray> queries = {"<GetLastAddr>",   "<GetIsCharging>", "<GetState>",
                                              "<GetBatVoltage>", "<GetChgCurrent>", "<GetFeatures>",
                                              "<GetFirmware>",   "<GetBtAddr>"};
    return queries.contains(tag);
}

// What the device received since its log was cleared, without the state queries.
QList<devsim::ReceivedFrame> commands(devsim::SimDevice *device)
{
    // Only first attempts are kept, so a command that had to be resent still counts once and
    // timing on the pseudo-terminal does not change the list.
    QList<devsim::ReceivedFrame> out;
    for (const devsim::ReceivedFrame &f : device->receivedFrames())
        if (!isQuery(f.tag) && f.attempt == 1)
            out.append(f);
    return out;
}

// Searches the whole log, queries and resends included, so a negative result means the frame did
// not arrive on any attempt. Tag and payload both have to match, which tells switching one feature
// from switching another.
bool received(devsim::SimDevice *device, const Cmd &cmd)
{
    for (const devsim::ReceivedFrame &f : device->receivedFrames())
        if (f.tag == cmd.tag && f.payload == cmd.payload)
            return true;
    return false;
}

// The features word is what the simulated device starts with. The data-logger sequence test passes
// a non-zero one to see which bits survive the set-up; the other tests leave it at 0.
devsim::SimDeviceConfig device(const QByteArray &variant, quint64 features = 0)
{
    devsim::SimDeviceConfig config;
    config.variant = variant;
    config.features = features;
    return config;
}

// The running set-up of one foot sensor, written out from the running edition's sequence.
QList<Cmd> tempaSequence(quint64 serial, const QByteArray &colour, quint64 measurementId, bool raw)
{
    // Listed in sending order: the reset comes before the measurement id and the tracks, and the
    // store closes the list. The start is not part of it, so the caller takes that frame off the
    // log first.
    QList<Cmd> seq;
    seq << Cmd{"<SetDeviceColor>", colour};
    seq << Cmd{"<SetFeatures>", QByteArray::fromHex("0000000040083C02")};
    seq << Cmd{"<ResetTracks>", {}} << Cmd{"<SetMeasID>", be(measurementId, 8)};
    // 0x03E8 is 1000, the sampling rate the measurement must report after the set-up; 0x3C is 60,
    // sent as a single byte.
    seq << Cmd{"<SetBaseFreq>", QByteArray::fromHex("03E8")}
        << Cmd{"<SetIdleOffTime>", QByteArray::fromHex("3C")};
    // The number after the id is the down-sampling: 1 keeps the base frequency of 1000, while 5
    // for the next three tracks gives 1000 / 5 = 200. Without raw data the same tracks are still
    // sent, only with their flag at 0.
    for (int id : {0x110, 0x111, 0x112, 0x120, 0x121, 0x122})
        seq << addTrack(serial, id, 1, raw ? 1 : 0, 4);
    for (int id : {0x130, 0x131, 0x132})
        seq << addTrack(serial, id, 5, raw ? 1 : 0, 4);
    // These three are flagged 1 whatever raw says, and 0x8016 goes before 0x8015.
    seq << addTrack(serial, 0x8014, 1, 1, 0) << addTrack(serial, 0x8016, 1, 1, 0)
        << addTrack(serial, 0x8015, 1, 1, 0);
    seq << Cmd{"<StoreSettings>", {}};
    return seq;
}

// A set, because the order in which the measurement lists its serials plays no part in the
// comparisons.
QSet<quint64> serialSet(Measurement &measurement)
{
    const QList<quint64> serials = measurement.getDeviceSerials();
    return QSet<quint64>(serials.begin(), serials.end());
}

// A plain function, like makeNemba(), so that a conditional expression can choose between the two
// as one pointer type. The rig takes the returned controller and holds it in rig.setup.
SetupController *makeTempa(DeviceManager *devices, MeasurementController *measurements)
{
    return new SetupControllerTempa(devices, measurements);
}

SetupController *makeNemba(DeviceManager *devices, MeasurementController *measurements)
{
    return new SetupControllerNemba(devices, measurements);
}

} // namespace

// The current edition is global state that no test here restores, so each test sets the one it
// needs before it builds anything that depends on it.
class TestEditionSetup : public QObject
{
    Q_OBJECT

private slots:
    // The set-ups make their editions' kits through the kit registry.
    void initTestCase() { registerEditions(); }

    void tempaSetupThenStart_data()
    {
        QTest::addColumn<bool>("rawData");
        QTest::newRow("raw data") << true;
        QTest::newRow("no raw data") << false;
    }

    // Both foot sensors get their sequence; the recording starts only once all of it is answered.
    void tempaSetupThenStart()
    {
        QFETCH(bool, rawData);
        Edition::setCurrent(Edition::fromIndex(Edition::Tempa));
        PtySetupRig rig({device("E8RU"), device("E8RU")}, makeTempa);
        QVERIFY(rig.connect());
        auto *setup = qobject_cast<SetupControllerTempa *>(rig.setup.get());
        QVERIFY(setup);
        // Device 0 plays the left foot and device 1 the right; the colours further down are listed
        // in the same order.
        const quint64 left = rig.serial(0), right = rig.serial(1);
        for (auto *d : rig.devices)
            d->clearLog();

        Measurement measurement(nullptr, 0x7E57000000000101ULL);
        TempaKit athlete(0x5001);
        // The controller finds its two sensors through these attributes, stored as hex strings.
        // They are set before addKitCopy(), since the measurement is given a copy of the kit.
        athlete.setKitAttribute(SetupControllerTempa::ATTR_LEFT_SERIAL, idToHexString(left));
        athlete.setKitAttribute(SetupControllerTempa::ATTR_RIGHT_SERIAL, idToHexString(right));
        QVERIFY(measurement.addKitCopy(&athlete));

        QSignalSpy failed(setup, &SetupController::setupFailed);
        // Taken before the set-up, so it is no later than any time the host sends during it.
        const qint64 setAt = QDateTime::currentSecsSinceEpoch();
        setup->setupTempa(&measurement, QStringLiteral("7"), QStringLiteral("tempo run"), rawData);
        // These checks follow the call directly, before the test's event loop runs again, so the
        // measurement has to be pending and its type, rate and attributes already written. The two
        // strings land in attributes "0" and "1".
        QCOMPARE(setup->pendingSetupMeasurement(), &measurement);
        QCOMPARE(measurement.getMeasurementType(), int(Edition::Tempa));
        QCOMPARE(measurement.getSamplingRate(), quint16(1000));
        QCOMPARE(measurement.getAttribute(QStringLiteral("0")).toString(), QStringLiteral("7"));
        QCOMPARE(measurement.getAttribute(QStringLiteral("1")).toString(), QStringLiteral("tempo run"));
        // Nothing starts while set-up messages are outstanding.
        for (auto *d : rig.devices)
            QVERIFY(!received(d, feature(6, 1)));

        // The pending measurement also clears when a set-up fails, as noStartAfterFailedSetup()
        // shows, so this wait alone does not prove success; the count of failures below does.
        QTRY_VERIFY_WITH_TIMEOUT(setup->pendingSetupMeasurement() == nullptr, 15000);
        QVERIFY(rig.drained());
        QCOMPARE(failed.count(), 0);
        const QList<QByteArray> colours{QByteArray::fromHex("0000FF22"), QByteArray::fromHex("00FF00FF")};
        for (int i = 0; i < 2; ++i) {
            QList<devsim::ReceivedFrame> got = commands(rig.devices[i]);
            // takeLast() needs a non-empty list.
            QVERIFY(!got.isEmpty());
            // The start comes last, sent once the whole set-up was answered.
            const devsim::ReceivedFrame start = got.takeLast();
            QCOMPARE(start.tag, feature(6, 1).tag);
            // Compared as hex so that a mismatch prints readable bytes.
            QCOMPARE(start.payload.toHex(), feature(6, 1).payload.toHex());
            compareSequence(got, tempaSequence(rig.serial(i), colours[i], measurement.getId(), rawData),
                            setAt);
            // The start frame arriving is not enough: the simulated recorder has to have acted on
            // it.
            QCOMPARE(int(rig.devices[i]->state().state), int(devsim::SimRecorder::StateRunning));
            // Host tracks for the visible tracks only.
            QCOMPARE(measurement.getTrack(rig.serial(i), 0x110) != nullptr, rawData);
            // Without raw data the device was still told about 0x110 and 0x130, but the host must
            // not hold tracks for them.
            QCOMPARE(measurement.getTrack(rig.serial(i), 0x130) != nullptr, rawData);
            QVERIFY(measurement.getTrack(rig.serial(i), Track::DSP_GROUND_CONTACT_TIME) != nullptr);
            QVERIFY(measurement.getTrack(rig.serial(i), Track::DSP_GROUND_CONTACT_STATE) != nullptr);
        }
        QCOMPARE(serialSet(measurement), (QSet<quint64>{left, right}));
        // The refresh follows 500 ms after the start.
        QCOMPARE(setup->refreshTimer()->interval(), 500);
    }

    void nembaSetupThenStart_data()
    {
        QTest::addColumn<quint16>("frequency");
        QTest::addColumn<QList<bool>>("sensors"); // accel, gyro, mag, 6x, 9x, pressure, temperature
        QTest::addColumn<QList<bool>>("options"); // high sensitivity, wipe, sync, LEDs disabled
        QTest::addColumn<bool>("timed");
        // What the devices must be told: base frequency, motion and magnetometer down-sampling,
        // configuration id and the features word (device bits 1, 15-19 set: 19 and 1 are kept).
        QTest::addColumn<int>("base");
        // Down-sampling divides the base frequency: 1 Hz is reached as base 20 with 20, since 20 /
        // 20 = 1, while 0 leaves a track at the base frequency.
        QTest::addColumn<int>("motionDs");
        QTest::addColumn<int>("magDs");
        QTest::addColumn<int>("config");
        // The device reports 0x000F8003 and 0x00080002 of that is kept. In the first row the
        // set-up adds 0x40007800, which makes 0x40087802.
        QTest::addColumn<quint64>("features");
        using L = QList<bool>;
        QTest::newRow("1 Hz, motion sensors, at once")
            << quint16(1) << L{true, true, true, false, false, false, false} << L{false, false, false, false}
            << false << 20 << 20 << 0 << 2 << quint64(0x40087802);
        // High sensitivity changes the configuration id from 2 to 0 and leaves the features word
        // as it was.
        QTest::newRow("1 Hz high sensitivity, armed")
            << quint16(1) << L{true, true, true, false, false, false, false} << L{true, false, false, false}
            << true << 20 << 20 << 0 << 0 << quint64(0x40087802);
        // No raw sensor is asked for, yet nine raw tracks are expected with their flag at 0,
        // followed by the 9-axis track 0x141.
        QTest::newRow("9-axis quaternions only")
            << quint16(200) << L{false, false, false, false, true, false, false}
            << L{false, false, false, false} << false << 200 << 0 << 0 << 5 << quint64(0x40087802);
        // The motion tracks run at the full 500 while the magnetometer is divided by 5, giving
        // 100. In the features word 0x20000000 takes the place of 0x7800.
        QTest::newRow("500 Hz, all sensors, wipe, sync, LEDs off")
            << quint16(500) << L{true, true, true, false, false, true, true} << L{true, true, true, true}
            << true << 500 << 0 << 5 << 1 << quint64(0x60080002);
        // The 6-axis track brings in the gyroscope tracks unflagged next to the requested
        // accelerometer, but no magnetometer tracks.
        QTest::newRow("6-axis quaternions with accelerometer")
            << quint16(200) << L{true, false, false, true, false, false, false}
            << L{false, false, false, false} << true << 200 << 0 << 0 << 3 << quint64(0x40087802);
    }

    // Every online data-logger device gets its sequence (a device of another edition nothing), the
    // measurement takes the new kit, and the start comes once the set-up is answered.
    void nembaSetupThenStart()
    {
        QFETCH(quint16, frequency);
        QFETCH(QList<bool>, sensors);
        QFETCH(QList<bool>, options);
        QFETCH(bool, timed);
        QFETCH(int, base);
        QFETCH(int, motionDs);
        QFETCH(int, magDs);
        QFETCH(int, config);
        QFETCH(quint64, features);
        const bool acc = sensors[0], gyr = sensors[1], mag = sensors[2], q6 = sensors[3], q9 = sensors[4];
        const bool press = sensors[5], temp = sensors[6];
        const bool wipe = options[1];

        Edition::setCurrent(Edition::fromIndex(Edition::Nemba));
        // The middle device is of another edition, so the set-up must use indexes 0 and 2 only. It
        // sits between the others to show that being skipped does not end the controller's pass
        // over the devices.
        PtySetupRig rig({device("D8RU", 0x000F8003), device("V8RU", 0x000F8003), device("D8RU", 0x000F8003)},
                        makeNemba);
        QVERIFY(rig.connect());
        auto *setup = qobject_cast<SetupControllerNemba *>(rig.setup.get());
        QVERIFY(setup);
        for (auto *d : rig.devices)
            d->clearLog();

        Measurement measurement(nullptr, 0x7E57000000000201ULL);
        // Equal start and stop times ask for a start at once. A timed window opens 600 s from now,
        // far beyond the 15 s wait below, so the devices must still be waiting for it when their
        // state is checked.
        const QDateTime start =
            timed ? QDateTime::currentDateTimeUtc().addSecs(600) : QDateTime::currentDateTimeUtc();
        measurement.setStartTime(start);
        measurement.setStopTime(timed ? start.addSecs(600) : start);

        const qint64 setAt = QDateTime::currentSecsSinceEpoch();
        // The returned string is the new kit's id in hex; nembaFrequencyZeroRefused() covers the
        // empty string given on refusal.
        const QString kitId = setup->setupNembi(&measurement, acc, gyr, mag, q6, q9, press, temp, options[0],
                                                wipe, options[2], options[3], frequency);
        QTRY_VERIFY_WITH_TIMEOUT(setup->pendingSetupMeasurement() == nullptr, 15000);
        QVERIFY(rig.drained());

        QCOMPARE(measurement.getMeasurementType(), int(Edition::Nemba));
        QCOMPARE(measurement.getSamplingRate(), frequency);
        QCOMPARE(measurement.getKitIds(), QList<quint64>{idFromHexString(kitId)});
        auto *kit = qobject_cast<NembaKit *>(measurement.getKit(idFromHexString(kitId)));
        QVERIFY(kit);
        // The devices in registry order, each added at the left hand; the newest comes first.
        QList<QPair<quint64, quint8>> added;
        // Prepending reverses the registry's order: devices A and C are expected in the kit as C,
        // A.
        for (PebbloDevice *record : rig.registry->getConnectedEditionDevices())
            added.prepend(qMakePair(record->getSerial(), quint8(1)));
        QCOMPARE(added.size(), 2);
        QList<QPair<quint64, quint8>> held;
        for (PebbloDevice *record : kit->getDevices())
            held.append(qMakePair(record->getSerial(), record->getDevicePosition()));
        QCOMPARE(held, added);
        QCOMPARE(serialSet(measurement), (QSet<quint64>{rig.serial(0), rig.serial(2)}));
        // Queries may have reached the other edition's device; commands() filters those out, and
        // nothing else may remain.
        QVERIFY(commands(rig.devices[1]).isEmpty());

        const bool quaternions = q6 || q9;
        // The expected list is built from the row's values in the order the controller sends, and
        // each condition below mirrors one sensor choice.
        for (int i : {0, 2}) {
            const quint64 serial = rig.serial(i);
            QList<Cmd> seq;
            seq << Cmd{"<SetFeatures>", be(features, 8)} << Cmd{"<ResetTracks>", {}};
            if (wipe)
                seq << Cmd{"<DelMeas>", {}};
            // Two bytes, high byte first: 20 goes out as 0014 and 500 as 01F4.
            seq << Cmd{"<SetBaseFreq>", be(base, 2)};
            // Quaternions need the accelerometer and gyroscope tracks on the device even when
            // nobody asked for them. The flag then carries the user's own choice: 0 for a track
            // that only feeds the quaternions.
            if (acc || quaternions)
                for (int id : {0x110, 0x111, 0x112})
                    seq << addTrack(serial, id, motionDs, acc, config);
            if (gyr || quaternions)
                for (int id : {0x120, 0x121, 0x122})
                    seq << addTrack(serial, id, motionDs, gyr, config);
            // Only the 9-axis quaternions bring in the magnetometer; with 6-axis ones it is sent
            // only when chosen itself.
            if (mag || q9)
                for (int id : {0x130, 0x131, 0x132})
                    seq << addTrack(serial, id, magDs, mag, config);
            // Using the base frequency as the down-sampling gives one sample a second whatever the
            // row: 20 / 20 and 500 / 500 are both 1.
            if (press)
                seq << addTrack(serial, 0x210, base, 1, 0) << addTrack(serial, 0x212, base, 1, 0);
            if (temp)
                seq << addTrack(serial, 0x211, base, 1, 0);
            if (q6)
                seq << addTrack(serial, 0x140, 0, 1, config);
            if (q9)
                seq << addTrack(serial, 0x141, 0, 1, config);
            // The time cannot be written out beforehand, so its payload is left empty here and
            // setAt is handed to compareSequence() along with the list.
            seq << Cmd{"<SetMeasID>", be(measurement.getId(), 8)} << Cmd{"<SetTime>", {}};
            // The start: armed for the measurement's window, or at once.
            if (timed) {
                // The end of the window is sent before its start, so the device knows the whole
                // window by the time the start arrives. Both are seconds since the epoch in four
                // bytes.
                seq << feature(16, 1)
                    << Cmd{"<SetRecEnd>", be(quint32(start.addSecs(600).toSecsSinceEpoch()), 4)}
                    << Cmd{"<SetRecStart>", be(quint32(start.toSecsSinceEpoch()), 4)};
            } else {
                seq << feature(6, 1);
            }
            // Here the store follows the start, whereas the running set-up stores first and starts
            // last.
            seq << Cmd{"<StoreSettings>", {}};
            compareSequence(commands(rig.devices[i]), seq, setAt);
            QCOMPARE(int(rig.devices[i]->state().state),
                     int(timed ? devsim::SimRecorder::StateWaitRecord : devsim::SimRecorder::StateRunning));
            // With quaternions alone the device is sent 0x110 unflagged, and the host must hold no
            // track for it.
            QCOMPARE(measurement.getTrack(serial, 0x110) != nullptr, acc);
            QCOMPARE(measurement.getTrack(serial, 0x141) != nullptr, q9);
        }
    }

    // Frequency 0 has no down-sampling: nothing is sent, the measurement keeps its kits and type, and
    // no start is armed.
    void nembaFrequencyZeroRefused_data()
    {
        QTest::addColumn<bool>("quaternions");
        QTest::newRow("raw sensors") << false;
        QTest::newRow("9-axis quaternions") << true;
    }

    void nembaFrequencyZeroRefused()
    {
        QFETCH(bool, quaternions);
        Edition::setCurrent(Edition::fromIndex(Edition::Nemba));
        PtySetupRig rig({device("D8RU")}, makeNemba);
        QVERIFY(rig.connect());
        auto *setup = qobject_cast<SetupControllerNemba *>(rig.setup.get());
        rig.devices[0]->clearLog();
        Measurement measurement(nullptr, 0x7E57000000000301ULL);
        // A type the data-logger set-up would overwrite, so that finding it unchanged below shows
        // the refusal came before the measurement was touched.
        measurement.setMeasurementType(Edition::Velor);
        // The last argument is the frequency. The empty string is the refusal, and it comes back
        // from the call itself rather than through setupFailed.
        QCOMPARE(setup->setupNembi(&measurement, true, true, true, false, quaternions, false, false, false,
                                   false, false, false, 0),
                 QString());
        QCOMPARE(setup->numberOfScheduledMessages(), 0);
        QCOMPARE(setup->pendingSetupMeasurement(), nullptr);
        QCOMPARE(measurement.getNumberOfKits(), 0);
        QCOMPARE(measurement.getMeasurementType(), int(Edition::Velor));
        // The logs are read after the drain, so a command still on its way would be seen.
        QVERIFY(rig.drained());
        QVERIFY(commands(rig.devices[0]).isEmpty());
    }

    void noStartAfterFailedSetup_data()
    {
        QTest::addColumn<int>("edition");
        QTest::newRow("running") << int(Edition::Tempa);
        QTest::newRow("data logger") << int(Edition::Nemba);
    }

    // One sensor refuses a set-up message: the set-up fails and neither sensor starts recording.
    void noStartAfterFailedSetup()
    {
        QFETCH(int, edition);
        const bool tempa = edition == Edition::Tempa;
        Edition::setCurrent(Edition::fromIndex(edition));
        const QByteArray variant = tempa ? "E8RU" : "D8RU";
        PtySetupRig rig({device(variant), device(variant)}, tempa ? makeTempa : makeNemba);
        QVERIFY(rig.connect());
        // Only the first device refuses, and only the base frequency, a command both editions
        // send. The second device can therefore finish its set-up, which is the case where a start
        // could slip out.
        devsim::Fault fault;
        fault.mode = devsim::FaultMode::Nok;
        fault.onlyTag = "<SetBaseFreq>";
        rig.devices[0]->setFault(fault);
        for (auto *d : rig.devices)
            d->clearLog();

        Measurement measurement(nullptr, 0x7E57000000000401ULL);
        // Equal times ask for a start at once, so a data logger that wrongly went ahead would do
        // so within the test instead of waiting for a window.
        measurement.setStartTime(QDateTime::currentDateTimeUtc());
        measurement.setStopTime(measurement.getStartTime());
        TempaKit athlete(0x6001);
        athlete.setKitAttribute(SetupControllerTempa::ATTR_LEFT_SERIAL, idToHexString(rig.serial(0)));
        athlete.setKitAttribute(SetupControllerTempa::ATTR_RIGHT_SERIAL, idToHexString(rig.serial(1)));
        QSignalSpy failed(rig.setup.get(), &SetupController::setupFailed);
        // Both spies exist before the set-up begins, so no early signal is missed.
        QSignalSpy idle(rig.setup.get(), &AppController::isIdle);
        // The static casts rely on the rig having been given its maker by this same flag.
        if (tempa) {
            QVERIFY(measurement.addKitCopy(&athlete));
            static_cast<SetupControllerTempa *>(rig.setup.get())
                ->setupTempa(&measurement, QStringLiteral("1"), QString(), false);
        } else {
            // A kit id comes back even though the set-up is going to fail: the call only queues
            // the messages, and the refusal is reported later through setupFailed.
            QVERIFY(!static_cast<SetupControllerNemba *>(rig.setup.get())
                         ->setupNembi(&measurement, true, false, false, false, false, false, false, false,
                                      false, false, false, 100)
                         .isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
        QVERIFY(rig.drained());
        // Gives a start sent late, after the failure, the chance to arrive before the logs are
        // judged.
        Barrier::settle();
        // The other sensor's set-up was answered in full: the controller reported idle.
        QVERIFY(idle.count() > 0);
        // The last command before the start would be sent. The data logger stores its settings
        // after the start, so with the start withheld its list ends at the time and the store is
        // absent too.
        const QByteArray lastOfSetup = tempa ? "<StoreSettings>" : "<SetTime>";
        QCOMPARE(commands(rig.devices[1]).last().tag, lastOfSetup);
        QCOMPARE(rig.setup->pendingSetupMeasurement(), nullptr);
        // Both forms of start are ruled out, the immediate one and the armed one, and the
        // recorders must still be idle.
        for (auto *d : rig.devices) {
            QVERIFY(!received(d, feature(6, 1)));
            QVERIFY(!received(d, feature(16, 1)));
            QCOMPARE(int(d->state().state), int(devsim::SimRecorder::StateIdle));
        }
    }

    void factoryMakesTheEditionsController_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("NEMBA") << int(Edition::Nemba) << QByteArray("SetupControllerNemba");
        QTest::newRow("VELOR") << int(Edition::Velor) << QByteArray("SetupControllerVelor");
        QTest::newRow("FELDO") << int(Edition::Feldo) << QByteArray("SetupControllerDeca");
        QTest::newRow("TEMPA") << int(Edition::Tempa) << QByteArray("SetupControllerTempa");
        // Two editions share a controller: zProbe gets the same class as VELOR.
        QTest::newRow("zProbe") << int(Edition::ZProbe) << QByteArray("SetupControllerVelor");
        QTest::newRow("PULSIK") << int(Edition::Pulsik) << QByteArray("SetupControllerCardio");
    }

    void factoryMakesTheEditionsController()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, className);
        Edition::setCurrent(Edition::fromIndex(edition));
        DevicesModel model;
        MeasurementController measurements;
        DeviceManager registry(&measurements, &model, nullptr);
        // The factory's result belongs to the caller. Declared last, the controller is destroyed
        // before the registry and the measurements it was given.
        std::unique_ptr<SetupController> made(KorvanFactory::getSetupController(&registry, &measurements));
        QVERIFY(made);
        // The meta-object names the object's actual class although the pointer is to the base.
        // This needs Q_OBJECT in each controller; a class without it would report its parent's
        // name.
        QCOMPARE(QByteArray(made->metaObject()->className()), className);
    }
};

KORVAN_TEST_MAIN(TestEditionSetup)
#include "e2e_editionsetup.moc"
