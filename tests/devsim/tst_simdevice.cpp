/*
 * Sends raw request bytes to simulated devices and compares what they write back, the state they
 * then hold and the log of frames they received. Requests and expected answers are put together by
 * frame(), while a CollectingPipe set on the device gathers its output write by write. A fault is
 * set before the request it is to disturb, since it acts on frames as they arrive. Some effects
 * come only once the event loop runs, such as a delayed answer or the power-off signal, and the
 * tests wait for those with QTRY_COMPARE.
 */
#include "barrier.h"
#include "devicepipe.h"
#include "devicesimulator.h"
#include "simdevice.h"
#include "testenvironment.h"

#include <QtTest>

#include <functional>

using namespace devsim;

namespace {

// Frames built here from the protocol's layout, not by the simulator.
QByteArray frame(quint8 number, const QByteArray &tag, const QByteArray &payload = QByteArray())
{
    // The number is one raw byte, 0 included, and not a digit. The payload goes in as it is, with
    // no length field and no escaping, so frame(1, "<GetState>") is the opening marker, the byte
    // 0x01, the tag and the closing marker with its line end.
    return QByteArray("<msg>") + char(number) + tag + payload + QByteArray("</msg>\r\n");
}

QByteArray hex(const char *h)
{
    // Two digits make one byte, so "0e80" gives two bytes with the high one first.
    return QByteArray::fromHex(h);
}

// Keeps each write as its own entry, so a test can check how an answer was cut up as well as its
// bytes. all() joins the entries for tests that care only about the bytes.
class CollectingPipe : public DevicePipe
{
public:
    void writeToHost(const QByteArray &bytes) override { writes << bytes; }
    QByteArray all() const
    {
        QByteArray out;
        for (const QByteArray &w : writes)
            out += w;
        return out;
    }
    QList<QByteArray> writes;
};

// The fields hold values that differ from one another, with unequal bytes in the long ones, so an
// answer taken from the wrong field or sent in the wrong byte order does not match by chance.
SimDeviceConfig knownConfig()
{
    SimDeviceConfig c;
    c.serial = 0x0011223344556677ULL;
    c.firmwareRevision = "181122334455";
    c.variant = "F6RU";
    c.batteryMillivolts = 3712;
    c.charging = true;
    c.chargingCurrent = 0x55;
    c.features = 0x0102030405060708ULL;
    c.btAddress = 0x0000a1a2a3a4a5a6ULL;
    c.state = 5;
    c.lastAddress = 0x0100ff3f;
    c.decaEui = 0x1112131415161718ULL;
    c.decaNid = 0x2122232425262728ULL;
    c.connectedInterfaces = 0x03;
    return c;
}

using Check = std::function<bool(const SimDeviceState &)>;

} // namespace

// Lets a Check travel through a test data column, which stores its values as QVariant. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Check)

class TestSimDevice : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot before the test of the same name to fill its rows, so a pair
    // has to be renamed together.
    void queriesAnswerConfiguredValues_data();
    void queriesAnswerConfiguredValues();
    void commandsApplyToState_data();
    void commandsApplyToState();
    void featureBitsOnAndOff();
    void refusals_data();
    void refusals();
    void requestSplitAtEveryByte();
    void requestsTogetherAndGarbage();
    void payloadHoldingMarkerBytes();
    void logCountsAttempts();
    void resendCarriedOutOnce_data();
    void resendCarriedOutOnce();
    void faults_data();
    void faults();
    void faultOnlyForItsTag();
    void powerOffGoesDark();
    void deterministicFromSeed();
    void faultNames();
};

