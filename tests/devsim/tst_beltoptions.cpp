// The simulator's belts from its command line: what "--belt" accepts and
// refuses, and that every recording device then finds exactly those belts.
#include "beltoptions.h"
#include "devicesimulator.h"
#include "simdevice.h"
#include "simrecorder.h"
#include "testenvironment.h"

#include <QCommandLineParser>
#include <QtTest>

using namespace devsim;

// Qt Test fills the rows from the slot named like the test plus _data, so the two names must
// change together. parse() checks the text of one option without any device; applyToEveryDevice()
// goes the whole way from an argument list to the belts held by each device's recorder.
class TestBeltOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        // The columns after "accepted" matter for accepted rows only: parse() returns before it
        // fetches them for a refused text, so refused rows carry empty values and 0 there.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<QByteArray>("name");
        // The lower-case address must come back in upper case, and a text that stops after the
        // type gets an rssi of -60 and an empty name.
        QTest::newRow("address and type") << "0a1b2c3d4e5f,t3" << true << QByteArray("0A1B2C3D4E5F")
                                          << QByteArray("t3") << -60 << QByteArray();
        QTest::newRow("all four") << "22D0E242CA01,t2,-48,HRM Belt" << true << QByteArray("22D0E242CA01")
                                  << QByteArray("t2") << -48 << QByteArray("HRM Belt");
        // Only the first three commas separate fields. The name is whatever follows the third one,
        // so "Belt, left" keeps its own comma.
        QTest::newRow("name with a comma")
            << "22D0E242CA01,t2,-48,Belt, left" << true << QByteArray("22D0E242CA01") << QByteArray("t2")
            << -48 << QByteArray("Belt, left");
        // Eleven digits, one fewer than the twelve of an accepted address.
        QTest::newRow("short address")
            << "22D0E242CA0,t2" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        // The length of twelve is right here, so only the check of the digits X and Y can refuse
        // it.
        QTest::newRow("not hexadecimal")
            << "22D0E242CAXY,t2" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        QTest::newRow("unknown type")
            << "22D0E242CA01,t4" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        QTest::newRow("no type") << "22D0E242CA01" << false << QByteArray() << QByteArray() << 0
                                 << QByteArray();
        QTest::newRow("rssi above 0")
            << "22D0E242CA01,t2,5" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        // One step below the lowest rssi named by the row, so a bound that is off by one shows up.
        QTest::newRow("rssi below -127")
            << "22D0E242CA01,t2,-128" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        QTest::newRow("rssi not a number")
            << "22D0E242CA01,t2,loud" << false << QByteArray() << QByteArray() << 0 << QByteArray();
        // A name may not end the report's line or open a frame marker.
        QTest::newRow("name with a marker")
            << "22D0E242CA01,t2,-50,</msg>" << false << QByteArray() << QByteArray() << 0 << QByteArray();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        SimBelt belt;
        QString error;
        QCOMPARE(BeltOptions::parse(text, &belt, &error), accepted);
        // A refusal must come with a message, and an accepted text must leave the message empty.
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            return;
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, type);
        QFETCH(int, rssi);
        QFETCH(QByteArray, name);
        QCOMPARE(belt.address, address);
        QCOMPARE(belt.type, type);
        QCOMPARE(belt.rssi, rssi);
        QCOMPARE(belt.name, name);
    }

    // Every device gets every belt given, in order; without a recorder the option is refused.
    void applyToEveryDevice_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::newRow("recording devices") << true;
        QTest::newRow("devices without a recorder") << false;
    }
    void applyToEveryDevice()
    {
        QFETCH(bool, recorder);
        QCommandLineParser parser;
        BeltOptions options(parser);
        // The options object is built on the parser first, because parse() returns false for an
        // option the parser does not know. The first entry is taken as the program name, not as an
        // argument.
        QVERIFY(
            parser.parse({"devsim", "--belt", "0A1B2C3D4E5F,t3,-71,Polar H10", "--belt", "22D0E242CA01,t2"}));
        DeviceSimulator simulator(5);
        const QList<SimDevice *> devices = simulator.addDevices(2);
        if (recorder)
            for (SimDevice *device : devices)
                SimRecorder::install(device);
        QString error;
        // The "recorder" column is also the expected result: apply() succeeds just when the
        // devices have recorders.
        QCOMPARE(options.apply(parser, devices, &error), recorder);
        if (!recorder) {
            QCOMPARE(error, QStringLiteral("--belt needs --recorder"));
            return;
        }
        for (SimDevice *device : devices) {
            const QList<SimBelt> belts = SimRecorder::of(device)->belts();
            QCOMPARE(belts.size(), 2);
            QCOMPARE(belts.at(0).address, QByteArray("0A1B2C3D4E5F"));
            QCOMPARE(belts.at(0).rssi, -71);
            QCOMPARE(belts.at(0).name, QByteArray("Polar H10"));
            // The second belt was given without rssi and name, and finding it at index 1 shows
            // that the order of the command line is kept.
            QCOMPARE(belts.at(1).address, QByteArray("22D0E242CA01"));
            QCOMPARE(belts.at(1).type, QByteArray("t2"));
        }
    }
};

KORVAN_TEST_MAIN(TestBeltOptions)
#include "tst_beltoptions.moc"
