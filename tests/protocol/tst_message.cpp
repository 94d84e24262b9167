/*
 * Pins down the bytes that commands and queries send and how a message reacts to the frames that
 * come back. Table rows name a command, factories() turns that name into a message object, and the
 * test compares its output with a frame built by hand. For answers the order is fixed:
 * composeFrame() gives the message its number, then tryToParseAnswer() gets a block whose frames
 * match that number or deliberately do not. Numbers are counted per device serial for the whole
 * process, so tests share that count and keep apart by taking new serials.
 */
#include "commands.h"
#include "message.h"
#include "queries.h"
#include "testenvironment.h"

#include <QtTest>

#include <functional>
#include <memory>

// Frames as the device protocol defines them, built here independently of
// the code under test: "<msg>", the number byte, the tag, the payload, "</msg>\r\n".
static QByteArray frame(quint8 number, const QByteArray &tagAndPayload)
{
    // The number is added as a single char, so number 0 stays in the frame as a zero byte.
    // frame(0, "<OK>") is 5 + 1 + 4 + 8 = 18 bytes long, with the number at index 5.
    return QByteArray("<msg>") + char(number) + tagAndPayload + QByteArray("</msg>\r\n");
}

// The result may hold zero bytes: hex("0040") is the two bytes 00 40. Joining it to a tag as a
// QByteArray keeps them, where a C string would end at the first one.
static QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

using Factory = std::function<Message *(quint64 serial)>;

// Maps the row names of both data tables to constructors. The caller owns the object returned and
// puts it in a unique_ptr. A name used in a table must exist here, because value() on an unknown
// key gives an empty function and calling that throws.
static const QMap<QString, Factory> &factories()
{
    // Built once, on the first call. Several entries pass arguments wider than their field on the
    // wire, such as 0x12345 for a 16-bit field, so that the expected frames show which bits
    // survive.
    static const QMap<QString, Factory> f{
        {"SetMeasurementId", [](quint64 s) { return new SetMeasurementId(s, 0x1122334455667788ULL); }},
        {"SetDeviceColor", [](quint64 s) { return new SetDeviceColor(s, 0x123456); }},
        {"SetDeviceColor high byte", [](quint64 s) { return new SetDeviceColor(s, 0x7f123456); }},
        {"SetFeature 4 1", [](quint64 s) { return new SetFeature(s, 4, 1); }},
        {"SetFeature value 256", [](quint64 s) { return new SetFeature(s, 4, 256); }},
        {"SetFeature retry 500", [](quint64 s) { return new SetFeature(s, 27, 0, 500); }},
        {"SetFeatures", [](quint64 s) { return new SetFeatures(s, 0x8000000000000011ULL, 0); }},
        {"SetFeatures retry 7000", [](quint64 s) { return new SetFeatures(s, 1, 7000); }},
        {"SetBaseFreq", [](quint64 s) { return new SetBaseFreq(s, 64); }},
        {"SetBaseFreq low 16 bits", [](quint64 s) { return new SetBaseFreq(s, 0x12345); }},
        {"SetPowerMan", [](quint64 s) { return new SetPowerMan(s, SetPowerMan::BIKE_POWER_MANAGER); }},
        {"SetTime", [](quint64 s) { return new SetTime(s, 0x5c2a1b3c); }},
        {"SetTime negative", [](quint64 s) { return new SetTime(s, -2); }},
        {"SetRecStart", [](quint64 s) { return new SetRecStart(s, 0x01020304); }},
        {"SetRecStop", [](quint64 s) { return new SetRecStop(s, -1); }},
        {"SetBtleAddress", [](quint64 s) { return new SetBtleAddress(s, 0x0000a1b2c3d4e5f6ULL); }},
        {"SetHrTimes", [](quint64 s) { return new SetHrTimes(s, 1, 2, 3, 4); }},
        {"SetIdleOffTime", [](quint64 s) { return new SetIdleOffTime(s, 0x2a); }},
        {"SetInactVal", [](quint64 s) { return new SetInactVal(s, -300); }},
        {"SetMotionIRQ", [](quint64 s) { return new SetMotionIRQ(s, 0x00010203); }},
        {"AddTrack", [](quint64 s) { return new AddTrack(s, 0x0123, 4, 1, 2); }},
        {"AddTrack low 16 bits", [](quint64 s) { return new AddTrack(s, 0x12345, 0xfffe, 0, 9); }},
        {"ResetTracks", [](quint64 s) { return new ResetTracks(s); }},
        {"StoreSettings", [](quint64 s) { return new StoreSettings(s); }},
        {"DeleteMeasurements", [](quint64 s) { return new DeleteMeasurements(s); }},
        {"Reboot bootloader", [](quint64 s) { return new Reboot(s, 1); }},
        {"PowerOff", [](quint64 s) { return new PowerOff(s); }},
        {"StreamPing", [](quint64 s) { return new StreamPing(s); }},
        {"StartBtleScan", [](quint64 s) { return new StartBtleScan(s); }},
        {"InvalidMessage", [](quint64 s) { return new InvalidMessage(s); }},
        {"TestMessage", [](quint64 s) { return new TestMessage(s, "<Foo>", "<Bar>", hex("0102"), 3); }},
        {"GetState", [](quint64 s) { return new GetState(s); }},
        {"GetFirmware", [](quint64 s) { return new GetFirmware(s); }},
        {"GetBatVoltage", [](quint64 s) { return new GetBatVoltage(s); }},
        {"GetIsCharging", [](quint64 s) { return new GetIsCharging(s); }},
        {"GetChgCurrent", [](quint64 s) { return new GetChgCurrent(s); }},
        {"GetLastAddress", [](quint64 s) { return new GetLastAddress(s); }},
        {"GetFeatures", [](quint64 s) { return new GetFeatures(s); }},
        {"GetBtAddress", [](quint64 s) { return new GetBtAddress(s); }},
        {"GetDecaEUI", [](quint64 s) { return new GetDecaEUI(s); }},
        {"GetDecaNID", [](quint64 s) { return new GetDecaNID(s); }},
        {"GetConnectedInterfaces", [](quint64 s) { return new GetConnectedInterfaces(s); }},
    };
    return f;
}