void TestSimDevice::queriesAnswerConfiguredValues_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answerTag");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("serial") << QByteArray("<GetSerial>") << QByteArray("<SndSerial>") << hex("0011223344556677");
    QTest::newRow("state") << QByteArray("<GetState>") << QByteArray("<SndState>") << hex("05");
    // The twelve characters of the revision are followed by the variant with nothing between them.
    QTest::newRow("firmware") << QByteArray("<GetFirmware>") << QByteArray("<SndFirmware>")
                              << QByteArray("181122334455F6RU");
    // 3712 mV is 0x0e80 (14 * 256 + 128), sent high byte first.
    QTest::newRow("battery") << QByteArray("<GetBatVoltage>") << QByteArray("<SndBatVoltage>") << hex("0e80");
    QTest::newRow("charging") << QByteArray("<GetIsCharging>") << QByteArray("<SndIsCharging>") << hex("01");
    QTest::newRow("charging current") << QByteArray("<GetChgCurrent>") << QByteArray("<SndChgCurrent>") << hex("55");
    QTest::newRow("last address") << QByteArray("<GetLastAddr>") << QByteArray("<SndLastAddr>") << hex("0100ff3f");
    QTest::newRow("features") << QByteArray("<GetFeatures>") << QByteArray("<SndFeatures>")
                              << hex("0102030405060708");
    QTest::newRow("bt address") << QByteArray("<GetBtAddr>") << QByteArray("<SndBtAddr>") << hex("0000a1a2a3a4a5a6");
    QTest::newRow("deca eui") << QByteArray("<GetDecaEUI>") << QByteArray("<SndDecaEUI>") << hex("1112131415161718");
    QTest::newRow("deca nid") << QByteArray("<GetDecaNID>") << QByteArray("<SndDecaNID>") << hex("2122232425262728");
    QTest::newRow("connected links") << QByteArray("<GetConnected>") << QByteArray("<SndConnected>") << hex("03");
}

void TestSimDevice::queriesAnswerConfiguredValues()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answerTag);
    QFETCH(QByteArray, payload);
    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // The answer must carry the number of the request. 0x9c has its top bit set, so the whole byte
    // has to come back unchanged.
    device.receiveFromHost(frame(0x9c, request));
    QCOMPARE(pipe.all(), frame(0x9c, answerTag, payload));
}

void TestSimDevice::commandsApplyToState_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Check>("check");

    // The parameter type turns each lambda into a Check. Streaming the bare lambda would not match
    // the type of the "check" column.
    auto row = [](const char *name, const char *tag, const QByteArray &payload, Check check) {
        QTest::newRow(name) << QByteArray(tag) << payload << check;
    };
    row("measurement id", "<SetMeasID>", hex("1122334455667788"),
        [](const SimDeviceState &s) { return s.measurementId == 0x1122334455667788ULL; });
    row("colour", "<SetDeviceColor>", hex("00123456"), [](const SimDeviceState &s) { return s.colour == 0x123456; });
    row("features", "<SetFeatures>", hex("8000000000000011"),
        [](const SimDeviceState &s) { return s.features == 0x8000000000000011ULL; });
    // 0x0040 read high byte first is 64; the other byte order would give 16384.
    row("base frequency", "<SetBaseFreq>", hex("0040"), [](const SimDeviceState &s) { return s.baseFrequency == 64; });
    row("power manager", "<SetPowerMan>", hex("0001"), [](const SimDeviceState &s) { return s.powerManager == 1; });
    // The value is signed: fffffffe is -2 in 32-bit two's complement. The inactivity row further
    // down relies on the same reading, where fffffed4 is -300.
    row("time negative", "<SetTime>", hex("fffffffe"), [](const SimDeviceState &s) { return s.time == -2; });
    row("recording start", "<SetRecStart>", hex("5c2a1b3c"),
        [](const SimDeviceState &s) { return s.recordingStart == 0x5c2a1b3c; });
    row("recording stop", "<SetRecEnd>", hex("5c2a1b3d"),
        [](const SimDeviceState &s) { return s.recordingStop == 0x5c2a1b3d; });
    row("belt address", "<SetBtleAddr>", hex("0000a1b2c3d4e5f6"),
        [](const SimDeviceState &s) { return s.btleAddress == 0x0000a1b2c3d4e5f6ULL; });
    row("belt timing", "<SetHrTimes>", hex("01020304"), [](const SimDeviceState &s) {
        return s.hrTimes[0] == 1 && s.hrTimes[1] == 2 && s.hrTimes[2] == 3 && s.hrTimes[3] == 4;
    });
    row("idle off time", "<SetIdleOffTime>", hex("2a"), [](const SimDeviceState &s) { return s.idleOffTime == 42; });
    row("inactivity", "<SetInactVal>", hex("fffffed4"), [](const SimDeviceState &s) { return s.inactivityValue == -300; });
    row("motion interrupt", "<SetMotionIRQ>", hex("00010203"),
        [](const SimDeviceState &s) { return s.motionIrq == 0x00010203; });
    // The adjacent literals join into one string of 14 bytes: serial (8), track id (2),
    // down-sampling (2), visible (1) and configuration id (1).
    row("add track", "<AddTrack>", hex("0011223344556677" "0123" "0004" "01" "02"), [](const SimDeviceState &s) {
        return s.tracks.size() == 1 && s.tracks[0].serial == 0x0011223344556677ULL && s.tracks[0].trackId == 0x123
               && s.tracks[0].downSampling == 4 && s.tracks[0].visible == 1 && s.tracks[0].configId == 2;
    });
    row("reset tracks", "<ResetTracks>", QByteArray(), [](const SimDeviceState &s) { return s.tracks.isEmpty(); });
    row("store settings", "<StoreSettings>", QByteArray(), [](const SimDeviceState &s) { return s.settingsStored == 1; });
    // knownConfig() starts with a last address other than 0, so the 0 seen here comes from the
    // command.
    row("delete measurements", "<DelMeas>", QByteArray(),
        [](const SimDeviceState &s) { return s.measurementsDeleted == 1 && s.lastAddress == 0; });
    row("reboot to bootloader", "<Reboot>", hex("0001"),
        [](const SimDeviceState &s) { return s.rebootCount == 1 && s.lastRebootMode == 1; });
    row("stream keep-alive", "<StreamPing>", QByteArray(), [](const SimDeviceState &s) { return s.streamPings == 1; });
    row("belt scan", "<StartBtleScan>", QByteArray(), [](const SimDeviceState &s) { return s.btleScanning; });
    row("power off", "<PowerOff>", QByteArray(), [](const SimDeviceState &s) { return s.poweredOff; });
}

