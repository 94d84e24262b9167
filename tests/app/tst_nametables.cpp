/*
 * Checks the functions that turn numeric codes into texts: translated ones for device states,
 * activity classes, heart rate zones and the scan button, and fixed names for features, command
 * results, events and modes. Rows pair a code with its expected text and include codes just
 * outside the known range, because each function has its own answer for those. Translated texts
 * are read twice, first plainly for English and then through inGerman, which installs the German
 * catalogue for a single call.
 */
#include "korvanhelper.h"
#include "testenvironment.h"

#include <QTranslator>

#include <QtTest>
#include <climits>

namespace {

// Calls f with the German catalogue installed.
template <typename F> auto inGerman(F f)
{
    // Lives only for this call. The application keeps just a pointer to it, so it is removed again
    // before it goes out of scope, and the next English check sees no catalogue.
    QTranslator translator;
    // The outcome is kept rather than checked here, since a QVERIFY needs a function that returns
    // nothing.
    const bool loaded = translator.load(KorvanHelper::translationFilePath("ge"));
    QCoreApplication::installTranslator(&translator);
    // Stored by value while the catalogue is still installed, because the lookup happens inside f.
    const auto result = f();
    QCoreApplication::removeTranslator(&translator);
    // Without the catalogue the lookup would fall back to English, and rows such as "Sport", the
    // same in both languages, would pass unnoticed. An empty result makes them fail.
    return loaded ? result : decltype(result)();
}

} // namespace