// Every test uses serials of its own, so the process-wide numbering starts at 0 for each.
static quint64 freshSerial()
{
    // Starts far from 0, since row() in goldenFrames_data() reads 0 as "take a new serial" and
    // messages with serial 0 are not counted. It also stays clear of the fixed serials in the
    // AddTrack rows.
    static quint64 next = 0x7e57000000000001ULL;
    return next++;
}

// The trailing underscore keeps the name apart from TestMessage, the message class the factories
// use. Qt Test runs each private slot, and calls one that has a matching _data slot once per row.
class TestMessage_ : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void goldenFrames_data();
    void goldenFrames();
    void identificationFrame();
    void numberingPerDevice();
    void resendKeepsNumber();
    void answers_data();
    void answers();
    void identificationAnswer();
    void nokCodes_data();
    void nokCodes();
    void answerTagOnlyInsideItsFrame();
    void severalFramesInOneBlock();
    void strayStartMarker();
    void wrongNumberIgnored();
    void retriesThenFails();
    void streamBufferKeepsLast2048();
    void setFeatureLabel();
    void answerRateOfLessThanAKilobyte();
};

void TestMessage_::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the enum must be a registered meta type
    // before a spy can record gotDeviceState.
    qRegisterMetaType<DeviceStates::DeviceState>();
    // Turns off only debug output of the categories below "kv."; warnings and errors still show up
    // in the test log.
    QLoggingCategory::setFilterRules(QStringLiteral("kv.*.debug=false"));
}