void TestSimDevice::commandsApplyToState()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, payload);
    QFETCH(Check, check);
    SimDeviceConfig config = knownConfig();
    SimDevice device(config, 1);
    // A track that the reset must remove.
    device.mutableState().tracks.append(SimTrack{1, 2, 3, 4, 5});
    // The check of this row wants exactly one track, so the one put in above has to go first.
    if (tag == "<AddTrack>")
        device.mutableState().tracks.clear();
    CollectingPipe pipe;
    device.setPipe(&pipe);
    device.receiveFromHost(frame(0x21, tag, payload));
    // Exactly one OK with the request's number and nothing else. A command that was carried out
    // but also wrote something more would fail here.
    QCOMPARE(pipe.all(), frame(0x21, "<OK>"));
    QVERIFY(check(device.state()));
    QCOMPARE(device.receivedFrames().size(), 1);
    QCOMPARE(device.receivedFrames().at(0).payload, payload);
}

void TestSimDevice::featureBitsOnAndOff()
{
    SimDeviceConfig config;
    config.serial = 5;
    config.features = 0x10;
    SimDevice device(config, 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // The first payload byte is the bit index, the second the value. 0x1f is bit 31, so 0x10
    // becomes 0x80000010.
    device.receiveFromHost(frame(1, "<SetFeature>", hex("1f01")));
    QCOMPARE(device.state().features, quint64(0x80000010));
    // Index 4 with value 0 clears 0x10 and must leave bit 31 as it was.
    device.receiveFromHost(frame(2, "<SetFeature>", hex("0400")));
    QCOMPARE(device.state().features, quint64(0x80000000));
    // Any non-zero value switches on.
    device.receiveFromHost(frame(3, "<SetFeature>", hex("0002")));
    QCOMPARE(device.state().features, quint64(0x80000001));
    QCOMPARE(pipe.all(), frame(1, "<OK>") + frame(2, "<OK>") + frame(3, "<OK>"));
}

// The payload of a NOK is one signed byte holding a negative code: eb is -21, f2 is -14 and f7 is
// -9. Both wrong lengths get the same code, whether the payload is too short, too long or not
// expected at all.
void TestSimDevice::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("unknown tag") << frame(7, "<FooBarz>") << frame(7, "<NOK>", hex("eb"));
    QTest::newRow("unknown tag with payload") << frame(8, "<Nope>", hex("0102")) << frame(8, "<NOK>", hex("eb"));
    QTest::newRow("payload too short") << frame(9, "<SetTime>", hex("010203")) << frame(9, "<NOK>", hex("f2"));
    QTest::newRow("payload too long") << frame(10, "<SetTime>", hex("0102030405")) << frame(10, "<NOK>", hex("f2"));
    QTest::newRow("query with payload") << frame(11, "<GetState>", hex("00")) << frame(11, "<NOK>", hex("f2"));
    // The features are 64 bits wide, so the highest index is 63 (0x3f) and 0x40 is the first one
    // outside.
    QTest::newRow("feature index out of range") << frame(12, "<SetFeature>", hex("4001"))
                                                << frame(12, "<NOK>", hex("f7"));
}

