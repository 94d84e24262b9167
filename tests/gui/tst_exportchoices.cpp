// The export dialog's choices for one measurement: all its devices and tracks chosen at first, a
// box added or taken once whatever the clicks, "All" and "None", only the measurement's own entries,
// and the four file options read from and written back to the settings as the exporter reads them.
#include "exportchoices.h"
#include "helper.h"
#include "measurement.h"
#include "testenvironment.h"
#include "track.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test function works on its own ExportChoices, while init() supplies the measurement. The
// first test follows the choices in memory from selection to the measurement's removal; the second
// sends the file options from the settings into the object and back, once for each data row.
class TestExportChoices : public QObject
{
    Q_OBJECT

    std::unique_ptr<Measurement> m_measurement;

    // The measurement keeps its devices in no fixed order.
    static QSet<QString> set(const QStringList &list) { return QSet<QString>(list.begin(), list.end()); }

private slots:
    // Qt Test calls this before each test function and each data row, so a test may change or
    // destroy the measurement without affecting the next.
    void init()
    {
        m_measurement.reset(new Measurement(nullptr, 0x4d1));
        m_measurement->addDevice(0xa1);
        m_measurement->addDevice(0xa2);
        QVERIFY(m_measurement->addTrackForDevice(0xa1, Track::MPU9250_ACC_X_RAW, 0));
        QVERIFY(m_measurement->addTrackForDevice(0xa1, Track::MPU9250_GYR_X_RAW, 0));
        // This track type is already on the first device: the three tracks have only two distinct
        // ids, which shows whether the choices list a shared type once.
        QVERIFY(m_measurement->addTrackForDevice(0xa2, Track::MPU9250_ACC_X_RAW, 0));
    }

    void choosingDevicesAndTracks()
    {
        ExportChoices choices;
        // The spy has to be connected before setMeasurement(), or the signals sent while the
        // choices are first filled would be missed.
        QSignalSpy chosen(&choices, &ExportChoices::chosenChanged);
        choices.setMeasurement(m_measurement.get());
        const QString acc = QString::number(Track::MPU9250_ACC_X_RAW),
                      gyr = QString::number(Track::MPU9250_GYR_X_RAW);
        QCOMPARE(set(choices.devices()), (QSet<QString>{"a1", "a2"}));
        // A set hides duplicates, so the size is checked as well: the set comparison alone would
        // pass for a list holding "a1" twice.
        QCOMPARE(choices.devices().size(), 2);
        QCOMPARE(set(choices.tracks()), (QSet<QString>{acc, gyr}));
        QCOMPARE(choices.tracks().size(), 2);
        // Lists are compared here, not sets: what is chosen has to come in the same order as what
        // is offered.
        QCOMPARE(choices.devicesToExport(), choices.devices());
        QCOMPARE(choices.tracksToExport(), choices.tracks());
        QVERIFY(!chosen.isEmpty());

        choices.setDeviceChosen("a1", false);
        // The repeated call must leave the choice as it is; if it toggled, "a1" would be back in
        // the list below.
        choices.setDeviceChosen("a1", false);
        QCOMPARE(choices.devicesToExport(), QStringList{"a2"});
        choices.setDeviceChosen("a1", true);
        choices.setDeviceChosen("a1", true);
        QCOMPARE(set(choices.devicesToExport()), (QSet<QString>{"a1", "a2"}));
        QCOMPARE(choices.devicesToExport().size(), 2);
        // Only the measurement's own entries can be chosen.
        choices.setDeviceChosen("ff", true);
        // Track ids travel as decimal text, device serials as hexadecimal text, so both unknown
        // entries are well formed and are refused only because the measurement lacks them.
        choices.setTrackChosen("12345", true);
        QVERIFY(!choices.devicesToExport().contains("ff"));
        QVERIFY(!choices.tracksToExport().contains("12345"));

        choices.chooseAllTracks(false);
        QVERIFY(choices.tracksToExport().isEmpty());
        // Starting from an empty choice shows that a single track can be added by itself.
        choices.setTrackChosen(gyr, true);
        QCOMPARE(choices.tracksToExport(), QStringList{gyr});
        choices.chooseAllTracks(true);
        QCOMPARE(choices.tracksToExport(), choices.tracks());
        choices.chooseAllDevices(false);
        QVERIFY(choices.devicesToExport().isEmpty());

        // A measurement gone leaves nothing to choose.
        m_measurement.reset();
        // The choices still refer to the measurement just destroyed, and nobody has called
        // setMeasurement() again. refresh() has to notice that it is gone and empty both lists
        // without reading it.
        choices.refresh();
        QVERIFY(choices.devices().isEmpty() && choices.devicesToExport().isEmpty());
    }