void TestMessage_::goldenFrames_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<quint64>("serial");
    QTest::addColumn<QByteArray>("body"); // tag and payload, as the device reads them
    QTest::addColumn<int>("retryMs");

    // The row name doubles as the key into factories(), so the two must match exactly. A serial of
    // 0 means a new one is taken; only rows whose payload contains the serial need to pass their
    // own.
    auto row = [](const char *name, QByteArray body, int retry, quint64 serial = 0) {
        QTest::newRow(name) << QString(name) << (serial ? serial : freshSerial()) << body << retry;
    };
    row("SetMeasurementId", "<SetMeasID>" + hex("1122334455667788"), 3000);
    row("SetDeviceColor", "<SetDeviceColor>" + hex("00123456"), 3000);
    // The colour travels as four bytes of which the top one is cleared: 0x7f123456 gives the same
    // payload as 0x123456.
    row("SetDeviceColor high byte", "<SetDeviceColor>" + hex("00123456"), 3000);
    row("SetFeature 4 1", "<SetFeature>" + hex("0401"), 3000);
    // The value has one byte on the wire, so 256 (0x100) is sent as 00.
    row("SetFeature value 256", "<SetFeature>" + hex("0400"), 3000);
    // Feature 27 is 1b in hex. The fourth constructor argument sets the retry interval and leaves
    // no trace in the frame.
    row("SetFeature retry 500", "<SetFeature>" + hex("1b00"), 500);
    // Passing 0 as the retry time selects the usual 3000 ms, while 7000 in the next row is taken
    // as given. The mask has its top bit set to show that all 64 bits are sent.
    row("SetFeatures", "<SetFeatures>" + hex("8000000000000011"), 3000);
    row("SetFeatures retry 7000", "<SetFeatures>" + hex("0000000000000001"), 7000);
    row("SetBaseFreq", "<SetBaseFreq>" + hex("0040"), 3000);
    row("SetBaseFreq low 16 bits", "<SetBaseFreq>" + hex("2345"), 3000);
    row("SetPowerMan", "<SetPowerMan>" + hex("0001"), 3000);
    row("SetTime", "<SetTime>" + hex("5c2a1b3c"), 3000);
    // Negative values go out as 32-bit two's complement, high byte first: -2 becomes fffffffe, and
    // -300 in the SetInactVal row becomes fffffed4.
    row("SetTime negative", "<SetTime>" + hex("fffffffe"), 3000);
    row("SetRecStart", "<SetRecStart>" + hex("01020304"), 3000);
    // The tag on the wire differs from the class name here, as it does for SetBtleAddress,
    // DeleteMeasurements and GetConnectedInterfaces, among others. The device sees the tag, so
    // renaming a class must not change it.
    row("SetRecStop", "<SetRecEnd>" + hex("ffffffff"), 3000);
    row("SetBtleAddress", "<SetBtleAddr>" + hex("0000a1b2c3d4e5f6"), 3000);
    row("SetHrTimes", "<SetHrTimes>" + hex("01020304"), 3000);
    row("SetIdleOffTime", "<SetIdleOffTime>" + hex("2a"), 3000);
    row("SetInactVal", "<SetInactVal>" + hex("fffffed4"), 3000);
    row("SetMotionIRQ", "<SetMotionIRQ>" + hex("00010203"), 3000);
    // The payload begins with the device serial itself, so the row needs a fixed serial to have a
    // predictable body. After it come two 16-bit fields and two single bytes. No other row may use
    // this serial, or the first frame would no longer carry number 0.
    row("AddTrack",
        "<AddTrack>" + hex("0102030405060708"
                           "0123"
                           "0004"
                           "01"
                           "02"),
        3000, 0x0102030405060708ULL);
    // Here 0x12345 is cut to its low 16 bits, 2345, while 0xfffe still fits and arrives whole.
    row("AddTrack low 16 bits",
        "<AddTrack>" + hex("0a0b0c0d0e0f1011"
                           "2345"
                           "fffe"
                           "00"
                           "09"),
        3000, 0x0a0b0c0d0e0f1011ULL);
    row("ResetTracks", "<ResetTracks>", 3000);
    row("StoreSettings", "<StoreSettings>", 3000);
    // This command waits 10 seconds before a retry, not the usual 3.
    row("DeleteMeasurements", "<DelMeas>", 10000);
    row("Reboot bootloader", "<Reboot>" + hex("0001"), 3000);
    row("PowerOff", "<PowerOff>", 3000);
    row("StreamPing", "<StreamPing>", 3000);
    row("StartBtleScan", "<StartBtleScan>", 3000);
    row("InvalidMessage", "<FooBarz>", 100);
    // Only the third constructor argument is sent. The answer tag and the answer length, 3, are
    // used when parsing and must not show up in the frame.
    row("TestMessage", "<Foo>" + hex("0102"), 3000);
    row("GetState", "<GetState>", 3000);
    row("GetFirmware", "<GetFirmware>", 3000);
    row("GetBatVoltage", "<GetBatVoltage>", 3000);
    row("GetIsCharging", "<GetIsCharging>", 3000);
    row("GetChgCurrent", "<GetChgCurrent>", 3000);
    row("GetLastAddress", "<GetLastAddr>", 3000);
    row("GetFeatures", "<GetFeatures>", 3000);
    row("GetBtAddress", "<GetBtAddr>", 3000);
    row("GetDecaEUI", "<GetDecaEUI>", 3000);
    row("GetDecaNID", "<GetDecaNID>", 3000);
    row("GetConnectedInterfaces", "<GetConnected>", 3000);
}