void TestSimDevice::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // A refused request does not upset the next one in the same chunk.
    device.receiveFromHost(request + frame(13, "<GetState>"));
    QCOMPARE(pipe.all(), answer + frame(13, "<SndState>", hex("05")));
    // The rows hold refused SetTime and SetFeature requests, so neither value may have moved from
    // where it started.
    QCOMPARE(device.state().time, 0);
    QCOMPARE(device.state().features, knownConfig().features);
}

void TestSimDevice::requestSplitAtEveryByte()
{
    const QByteArray request = frame(0x42, "<SetBaseFreq>", hex("0100"));
    // The cut runs from 1 to size - 1, so both parts hold at least one byte and every border
    // inside markers, tag and payload is tried. Each cut gets a new device, so no leftover bytes
    // or state reach the next round.
    for (int cut = 1; cut < request.size(); ++cut) {
        SimDevice device(knownConfig(), 1);
        CollectingPipe pipe;
        device.setPipe(&pipe);
        device.receiveFromHost(request.left(cut));
        // This holds even for the last cut, where only the final line feed is still to come. The
        // message tells which cut failed.
        QVERIFY2(pipe.writes.isEmpty(), qPrintable(QString::number(cut)));
        device.receiveFromHost(request.mid(cut));
        QCOMPARE(pipe.all(), frame(0x42, "<OK>"));
        QCOMPARE(device.state().baseFrequency, quint16(256));
    }
}

void TestSimDevice::requestsTogetherAndGarbage()
{
    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // The first junk ends in "<ms" right before a real "<msg>", so the reader must drop the false
    // start and begin again at the next '<' without losing the frame. More junk stands between the
    // two requests.
    device.receiveFromHost(QByteArray("\x01\x02zz<ms") + frame(1, "<GetState>") + QByteArray("junk")
                           + frame(2, "<GetIsCharging>"));
    QCOMPARE(pipe.all(), frame(1, "<SndState>", hex("05")) + frame(2, "<SndIsCharging>", hex("01")));
    // Only whole frames enter the log; the junk leaves no entry.
    QCOMPARE(device.receivedFrames().size(), 2);
}

void TestSimDevice::payloadHoldingMarkerBytes()
{
    // The tag tells the payload length, so these bytes are data, not the end.
    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // The closing marker and its line end are exactly eight bytes, the length of a measurement id.
    // Read as a number they are 3c 2f 6d 73 67 3e 0d 0a, the value expected below.
    const QByteArray id("</msg>\r\n");
    device.receiveFromHost(frame(3, "<SetMeasID>", id));
    QCOMPARE(pipe.all(), frame(3, "<OK>"));
    QCOMPARE(device.state().measurementId, 0x3c2f6d73673e0d0aULL);
}

void TestSimDevice::logCountsAttempts()
{
    // No pipe is set here: requests are logged whether or not anyone takes the answers.
    SimDevice device(knownConfig(), 1);
    const QByteArray a = frame(4, "<GetState>");
    device.receiveFromHost(a);
    device.receiveFromHost(a);
    device.receiveFromHost(frame(5, "<GetState>"));
    const auto log = device.receivedFrames();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).raw, a);
    QCOMPARE(log.at(0).tag, QByteArray("<GetState>"));
    QCOMPARE(int(log.at(0).number), 4);
    QCOMPARE(log.at(0).attempt, 1);
    // The same frame sent again counts as attempt 2, while a new number starts again at 1 although
    // the tag is the same. Faults ending in "-once" depend on this count.
    QCOMPARE(log.at(1).attempt, 2);
    QCOMPARE(log.at(2).attempt, 1);
    device.clearLog();
    QVERIFY(device.receivedFrames().isEmpty());
}