// No translator is installed outside inGerman, so a plain call gives the English source text.
class TestNameTables : public QObject
{
    Q_OBJECT
private slots:
    // Covers the codes 0 to 7 and one step beyond each end. Codes outside share one text, which is
    // translated as well.
    void deviceStates_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("0") << 0 << "Initializing"
                           << "Initialisierung";
        QTest::newRow("1") << 1 << "Hardware Error"
                           << "Hardwarefehler";
        QTest::newRow("2") << 2 << "Idle"
                           << "Bereit";
        QTest::newRow("3") << 3 << "Waiting To Record"
                           << "Warten auf Messbeginn";
        QTest::newRow("4") << 4 << "Running"
                           << "Aktiv";
        QTest::newRow("5") << 5 << "Paused"
                           << "Pausiert";
        QTest::newRow("6") << 6 << "Low Battery"
                           << "Batterie leer";
        QTest::newRow("7") << 7 << "Not Connected"
                           << "Nicht angeschlossen";
        QTest::newRow("-1") << -1 << "Unknown Device State"
                            << QString::fromUtf8("Unbekannter Ger\xc3\xa4testatus");
        QTest::newRow("8") << 8 << "Unknown Device State"
                           << QString::fromUtf8("Unbekannter Ger\xc3\xa4testatus");
    }
    void deviceStates()
    {
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // The English check has to come first in each row only for reading ease, but it relies on
        // inGerman having removed its catalogue in the row before.
        QCOMPARE(KorvanHelper::deviceStateToString(code), english);
        QCOMPARE(inGerman([&] { return KorvanHelper::deviceStateToString(code); }), german);
    }

    // The known classes are 0 to 8. Unlike a device state, an unknown class gives an empty text
    // and no "Unknown" label.
    void activityClasses_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("0") << 0 << "Inactivity" << QString::fromUtf8("Inaktivit\xc3\xa4t");
        QTest::newRow("1") << 1 << "Low Activity" << QString::fromUtf8("Niedrige Aktivit\xc3\xa4t");
        QTest::newRow("2") << 2 << "Walking"
                           << "Gehen";
        QTest::newRow("3") << 3 << "March With Backpack"
                           << "Marschieren mit Rucksack";
        QTest::newRow("4") << 4 << "Material Handling"
                           << "Material Hantierung";
        QTest::newRow("5") << 5 << "Moderate Activity" << QString::fromUtf8("Mittlere Aktivit\xc3\xa4t");
        // The class of a running soldier: "Aktiv" (the device state's word) would say nothing.
        QTest::newRow("6") << 6 << "Running"
                           << "Laufen";
        QTest::newRow("7") << 7 << "Sport"
                           << "Sport";
        QTest::newRow("8") << 8 << "Intense Activity" << QString::fromUtf8("Intensive Aktivit\xc3\xa4t");
        // The first code past the table, expected to be empty in both languages.
        QTest::newRow("9") << 9 << ""
                           << "";
        QTest::newRow("-1") << -1 << ""
                            << "";
    }
    void activityClasses()
    {
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, german);
        KorvanHelper *helper = KorvanHelper::instance();
        QCOMPARE(helper->getActivityClassName(code), english);
        QCOMPARE(inGerman([&] { return helper->getActivityClassName(code); }), german);
    }

    // The zones run from 0 to 5, and anything above has a translated "Unknown".
    void heartRateZones_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("0") << 0 << "Resting"
                           << "Ruhe";
        QTest::newRow("1") << 1 << "Very Light"
                           << "Sehr Leicht";
        QTest::newRow("2") << 2 << "Light"
                           << "Leicht";
        QTest::newRow("3") << 3 << "Moderate"
                           << "Moderat";
        QTest::newRow("4") << 4 << "Hard"
                           << "Schwer";
        QTest::newRow("5") << 5 << "Maximum"
                           << "Maximum";
        QTest::newRow("6") << 6 << "Unknown"
                           << "Unbekannt";
        // The largest value a quint8 can hold, so the far end of the possible input is covered
        // too.
        QTest::newRow("255") << 255 << "Unknown"
                             << "Unbekannt";
    }
    void heartRateZones()
    {
        QFETCH(int, zone);
        QFETCH(QString, english);
        QFETCH(QString, german);
        KorvanHelper *helper = KorvanHelper::instance();
        // The column is an int but the helper takes a quint8. The rows stay within 0 to 255, so
        // the cast changes nothing.
        QCOMPARE(helper->hrZoneString(quint8(zone)), english);
        QCOMPARE(inGerman([&] { return helper->hrZoneString(quint8(zone)); }), german);
    }

    // The argument is a bool, so these four lines cover both states in both languages without a
    // data table.
    void scanStatus()
    {
        QCOMPARE(KorvanHelper::scanStatusText(true), QString("Scanning"));
        QCOMPARE(KorvanHelper::scanStatusText(false), QString("Scan"));
        QCOMPARE(inGerman([] { return KorvanHelper::scanStatusText(true); }), QString("Am suchen"));
        QCOMPARE(inGerman([] { return KorvanHelper::scanStatusText(false); }), QString("Suche"));
    }

    // Samples the table instead of listing it all, with both ends included: 0 and 31 are the first
    // and last known index.
    void features_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "FEATURE_TIMED_IDENTIFY";
        QTest::newRow("7") << 7 << "FEATURE_ENTER_BT_OTA_MODE";
        QTest::newRow("10") << 10 << "FEATURE_LED_ALIVE_DEVCOLOR";
        QTest::newRow("15") << 15 << "FEATURE_LED_IDENTIFY";
        QTest::newRow("16") << 16 << "FEATURE_REC_ON_TIME";
        QTest::newRow("21") << 21 << "FEATURE_BTLE_HR_SLEEPABLE";
        QTest::newRow("27") << 27 << "FEATURE_DECA_ROLE";
        QTest::newRow("31") << 31 << "FEATURE_LOW_POWER_MODE";
        // One past the last index, which must give the fallback name and not read beyond the
        // table.
        QTest::newRow("32") << 32 << "UNKNOWN_FEATURE";
        QTest::newRow("-1") << -1 << "UNKNOWN_FEATURE";
    }
    void features()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(KorvanHelper::instance()->featureIndexToString(index), name);
        // featureToString takes an unsigned number, where -1 would turn into 4294967295, so only
        // indexes from 0 up are tried. Both functions must agree on the name, including the
        // fallback for 32.
        if (index >= 0)
            QCOMPARE(KorvanHelper::featureToString(quint32(index)), name);
    }

    // Success is 0 and the errors count downwards to -21, so a positive code is as unknown as -22.
    void commandResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "COMMAND_RESULT_SUCCESS";
        QTest::newRow("-1") << -1 << "ERROR_ALREADY_RECORDING";
        QTest::newRow("-10") << -10 << "ERROR_READ_SETTINGS_FAILED";
        QTest::newRow("-11") << -11 << "ERROR_TRACK_DATA_NOT_AVAILABLE";
        QTest::newRow("-14") << -14 << "ERROR_INCORRECT_ARGUMENT_LENGTH";
        QTest::newRow("-20") << -20 << "ERROR_DEVICE_NOT_IDLE";
        QTest::newRow("-21") << -21 << "ERROR_MESSAGE_NOT_UNDERSTOOD";
        // An unknown code keeps its number in the text, so that a log or message still tells which
        // one came.
        QTest::newRow("-22") << -22 << "ERROR CODE -22 NOT UNDERSTOOD";
        QTest::newRow("5") << 5 << "ERROR CODE 5 NOT UNDERSTOOD";
        // The smallest int has no positive counterpart: 2147483648 is one more than an int can
        // hold. A lookup that negates the code must not trip over it.
        QTest::newRow("min") << int(INT_MIN) << "ERROR CODE -2147483648 NOT UNDERSTOOD";
    }
    void commandResults()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(KorvanHelper::commandResultToString(code), name);
    }

    // Events are single bits from 1 to 256, so the known values double from row to row instead of
    // counting up.
    void deviceEvents_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "Device Booted";
        QTest::newRow("2") << 2 << "Hardware test finished";
        QTest::newRow("4") << 4 << "Recording changed";
        QTest::newRow("8") << 8 << "PowerState changed";
        QTest::newRow("16") << 16 << "BTLE State";
        QTest::newRow("32") << 32 << "Battery Voltage";
        QTest::newRow("64") << 64 << "MPU mode changed";
        QTest::newRow("128") << 128 << "GPIO Interrupt";
        QTest::newRow("256") << 256 << "SPI Event";
        // 3 is the bits 1 and 2 together. A combination is not split into its events but counts as
        // unknown.
        QTest::newRow("3") << 3 << "Unknown Event";
        QTest::newRow("0") << 0 << "Unknown Event";
        // The next bit after 256, a single bit like the known ones but without a text.
        QTest::newRow("512") << 512 << "Unknown Event";
        QTest::newRow("-1") << -1 << "Unknown Event";
        // Only the top bit is set here, so it looks like a single event bit, yet it must come out
        // as unknown like -1, where all bits are set.
        QTest::newRow("min") << int(INT_MIN) << "Unknown Event";
    }
    void deviceEvents()
    {
        QFETCH(int, event);
        QFETCH(QString, text);
        QCOMPARE(KorvanHelper::deviceEventToString(event), text);
    }

    // Both functions know a short range from 0 up and are tried on either side of it. These names
    // are plain QStrings checked in one language.
    void activityStatesAndMpuModes()
    {
        QCOMPARE(KorvanHelper::activityStateToString(0), QString("Sleeping"));
        QCOMPARE(KorvanHelper::activityStateToString(1), QString("Active"));
        QCOMPARE(KorvanHelper::activityStateToString(2), QString("AboutToSleep"));
        QCOMPARE(KorvanHelper::activityStateToString(3), QString("DeepSleep"));
        QCOMPARE(KorvanHelper::activityStateToString(4), QString("Unknown Activity State"));
        QCOMPARE(KorvanHelper::activityStateToString(-1), QString("Unknown Activity State"));
        QCOMPARE(KorvanHelper::mpuModeToString(0), QString("Motion IRQ"));
        QCOMPARE(KorvanHelper::mpuModeToString(1), QString("Sampling"));
        // An unknown mode is reported with its number, while an unknown activity state above is
        // not.
        QCOMPARE(KorvanHelper::mpuModeToString(2), QString("Unknown MPU mode: 2"));
        QCOMPARE(KorvanHelper::mpuModeToString(-3), QString("Unknown MPU mode: -3"));
    }
};

KORVAN_TEST_MAIN(TestNameTables)
#include "tst_nametables.moc"