void TestMessage_::goldenFrames()
{
    QFETCH(QString, command);
    QFETCH(quint64, serial);
    QFETCH(QByteArray, body);
    QFETCH(int, retryMs);
    // Checked first so that a misspelt row name is reported by name and does not end in a call to
    // an empty function.
    QVERIFY2(factories().contains(command), qPrintable(command));
    std::unique_ptr<Message> m(factories().value(command)(serial));
    QCOMPARE(m->getDeviceSerial(), serial);
    QCOMPARE(m->composeFrame(), frame(0, body));
    QCOMPARE(m->retryInterval(), retryMs);
    // The second frame for the device carries number 1.
    QCOMPARE(m->composeFrame(), frame(1, body));
}

// Before a device is identified its serial is unknown, so this query is tied to a port name and
// uses serial 0.
void TestMessage_::identificationFrame()
{
    GetSerial m(QStringLiteral("ttyACM0"));
    // The number byte is built with an explicit length because a zero inside a string literal
    // would end the conversion to QByteArray there.
    const QByteArray expected =
        QByteArray("<msg>") + QByteArray(1, '\0') + QByteArray("<GetSerial></msg>\r\n");
    const QByteArray composed = m.composeFrame();
    // 5 for "<msg>", 1 for the number, 11 for "<GetSerial>" and 8 for the end marker with its line
    // break make 25. A lost zero byte would give 24.
    QCOMPARE(composed.size(), 25);
    QCOMPARE(composed, expected);
    QCOMPARE(m.linkIdentifier(), QStringLiteral("ttyACM0"));
    // Serial 0 keeps its number and leaves the map alone.
    QCOMPARE(m.composeFrame(), expected);
    // peekMessageNumber() tells the number the next frame would get without using it up.
    QCOMPARE(int(Message::peekMessageNumber(0)), 0);
}

// Two messages to two devices show that the count belongs to the serial, not to the message
// object.
void TestMessage_::numberingPerDevice()
{
    const quint64 a = freshSerial();
    const quint64 b = freshSerial();
    GetState onA(a);
    GetState onB(b);
    // Third frame to a device, a state query: number 2.
    onA.composeFrame();
    onA.composeFrame();
    QCOMPARE(onA.composeFrame(), frame(2, "<GetState>"));
    // Another device has its own count.
    QCOMPARE(onB.composeFrame(), frame(0, "<GetState>"));
    // 256 frames after the third, the count is at 3 again: 255 wraps to 0.
    for (int i = 3; i < 256; ++i) {
        const QByteArray f = onA.composeFrame();
        // Index 5 is the byte right behind "<msg>". The cast to quint8 matters where char is
        // signed: number 200 would otherwise read as -56.
        QCOMPARE(int(quint8(f.at(5))), i);
    }
    // The loop used up numbers 3 to 255, so this frame is the first after the wrap.
    QCOMPARE(onA.composeFrame(), frame(0, "<GetState>"));
    QCOMPARE(onA.composeFrame(), frame(1, "<GetState>"));
}

void TestMessage_::resendKeepsNumber()
{
    const quint64 s = freshSerial();
    StoreSettings m(s);
    QCOMPARE(m.composeFrame(), frame(0, "<StoreSettings>"));
    // With the flag set, composeFrame() repeats the message's last number and leaves the device's
    // count alone, which is why the peek below still gives 1. An answer to either copy then
    // matches the message.
    m.setKeepNumber(true);
    QCOMPARE(m.composeFrame(), frame(0, "<StoreSettings>"));
    QCOMPARE(int(Message::peekMessageNumber(s)), 1);
    m.setKeepNumber(false);
    QCOMPARE(m.composeFrame(), frame(1, "<StoreSettings>"));
}