    // The first four columns are the settings as stored text, the last two what must be read from
    // them. canExport is expected true when at least one of the two file kinds is on; width and
    // separator have no part in it.
    void fileOptions_data()
    {
        QTest::addColumn<QString>("separate");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<bool>("canExport");
        QTest::newRow("one file, tabs") << "false"
                                        << "true"
                                        << "false"
                                        << "\t" << false << true;
        QTest::newRow("separate files, commas, fixed") << "true"
                                                       << "false"
                                                       << "true"
                                                       << "," << true << true;
        // With both file kinds off there is nothing to write, so exporting has to be refused
        // although the separator is valid.
        QTest::newRow("no file") << "false"
                                 << "false"
                                 << "false"
                                 << "," << true << false;
        // Only a tab counts as not comma, so ";" gives true. It is also the one row with both file
        // kinds on, which turns into none when the options are inverted below.
        QTest::newRow("another separator reads as comma") << "true"
                                                          << "true"
                                                          << "false"
                                                          << ";" << true << true;
    }
    void fileOptions()
    {
        QFETCH(QString, separate);
        QFETCH(QString, single);
        QFETCH(QString, fixed);
        QFETCH(QString, separator);
        QFETCH(bool, comma);
        QFETCH(bool, canExport);
        Helper *helper = Helper::instance();
        // All four settings are written for every row, because the helper is shared by the whole
        // process and would otherwise still hold what the previous row stored.
        helper->setSettings({{"Exporter/exportSeparateCSVFiles", separate},
                             {"Exporter/exportSingleCSVFile", single},
                             {"Exporter/exportFixedWidth", fixed},
                             {"Exporter/exportSeparationChar", separator}});
        ExportChoices choices;
        choices.loadOptions();
        // The options are reached by property name, and the settings' text has to arrive as a
        // bool: "true" gives true, "false" gives false.
        QCOMPARE(choices.property("separateFiles").toBool(), separate == "true");
        QCOMPARE(choices.property("singleFile").toBool(), single == "true");
        QCOMPARE(choices.property("fixedWidth").toBool(), fixed == "true");
        QCOMPARE(choices.property("commaSeparated").toBool(), comma);
        QCOMPARE(choices.canExport(), canExport);

        // Everything turned round and stored: the settings hold the new choice.
        choices.setProperty("separateFiles", separate != "true");
        // Inverting each option makes every expected value differ from the one loaded, so
        // storeOptions() cannot pass by leaving the settings untouched.
        choices.setProperty("singleFile", single != "true");
        choices.setProperty("fixedWidth", fixed != "true");
        choices.setProperty("commaSeparated", !comma);
        choices.storeOptions();
        // The stored form has to be the words "true" and "false" again. In the first row separate
        // files go from "false" to "true" and the single file from "true" to "false".
        QCOMPARE(helper->getSetting("Exporter/exportSeparateCSVFiles").toString(),
                 separate == "true" ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(helper->getSetting("Exporter/exportSingleCSVFile").toString(),
                 single == "true" ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(helper->getSetting("Exporter/exportFixedWidth").toString(),
                 fixed == "true" ? QStringLiteral("false") : QStringLiteral("true"));
        // The separator is stored as the character itself. The ";" row was read as comma, so after
        // the inversion a tab is expected; the first row goes from tab to ",".
        QCOMPARE(helper->getSetting("Exporter/exportSeparationChar").toString(),
                 comma ? QStringLiteral("\t") : QStringLiteral(","));
    }
};

KORVAN_TEST_MAIN(TestExportChoices)
#include "tst_exportchoices.moc"