// What the device wrote for one request, in the named shape.
enum class Shape
{
    Nothing,
    Normal,
    Delayed,
    Split,
    Garbage,
    WrongNumber,
    WrongLength,
    Refused
};
// Needed for the "first" column of faults_data(), as for Check above.
Q_DECLARE_METATYPE(Shape)

// The host resends a request whose answer is late or lost with the same number. The device
// answers the resend again but carries the command out once: a set-up must not add a track twice.
void TestSimDevice::resendCarriedOutOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<quint8>("resendNumber");
    QTest::addColumn<int>("tracks");
    // Counts the answers present right after the resend. The late row therefore says 1, although a
    // second OK follows once the delay is over.
    QTest::addColumn<int>("answers");

    QTest::newRow("answer on time, resent anyway") << QString() << quint8(9) << 1 << 2;
    QTest::newRow("answer late") << QStringLiteral("delay-once") << quint8(9) << 1 << 1;
    // The command was carried out and only its answer lost, so the resend must bring an OK without
    // adding a second track.
    QTest::newRow("answer lost") << QStringLiteral("drop-once") << quint8(9) << 1 << 1;
    // Here the first request had no effect, so it is the resend that adds the track. The same goes
    // for the refused request in the next row.
    QTest::newRow("first request not heard") << QStringLiteral("silence-once") << quint8(9) << 1 << 1;
    QTest::newRow("first request refused") << QStringLiteral("nok-once") << quint8(9) << 1 << 2;
    // A new number makes it a new request, even with the same bytes otherwise, so the track is
    // added twice.
    QTest::newRow("same command, new number") << QString() << quint8(10) << 2 << 2;
}

void TestSimDevice::resendCarriedOutOnce()
{
    QFETCH(QString, fault);
    QFETCH(quint8, resendNumber);
    QFETCH(int, tracks);
    QFETCH(int, answers);

    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    if (!fault.isEmpty()) {
        bool ok = false;
        device.setFault(Fault::fromName(fault, &ok));
        QVERIFY(ok);
    }
    const QByteArray track = hex("0011223344556677") + hex("0113") + hex("0001") + hex("01") + hex("04");
    device.receiveFromHost(frame(9, "<AddTrack>", track));
    device.receiveFromHost(frame(resendNumber, "<AddTrack>", track));
    QCOMPARE(device.state().tracks.size(), tracks);
    QCOMPARE(device.state().tracks.first().trackId, quint16(0x113));

    // Every answer is the device's OK to the number it was sent with.
    QByteArray expected;
    // With two answers both are there at once, in the order of the requests. The refusal carries
    // ff, which is -1, because this test sets no code of its own.
    if (answers == 2)
        expected = fault.startsWith("nok") ? frame(9, "<NOK>", hex("ff")) + frame(resendNumber, "<OK>")
                                           : frame(9, "<OK>") + frame(resendNumber, "<OK>");
    else
        expected = frame(resendNumber, "<OK>");
    // Only the first attempt is delayed, so the OK to the resend overtakes it and the late OK
    // comes behind.
    if (fault.startsWith("delay"))
        QTRY_COMPARE(pipe.all(), expected + frame(9, "<OK>"));
    else
        QCOMPARE(pipe.all(), expected);
}

// Every mode gives two rows, its plain name and the same name with "-once", both with the same
// shape for the first request.
void TestSimDevice::faults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Shape>("first");
    QTest::addColumn<bool>("applied");
    const struct
    {
        const char *name;
        Shape shape;
        // Tells whether the command takes effect although its answer is disturbed. "drop" and
        // "silence" look alike on the pipe, and only this value tells them apart: the first loses
        // the answer, the second the request.
        bool applied;
    } modes[] = {{"drop", Shape::Nothing, true},          {"delay", Shape::Delayed, true},
                 {"silence", Shape::Nothing, false},      {"split", Shape::Split, true},
                 {"garbage", Shape::Garbage, true},       {"wrong-number", Shape::WrongNumber, true},
                 {"wrong-length", Shape::WrongLength, true}, {"nok", Shape::Refused, false}};
    for (const auto &m : modes) {
        QTest::newRow(m.name) << QString(m.name) << m.shape << m.applied;
        const QByteArray once = QByteArray(m.name) + "-once";
        QTest::newRow(once.constData()) << QString(once) << m.shape << m.applied;
    }
}