void TestMessage_::answers_data()
{
    // When accepted and failed are both false, the frame was ignored and the message is still
    // waiting. An empty signal means there is no result signal to watch; an invalid value means
    // the watched signal must not be emitted.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("answerBody"); // what follows the number byte
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariant>("value");

    const QByteArray none;
    // The signals differ in type from row to row, so they are stored as the text SIGNAL() makes,
    // which QSignalSpy accepts as well.
    QTest::newRow("state") << "GetState" << QByteArray("<SndState>" + hex("03")) << true << false
                           << QByteArray(SIGNAL(gotDeviceState(quint64, DeviceStates::DeviceState)))
                           << QVariant(3);
    // The right number and tag with a wrong payload length fail the message at once; it does not
    // go on waiting.
    QTest::newRow("state two bytes") << "GetState" << QByteArray("<SndState>" + hex("0300")) << false << true
                                     << QByteArray(SIGNAL(gotDeviceState(quint64, DeviceStates::DeviceState)))
                                     << QVariant();
    // A query does not take "<OK>" for its answer, yet it is no refusal either, so the query stays
    // open.
    QTest::newRow("state answered OK")
        << "GetState" << QByteArray("<OK>") << false << false << none << QVariant();
    QTest::newRow("firmware 16") << "GetFirmware" << QByteArray("<SndFirmware>190611120000V8RU") << true
                                 << false << QByteArray(SIGNAL(gotFirmwareRevision(quint64, QString)))
                                 << QVariant(QStringLiteral("190611120000V8RU"));
    QTest::newRow("firmware 15") << "GetFirmware" << QByteArray("<SndFirmware>190611120000V8R") << false
                                 << true << QByteArray(SIGNAL(gotFirmwareRevision(quint64, QString)))
                                 << QVariant();
    // Payload bytes that look like an end marker do not end an answer frame.
    QTest::newRow("firmware holding marker bytes")
        << "GetFirmware" << QByteArray("<SndFirmware></msg>\r\n12345678") << true << false
        << QByteArray(SIGNAL(gotFirmwareRevision(quint64, QString)))
        << QVariant(QStringLiteral("</msg>\r\n12345678"));
    // A refusal is shorter than the answer would have been; it still fails the query at once.
    QTest::newRow("firmware refused")
        << "GetFirmware" << QByteArray("<NOK>" + hex("f7")) << false << true
        << QByteArray(SIGNAL(gotFirmwareRevision(quint64, QString))) << QVariant();
    // Multi-byte values arrive high byte first: 0f a0 is 15 * 256 + 160 = 4000.
    QTest::newRow("battery") << "GetBatVoltage" << QByteArray("<SndBatVoltage>" + hex("0fa0")) << true
                             << false << QByteArray(SIGNAL(gotBatVoltage(quint64, quint16)))
                             << QVariant(4000);
    // 02 must read as true just as 01 would, so the byte may not be compared with 1.
    QTest::newRow("charging 02") << "GetIsCharging" << QByteArray("<SndIsCharging>" + hex("02")) << true
                                 << false << QByteArray(SIGNAL(gotIsCharging(quint64, bool)))
                                 << QVariant(true);
    QTest::newRow("charging 00") << "GetIsCharging" << QByteArray("<SndIsCharging>" + hex("00")) << true
                                 << false << QByteArray(SIGNAL(gotIsCharging(quint64, bool)))
                                 << QVariant(false);
    // The current is unsigned: c8 is 200, where a signed byte would give -56.
    QTest::newRow("charging current")
        << "GetChgCurrent" << QByteArray("<SndChgCurrent>" + hex("c8")) << true << false
        << QByteArray(SIGNAL(gotChargingCurrent(quint64, quint8))) << QVariant(200);
    QTest::newRow("last address") << "GetLastAddress" << QByteArray("<SndLastAddr>" + hex("0100013f")) << true
                                  << false << QByteArray(SIGNAL(gotLastAdress(quint64, quint32)))
                                  << QVariant(0x0100013f);
    QTest::newRow("features") << "GetFeatures" << QByteArray("<SndFeatures>" + hex("8000000000000201"))
                              << true << false << QByteArray(SIGNAL(gotDeviceFeatures(quint64, quint64)))
                              << QVariant(0x8000000000000201ULL);
    QTest::newRow("bt address") << "GetBtAddress" << QByteArray("<SndBtAddr>" + hex("0000a1b2c3d4e5f6"))
                                << true << false << QByteArray(SIGNAL(gotBtAddress(quint64, quint64)))
                                << QVariant(0x0000a1b2c3d4e5f6ULL);
    QTest::newRow("deca eui") << "GetDecaEUI" << QByteArray("<SndDecaEUI>" + hex("0102030405060708")) << true
                              << false << QByteArray(SIGNAL(gotDecaEUI(quint64, quint64)))
                              << QVariant(0x0102030405060708ULL);
    QTest::newRow("deca nid") << "GetDecaNID" << QByteArray("<SndDecaNID>" + hex("00000000000000ff")) << true
                              << false << QByteArray(SIGNAL(gotDecaNID(quint64, quint64)))
                              << QVariant(255ULL);
    QTest::newRow("connected") << "GetConnectedInterfaces" << QByteArray("<SndConnected>" + hex("03")) << true
                               << false << QByteArray(SIGNAL(gotConnectedInterfaces(quint64, quint8)))
                               << QVariant(3);
    // The extra byte is a leading zero, so the number would still be the same address; the length
    // alone makes it fail.
    QTest::newRow("bt address 9 bytes")
        << "GetBtAddress" << QByteArray("<SndBtAddr>" + hex("000000a1b2c3d4e5f6")) << false << true
        << QByteArray(SIGNAL(gotBtAddress(quint64, quint64))) << QVariant();
    QTest::newRow("command OK") << "StoreSettings" << QByteArray("<OK>") << true << false << none
                                << QVariant();
    QTest::newRow("command OK one byte too many")
        << "StoreSettings" << QByteArray("<OK>" + hex("00")) << false << true << none << QVariant();
    QTest::newRow("command NOK") << "DeleteMeasurements" << QByteArray("<NOK>" + hex("f3")) << false << true
                                 << none << QVariant();
    // The payload is compared by length only: any three bytes pass, and the two in the next row
    // fail.
    QTest::newRow("test message any payload of its length")
        << "TestMessage" << QByteArray("<Bar>abc") << true << false << none << QVariant();
    QTest::newRow("test message short")
        << "TestMessage" << QByteArray("<Bar>ab") << false << true << none << QVariant();
}

// A flash page's answer is smaller than 1 KiB; its rate is what it moved in its round trip, not 0.
void TestMessage_::answerRateOfLessThanAKilobyte()
{
    // The last argument is the payload length expected in the answer and has to equal the 600
    // bytes sent below, or parsing would fail and there would be no rate to check.
    std::unique_ptr<Message> m(new TestMessage(freshSerial(), "<Foo>", "<Bar>", hex("0102"), 600));
    m->composeFrame();
    QVERIFY(m->tryToParseAnswer(frame(0, QByteArray("<Bar>") + QByteArray(600, 'x'))));
    // The answer tag, "<msg>" and "</msg>\r\n" framing the 600 bytes.
    const double kib = (5 + 5 + 8 + 600) / 1024.0;
    // The number byte is not counted, so the size is 618 / 1024, about 0.6 KiB. The round trip
    // time is in milliseconds; at 10 ms the rate would be about 60 KiB/s. Whole-number division
    // would have turned the size into 0.
    QCOMPARE(m->answerDataRate(), kib / (m->roundTripTime() / 1000.0));
    QVERIFY(m->answerDataRate() > 0);
}

void TestMessage_::answers()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, answerBody);
    QFETCH(bool, accepted);
    QFETCH(bool, failed);
    QFETCH(QByteArray, signal);
    QFETCH(QVariant, value);

    const quint64 serial = freshSerial();
    std::unique_ptr<Message> m(factories().value(command)(serial));
    // Gives the message number 0, which the answer frame below repeats. The spies come after it
    // but before parsing, because the signals are emitted during tryToParseAnswer().
    m->composeFrame();
    QSignalSpy done(m.get(), &Message::messageDone);
    QSignalSpy failure(m.get(), &Message::messageFailed);
    std::unique_ptr<QSignalSpy> result;
    if (!signal.isEmpty())
        result.reset(new QSignalSpy(m.get(), signal.constData()));

    QCOMPARE(m->tryToParseAnswer(frame(0, answerBody)), accepted);
    QCOMPARE(m->isDone(), accepted);
    QCOMPARE(m->isFailed(), failed);
    QCOMPARE(done.count(), accepted ? 1 : 0);
    QCOMPARE(failure.count(), failed ? 1 : 0);
    if (accepted)
        QCOMPARE(done.at(0).at(0).toULongLong(), serial);
    // A result signal is expected exactly when the row has a value, so a failed answer must not
    // hand out half-read data.
    if (result) {
        QCOMPARE(result->count(), value.isValid() ? 1 : 0);
        if (value.isValid()) {
            QCOMPARE(result->at(0).at(0).toULongLong(), serial);
            const QVariant got = result->at(0).at(1);
            // Strings and booleans compare directly. The other results come as quint8, quint16, an
            // enum and so on, while the rows hold int or 64-bit values, so both sides are widened
            // to one type first.
            if (value.type() == QVariant::String || value.type() == QVariant::Bool)
                QCOMPARE(got, value);
            else
                QCOMPARE(got.toULongLong(), value.toULongLong());
        }
    }
}