void TestSimDevice::faults()
{
    QFETCH(QString, name);
    QFETCH(Shape, first);
    QFETCH(bool, applied);
    bool ok = false;
    Fault fault = Fault::fromName(name, &ok);
    QVERIFY(ok);
    // Fixed values in place of those that come with the name, because the shapes below count on
    // them: four writes, nine bytes of garbage and the code -6.
    fault.delayMs = 20;
    fault.splitPieces = 4;
    fault.garbageBytes = 9;
    fault.nokCode = -6;
    SimDevice device(knownConfig(), 3);
    device.setFault(fault);
    CollectingPipe pipe;
    device.setPipe(&pipe);

    const QByteArray request = frame(0x30, "<SetBaseFreq>", hex("0200"));
    const QByteArray normal = frame(0x30, "<OK>");
    // The check macros return from this lambda only. After a failed check faults() goes on with
    // its next line, and Qt Test still reports the row as failed.
    auto expectShape = [&](Shape shape) {
        switch (shape) {
        case Shape::Nothing:
            Barrier::settle(); // the device answers from this thread, now or from its queue
            QVERIFY(pipe.writes.isEmpty());
            break;
        case Shape::Normal:
            QCOMPARE(pipe.writes, QList<QByteArray>{normal});
            break;
        case Shape::Delayed:
            // Nothing may go out within receiveFromHost() itself; QTRY_COMPARE then runs the event
            // loop until the answer arrives.
            QVERIFY(pipe.writes.isEmpty());
            QTRY_COMPARE(pipe.writes, QList<QByteArray>{normal});
            break;
        case Shape::Split:
            QCOMPARE(pipe.writes.size(), 4);
            QCOMPARE(pipe.all(), normal);
            break;
        case Shape::Garbage:
            QCOMPARE(pipe.writes.size(), 2);
            QCOMPARE(pipe.writes.at(0).size(), 9);
            // Garbage without '<' cannot be taken for the start of a marker, so the answer after
            // it can still be found.
            QVERIFY(!pipe.writes.at(0).contains('<'));
            QCOMPARE(pipe.writes.at(1), normal);
            break;
        case Shape::WrongNumber:
            // The answer is whole but carries the request's number plus one, 0x31 for 0x30.
            QCOMPARE(pipe.all(), frame(0x31, "<OK>"));
            break;
        case Shape::WrongLength:
            // One byte too many between the tag and the closing marker. Both ends are as usual, so
            // the length alone is wrong.
            QCOMPARE(pipe.all().size(), normal.size() + 1);
            QVERIFY(pipe.all().startsWith(QByteArray("<msg>") + char(0x30) + "<OK>"));
            QVERIFY(pipe.all().endsWith("</msg>\r\n"));
            break;
        case Shape::Refused:
            // The code -6 as a signed byte is 0xfa.
            QCOMPARE(pipe.all(), frame(0x30, "<NOK>", hex("fa")));
            break;
        }
    };

    device.receiveFromHost(request);
    expectShape(first);
    // 0x0200 is 512. The frequency starts at 0, so 0 means that the command was not carried out.
    QCOMPARE(device.state().baseFrequency, quint16(applied ? 512 : 0));
    // The log has an entry for every mode, even for "silence", where the device acts as if it had
    // heard nothing.
    QVERIFY(device.receivedFrames().at(0).faulted);

    // The same frame again: a "-once" fault lets it through.
    pipe.writes.clear();
    device.receiveFromHost(request);
    // A lasting fault has to disturb the second attempt in the same way as the first.
    expectShape(fault.firstAttemptOnly ? Shape::Normal : first);
    QCOMPARE(device.receivedFrames().at(1).attempt, 2);
}