void TestMessage_::identificationAnswer()
{
    GetSerial m(QStringLiteral("COM7"));
    m.composeFrame();
    QVERIFY(m.tryToParseAnswer(frame(0, "<SndSerial>" + hex("00a1b2c3d4e5f601"))));
    // The message started without a serial and takes it over from the eight answer bytes, high
    // byte first.
    QCOMPARE(m.getDeviceSerial(), 0x00a1b2c3d4e5f601ULL);
    QVERIFY(m.isDone());
}

void TestMessage_::nokCodes_data()
{
    QTest::addColumn<QByteArray>("nokTag");
    QTest::addColumn<QByteArray>("answerBody");
    QTest::addColumn<bool>("hasCode");
    QTest::addColumn<int>("code");
    // The code is one signed byte: ff is -1, and eb is 235 - 256 = -21.
    QTest::newRow("FF is -1") << QByteArray("<NOK>") << QByteArray("<NOK>" + hex("ff")) << true << -1;
    QTest::newRow("-21") << QByteArray("<NOK>") << QByteArray("<NOK>" + hex("eb")) << true << -21;
    QTest::newRow("positive") << QByteArray("<NOK>") << QByteArray("<NOK>" + hex("05")) << true << 5;
    // A refusal without a code byte still fails the message. hasNokCode() is what tells this case
    // from a real code of 0.
    QTest::newRow("no code byte") << QByteArray("<NOK>") << QByteArray("<NOK>") << false << 0;
    // The flash readers look for "<NOK"; the code is the byte after the whole tag.
    QTest::newRow("short tag") << QByteArray("<NOK") << QByteArray("<NOK>" + hex("f4")) << true << -12;
}

// A reader that, like the flash readers, matches a NOK tag without its ">".
class ShortNokQuery : public TestMessage
{
public:
    ShortNokQuery(quint64 serial, const QByteArray &nokTag)
        : TestMessage(serial, "<GetFlashPage>", "<SndFlashPage>", QByteArray(4, '\0'), 4)
    {
        // The tag is an inherited member, so it can only be set in the body, after the base
        // constructor has run.
        m_nokTag = nokTag;
    }
};

void TestMessage_::nokCodes()
{
    QFETCH(QByteArray, nokTag);
    QFETCH(QByteArray, answerBody);
    QFETCH(bool, hasCode);
    QFETCH(int, code);
    ShortNokQuery m(freshSerial(), nokTag);
    m.composeFrame();
    QSignalSpy failure(&m, &Message::messageFailed);
    // A refusal returns false just as an ignored frame does; only isFailed() and the failure
    // signal tell the two apart.
    QVERIFY(!m.tryToParseAnswer(frame(0, answerBody)));
    QCOMPARE(failure.count(), 1);
    QVERIFY(m.isFailed());
    QCOMPARE(m.hasNokCode(), hasCode);
    QCOMPARE(m.nokCode(), code);
}

void TestMessage_::answerTagOnlyInsideItsFrame()
{
    // A NOK frame for this message followed by a frame that carries the
    // answer tag: the first frame must fail the message, not borrow the tag.
    const quint64 s = freshSerial();
    GetState m(s);
    m.composeFrame();
    QSignalSpy state(&m, &GetState::gotDeviceState);
    // The first frame carries this message's number and a refusal, ec, which is 236 - 256 = -20. A
    // search for "<SndState>" across the whole block would find the second frame and report state
    // 4.
    const QByteArray block = frame(0, "<NOK>" + hex("ec")) + frame(7, "<SndState>" + hex("04"));
    QVERIFY(!m.tryToParseAnswer(block));
    QVERIFY(m.isFailed());
    QCOMPARE(state.count(), 0);
    QCOMPARE(m.nokCode(), -20);
}