void TestSimDevice::faultOnlyForItsTag()
{
    SimDevice device(knownConfig(), 1);
    Fault fault = Fault::fromName("drop");
    // Both requests below arrive in one chunk, so the fault has to be decided for each frame and
    // not for each call.
    fault.onlyTag = "<GetState>";
    device.setFault(fault);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    device.receiveFromHost(frame(1, "<GetState>") + frame(2, "<GetIsCharging>"));
    QCOMPARE(pipe.all(), frame(2, "<SndIsCharging>", hex("01")));
    device.clearFault();
    device.receiveFromHost(frame(3, "<GetState>"));
    QCOMPARE(pipe.writes.last(), frame(3, "<SndState>", hex("05")));
}

void TestSimDevice::powerOffGoesDark()
{
    SimDevice device(knownConfig(), 1);
    CollectingPipe pipe;
    device.setPipe(&pipe);
    // The spy has to be in place before the request, or an early signal would be missed.
    QSignalSpy off(&device, &SimDevice::poweredOff);
    device.receiveFromHost(frame(1, "<PowerOff>"));
    // The OK still goes out before the device falls silent, so the host learns that the command
    // arrived.
    QCOMPARE(pipe.all(), frame(1, "<OK>"));
    QTRY_COMPARE(off.count(), 1);
    device.receiveFromHost(frame(2, "<GetState>"));
    // After power-off a request is neither answered nor logged: one write and one log entry remain
    // from before.
    QCOMPARE(pipe.writes.size(), 1);
    QCOMPARE(device.receivedFrames().size(), 1);
}

void TestSimDevice::deterministicFromSeed()
{
    // Builds a simulator from the seed and returns the identities of its devices and everything
    // they wrote. The writes stay separate, so the comparison also covers where the split answers
    // were cut.
    auto run = [](quint64 seed) {
        DeviceSimulator sim(seed);
        QList<quint64> ids;
        QList<QByteArray> output;
        for (SimDevice *d : sim.addDevices(3)) {
            // Two entries for each device, the serial first. The loop over the serials below steps
            // by two for this reason.
            ids << d->serial() << d->state().btAddress;
            Fault garbage = Fault::fromName("garbage");
            d->setFault(garbage);
            CollectingPipe pipe;
            d->setPipe(&pipe);
            d->receiveFromHost(frame(0, "<GetState>"));
            Fault split = Fault::fromName("split");
            split.splitPieces = 5;
            d->setFault(split);
            d->receiveFromHost(frame(1, "<GetState>"));
            // The pipe ends with this round of the loop while the device lives on in the
            // simulator, so the device must not keep a pointer to it.
            d->setPipe(nullptr);
            output << pipe.writes;
        }
        return qMakePair(ids, output);
    };
    const auto a = run(7);
    const auto b = run(7);
    const auto c = run(8);
    QCOMPARE(a, b);
    QVERIFY(a.first != c.first);
    QVERIFY(a.second != c.second);
    // Drawn serials are distinct and never 0.
    QSet<quint64> serials;
    for (int i = 0; i < a.first.size(); i += 2) {
        QVERIFY(a.first.at(i) != 0);
        serials.insert(a.first.at(i));
    }
    QCOMPARE(serials.size(), 3);
    // A configured serial is kept.
    DeviceSimulator sim(7);
    SimDeviceConfig config;
    config.serial = 0x1234;
    QCOMPARE(sim.addDevice(config)->serial(), quint64(0x1234));
    // The device can also be found again by that serial.
    QCOMPARE(sim.device(0x1234)->serial(), quint64(0x1234));
}

void TestSimDevice::faultNames()
{
    const QStringList names = Fault::names();
    // The eight modes of faults_data(), each with and without "-once". A new mode changes this
    // number and needs a row there.
    QCOMPARE(names.size(), 16);
    for (const QString &name : names) {
        bool ok = false;
        const Fault f = Fault::fromName(name, &ok);
        QVERIFY(ok);
        QVERIFY(f.isActive());
        // The name must survive the way there and back, suffix included.
        QCOMPARE(f.name(), name);
        QCOMPARE(f.firstAttemptOnly, name.endsWith("-once"));
    }
    // Starts as true, so the false checked at the end can only come from the call. An unknown name
    // gives a fault that does nothing.
    bool ok = true;
    QVERIFY(!Fault::fromName("explode", &ok).isActive());
    QVERIFY(!ok);
}

KORVAN_TEST_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