void TestMessage_::severalFramesInOneBlock()
{
    // Both frames go to the check; the result is that of the second.
    const quint64 s = freshSerial();
    StoreSettings m(s);
    m.composeFrame();
    // The matching frame comes first and a foreign one last, so the call returns false. The second
    // message below has the matching frame last and gets true.
    QVERIFY(!m.tryToParseAnswer(frame(0, "<OK>") + frame(9, "<OK>")));
    StoreSettings m2(s);
    m2.composeFrame(); // number 1
    QVERIFY(m2.tryToParseAnswer(frame(0, "<OK>") + frame(1, "<OK>")));
    QVERIFY(m2.isDone());
}

void TestMessage_::strayStartMarker()
{
    // The byte after a stray "<msg>" is taken as the number; the real frame
    // behind it is not looked at again in that call.
    const quint64 s = freshSerial();
    StoreSettings m(s);
    m.composeFrame();
    // The stray marker claims number 5, which is not this message's. That must neither finish nor
    // fail it, so a later block can still be accepted.
    const QByteArray block = QByteArray("<msg>") + char(5) + "xx" + frame(0, "<OK>");
    QVERIFY(!m.tryToParseAnswer(block));
    QVERIFY(!m.isDone());
    QVERIFY(!m.isFailed());
    // Without the stray marker the same frame is accepted.
    QVERIFY(m.tryToParseAnswer(QByteArray("xx") + frame(0, "<OK>")));
}

void TestMessage_::wrongNumberIgnored()
{
    const quint64 s = freshSerial();
    GetState m(s);
    m.composeFrame();
    // The number is compared first: even a well-formed answer with the right tag does not count if
    // it belongs to another frame.
    QVERIFY(!m.tryToParseAnswer(frame(1, "<SndState>" + hex("02"))));
    // A NOK with another number is ignored too.
    QVERIFY(!m.tryToParseAnswer(frame(1, "<NOK>" + hex("ff"))));
    QVERIFY(!m.isFailed());
    QVERIFY(!m.isDone());
    QVERIFY(m.tryToParseAnswer(frame(0, "<SndState>" + hex("02"))));
}

void TestMessage_::retriesThenFails()
{
    InvalidMessage m(freshSerial());
    m.composeFrame();
    QSignalSpy timeouts(&m, &Message::messageTimeout);
    QSignalSpy failure(&m, &Message::messageFailed);
    // Each of the first 19 timeouts asks for a resend. The twentieth, after the loop, fails the
    // message and emits no further timeout signal.
    for (int i = 1; i < 20; ++i) {
        m.timedOut();
        QVERIFY(m.isRetryDue());
        QCOMPARE(timeouts.count(), i);
        QCOMPARE(failure.count(), 0);
        m.composeFrame(); // a resend clears the due flag
        QVERIFY(!m.isRetryDue());
    }
    m.timedOut();
    QCOMPARE(timeouts.count(), 19);
    QCOMPARE(failure.count(), 1);
    QVERIFY(m.isFailed());
    QVERIFY(!m.isRetryDue());
}

void TestMessage_::streamBufferKeepsLast2048()
{
    GetState m(freshSerial());
    QByteArray bytes(3000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 2048, so keeping the wrong end
    // would show. The last 2048 of 3000 bytes start at index 952 with the value 199, the first
    // 2048 with 0.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    m.appendToStreamBuffer(bytes.left(1000));
    QCOMPARE(m.streamBuffer(), bytes.left(1000));
    m.appendToStreamBuffer(bytes.mid(1000));
    // Nothing goes before the listener has looked at all of it.
    QCOMPARE(m.streamBuffer(), bytes);
    // Appending alone never shortens the buffer here; this call drops the 952 oldest bytes.
    m.trimStreamBuffer();
    QCOMPARE(m.streamBuffer(), bytes.right(2048));
}

void TestMessage_::setFeatureLabel()
{
    // The label follows from the feature number, the second argument. A number without a name,
    // such as 40, gives a fixed text and not an empty one.
    SetFeature live(freshSerial(), 4, 1);
    QCOMPARE(live.label(), QStringLiteral("FEATURE_LIVE_USB"));
    SetFeature unknown(freshSerial(), 40, 1);
    QCOMPARE(unknown.label(), QStringLiteral("UNKNOWN_FEATURE"));
}

// The moc output is included below because a class with Q_OBJECT is declared in this source file
// and not in a header.
KORVAN_TEST_MAIN(TestMessage_)
#include "tst_message.moc"
