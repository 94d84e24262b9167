// The track-type catalogue: names, units, kinds, scales, lookup distances and
// the columns of vector entries across the sensor groups and derived ids, and
// the scale a configuration index gives a track.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "track.h"
#include "tracktypeinfo.h"

#include <QtTest>

// Pins what TrackTypeInfo answers for a track id, and then what a Track makes of it. The table
// tests entries, columns and configIndexScale ask the static lookups directly and need no track;
// each gets its rows from the _data slot of the same name. configIndexOnTrack and nameLookups
// build tracks through KorvanFactory and check that scale, columns and widths arrive there. The
// config-index scales are therefore tested both as a lookup and on a track, and a change to them
// has to keep both in step. The track thread of the fixtures runs from before the first test until
// after the last.
class TestTrackTypeInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void entries_data();
    void entries();
    void columns_data();
    void columns();
    void configIndexScale_data();
    void configIndexScale();
    void configIndexOnTrack();
    void nameLookups();
};

// Ids are written as plain numbers, so renumbering the enumeration makes rows fail instead of
// moving along with it. In these rows kind 1 goes with a column count above 0, while kinds 0, 2
// and 3 have no columns.
void TestTrackTypeInfo::entries_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<int>("columnCount");
    QTest::addColumn<int>("distance");

    // Motion sensor.
    QTest::newRow("272 acc x") << 272 << 0 << true << 1.0 << "g" << "Acc. X" << "AccX" << 0 << -1;
    // An entry without a short name gets one made from a fixed prefix and the id. The prefix is
    // compared letter for letter, so its spelling is part of the expected result.
    QTest::newRow("275 acc xyz, default short name")
        << 275 << 1 << true << 1.0 << "g" << "Acceleration" << "UnkownTrack_275" << 3 << -1;
    QTest::newRow("306 mag z") << 306 << 0 << true << 0.15 << "uT" << "Mag. Z" << "MagZ" << 0 << -1;
    QTest::newRow("307 mag xyz") << 307 << 1 << true << 0.15 << "uT" << "Magnetic Field" << "UnkownTrack_307" << 3
                                 << -1;
    QTest::newRow("320 dmp quaternion") << 320 << 1 << true << 1.0 << "-" << "Quat 6 Axis DMP" << "Quat6DMP" << 4
                                        << -1;
    QTest::newRow("371 mag xyz mpl") << 371 << 1 << true << 0.15 << "uT" << "Magnetic Field MPL"
                                     << "UnkownTrack_371" << 3 << -1;
    // An id without an entry still yields a complete result: kind 0, signed, scale 1.0, unit "-",
    // both names built from the id, no columns and distance -1.
    QTest::newRow("322 no entry") << 322 << 0 << true << 1.0 << "-" << "Unknown Track (ID=322)" << "UnkownTrack_322"
                                  << 0 << -1;
    // Pressure, battery and inputs.
    QTest::newRow("528 pressure") << 528 << 0 << true << 0.01 << "mbar" << "Pressure" << "pressure" << 0 << -1;
    QTest::newRow("784 battery") << 784 << 0 << true << 1.0 << "mV" << "Battery Voltage" << "battVoltage" << 0 << -1;
    QTest::newRow("880 frequency 2") << 880 << 0 << true << 1.0 << "Samples" << "Freq Chnl2" << "Frq2" << 0 << -1;
    // Second accelerometer: no entries.
    QTest::newRow("1040 no entry") << 1040 << 0 << true << 1.0 << "-" << "Unknown Track (ID=1040)"
                                   << "UnkownTrack_1040" << 0 << -1;
    // Ultra-wideband radio.
    QTest::newRow("1296 range") << 1296 << 0 << true << 1.0 << "m" << "DecaRange" << "Range" << 0 << -1;
    QTest::newRow("1306 raw payload") << 1306 << 2 << true << 1.0 << "Raw Payload" << "Payload" << "DecaTOApayload"
                                      << 0 << -1;
    // An empty unit in the catalogue stays empty and is not replaced by the default "-".
    QTest::newRow("1312 network stats, empty unit")
        << 1312 << 1 << true << 1.0 << "" << "Decawave Network Stats" << "DecawaveNetworkStats" << 23 << -1;
    QTest::newRow("1335 smoothed position") << 1335 << 1 << true << 1.0 << "3D Position"
                                            << "Decawave Position smoothed median average" << "DecaPosition" << 3 << -1;
    // Heart-rate belt.
    QTest::newRow("1552 heart rate") << 1552 << 0 << false << 1.0 << "bpm" << "Heart Rate" << "HeartRate" << 0 << -1;
    QTest::newRow("1553 rr interval") << 1553 << 0 << false << 1.0 << "ms" << "RR Interval" << "RRInterval" << 0
                                      << -1;
    // Bed sensor.
    QTest::newRow("1792 bed raw") << 1792 << 1 << true << 1.0 << "" << "W40 BedSensor Raw" << "W40BedSensor" << 8
                                  << 0;
    // Short names are not unique, so they cannot serve as a key for finding a track type.
    QTest::newRow("1798 force mean shares a short name")
        << 1798 << 0 << true << 1.0 << "-" << "Force Mean" << "PositionMean" << 0 << 50;
    QTest::newRow("1803 60s statistic") << 1803 << 0 << true << 1.0 << "-" << "Force Variance 60s"
                                        << "PositionVariance60s" << 0 << 3000;
    QTest::newRow("1820 relevant movements") << 1820 << 0 << true << 1.0 << "-" << "Relevant Movements"
                                             << "RelevantMovements" << 0 << -1;
    QTest::newRow("2017 summary") << 2017 << 1 << true << 1.0 << "-" << "W40" << "W40" << 22 << 3000;
    // User tags.
    QTest::newRow("2049 user tag") << 2049 << 3 << true << 1.0 << "-" << "User Tag One" << "UserTagOne" << 0 << 0;
    QTest::newRow("2051 no entry") << 2051 << 0 << true << 1.0 << "-" << "Unknown Track (ID=2051)"
                                   << "UnkownTrack_2051" << 0 << -1;
    // ECG: a 24-bit reading of a 2.4 V reference in millivolts.
    QTest::newRow("2305 ecg") << 2305 << 0 << true << 2.4 / 8388608.0 * 1000.0 << "mv" << "ECG Channel1"
                              << "EcgChannel1" << 0 << -1;
    // Phone sensors share entries.
    QTest::newRow("2576 phone acc x as 272") << 2576 << 0 << true << 1.0 << "g" << "Acc. X" << "AccX" << 0 << -1;
    // Phone ids do not follow one fixed distance from the ids they share with. 2610 - 2304 gives
    // 306, but 2579 - 2304 would give 275, a vector of three columns, while the next row expects a
    // scalar magnitude.
    QTest::newRow("2610 phone mag z as 306") << 2610 << 0 << true << 0.15 << "uT" << "Mag. Z" << "MagZ" << 0 << -1;
    QTest::newRow("2579 phone acc vector as 32978")
        << 2579 << 0 << true << 1.0 << "-" << "Acceleration Vector Magnitude" << "AccVecMag" << 0 << -1;
    QTest::newRow("2640 phone heart rate as 1552") << 2640 << 0 << false << 1.0 << "bpm" << "Heart Rate"
                                                   << "HeartRate" << 0 << -1;
    QTest::newRow("2625 gps latitude") << 2625 << 0 << true << 1.0 << "-" << "Position Latitude" << "gpsLat" << 0
                                       << -1;
    // Derived tracks.
    QTest::newRow("32771 user algorithm 2") << 32771 << 0 << true << 0.00048828125 << "?" << "UserAlgo2"
                                            << "UsrAlgoChnl2" << 0 << -1;
    QTest::newRow("32772 jump height") << 32772 << 0 << true << 1.0 << "cm" << "Jump Height" << "JumpHeight" << 0
                                       << -1;
    // A short name that is set but empty stays empty. Only an entry with no short name at all,
    // such as 275, gets the generated one.
    QTest::newRow("32795 split values, empty short name")
        << 32795 << 1 << true << 1.0 << "-" << "Split Based Values" << "" << 6 << -1;
    QTest::newRow("32835 mag x ideal") << 32835 << 0 << true << 0.15 << "uT" << "Mag. X ideal" << "MagZideal" << 0
                                       << -1;
    QTest::newRow("32854 ball contact") << 32854 << 0 << true << 1.0 << "-" << "BallContact Index"
                                        << "BallContactIndex" << 0 << 0;
    QTest::newRow("32867 goniometry vector") << 32867 << 1 << true << 1.0 << "-" << "GonioMetryVector"
                                             << "GonioVec" << 17 << -1;
    QTest::newRow("32874 no entry") << 32874 << 0 << true << 1.0 << "-" << "Unknown Track (ID=32874)"
                                    << "UnkownTrack_32874" << 0 << -1;
    // VELOR soldier tracks.
    QTest::newRow("32948 heart rate 2s") << 32948 << 0 << false << 1.0 << "bpm" << "Heart Rate"
                                         << "HeartRate2sAvg" << 0 << -1;
    // The same holds for the long name: it stays empty and does not become "Unknown Track
    // (ID=32956)".
    QTest::newRow("32956 daily statistics, empty long name")
        << 32956 << 1 << true << 1.0 << "-" << "" << "DailyStat" << 34 << -1;
    QTest::newRow("32962 minute statistics") << 32962 << 1 << true << 1.0 << "-" << "" << "60sStat" << 11 << -1;
    QTest::newRow("32981 altitude") << 32981 << 0 << true << 0.01 << "m asl" << "Altitude" << "altitude" << 0 << -1;
    QTest::newRow("32993 walked declination") << 32993 << 0 << true << 1.0 << "m" << "Walked Declination"
                                              << "WalkedDeclination" << 0 << -1;
    QTest::newRow("0 unknown") << 0 << 0 << true << 1.0 << "-" << "Unknown Track (ID=0)" << "UnkownTrack_0" << 0 << -1;
    // The lookup takes a plain int, so a number with no enumerator has to give the same defaults
    // as a known id without an entry.
    QTest::newRow("40000 outside the enumeration") << 40000 << 0 << true << 1.0 << "-" << "Unknown Track (ID=40000)"
                                                   << "UnkownTrack_40000" << 0 << -1;
}

void TestTrackTypeInfo::entries()
{
    QFETCH(int, id);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    // The result carries the id that was asked for, also where entries are shared: 2576 returns
    // 2576 and not 272.
    QCOMPARE(info.trackId, id);
    QTEST(info.kind, "kind");
    QTEST(info.isSigned, "isSigned");
    QTEST(info.scale, "scale");
    QTEST(info.unit, "unit");
    QTEST(info.longName, "longName");
    QTEST(info.shortName, "shortName");
    // QTEST reads the column as the type of its first argument, so the size has to be cast to the
    // int that entries_data declared.
    QTEST(int(info.columns.size()), "columnCount");
    QTEST(info.maxSampleDistance, "distance");
    // This limit has no column in the table because it is the same for all rows, including the ids
    // without an entry.
    QCOMPARE(info.maxSamplesPerChunk, 99968u);
}

// Each row checks one column by its index, counted from 0. The indexes fix the order of the
// columns, which is also the order in which a vector sample is laid out.
void TestTrackTypeInfo::columns_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");

    QTest::newRow("275 X") << 275 << 0 << "X" << 2 << true << 1.0 << "g";
    QTest::newRow("291 Z") << 291 << 2 << "Z" << 2 << true << 1.0 << "deg/s";
    // The scale 0.15 is that of entry 307 as a whole, handed on to its columns.
    QTest::newRow("307 Y takes the entry's scale") << 307 << 1 << "Y" << 2 << true << 0.15 << "uT";
    QTest::newRow("321 a") << 321 << 0 << "a" << 4 << true << 1.0 << "-";
    QTest::newRow("385 z") << 385 << 3 << "z" << 4 << true << 1.0 << "-";
    QTest::newRow("1297 RX Power") << 1297 << 0 << "RX Power" << 2 << true << 0.01 << "dBm";
    QTest::newRow("1297 Noise Level") << 1297 << 2 << "Noise Level" << 2 << false << 1.0 << "-";
    QTest::newRow("1298 timestamp is 5 bytes") << 1298 << 0 << "Anchor RX Timestamp" << 5 << false << 1.0 << "-";
    QTest::newRow("1298 sequence number") << 1298 << 2 << "Sequence Number" << 2 << false << 1.0 << "-";
    QTest::newRow("1329 tag position z") << 1329 << 2 << "TAG POSITION Z" << 2 << true << 1.0 << "m";
    QTest::newRow("1312 first") << 1312 << 0 << "TM Stats" << 1 << false << 1.0 << "packets/s";
    // Index 22 is the last of the 23 columns that entries_data expects for 1312.
    QTest::newRow("1312 tag 22 last") << 1312 << 22 << "Tag 22 Stats" << 1 << false << 1.0 << "packets/s";
    // A column may be 3 bytes wide, although a scalar track set to width 3 decodes nothing in
    // tst_trackparse.cpp. The two sets of widths are not interchangeable.
    QTest::newRow("1793 Sensor7") << 1793 << 7 << "Sensor7" << 3 << true << 1.0 << "-";
    QTest::newRow("2016 Time") << 2016 << 0 << "Time" << 2 << false << 1.0 << "s";
    QTest::newRow("2016 MobilityCall") << 2016 << 8 << "MobilityCall" << 2 << false << 1.0 << "s";
    QTest::newRow("2017 ErrorTimer") << 2017 << 21 << "ErrorTimer" << 1 << false << 1.0 << "-";
    QTest::newRow("32795 Step Length") << 32795 << 5 << "Step Length" << 4 << true << 1.0 << "-";
    QTest::newRow("32867 DiffShinUpperLeg") << 32867 << 4 << "DiffShinUpperLeg" << 8 << true << 1.0 << "degrees";
    // Units are compared exactly, spaces included: " - " here and "-" in the next row are
    // different strings.
    QTest::newRow("32867 quatShinZ") << 32867 << 12 << "quatShinZ" << 8 << true << 1.0 << " - ";
    QTest::newRow("32867 quatUpperLegY") << 32867 << 15 << "quatUpperLegY" << 8 << true << 1.0 << "-";
    QTest::newRow("32956 first class") << 32956 << 2 << "Inactivity" << 4 << false << 1.0 << "min/class";
    // The per-class blocks of 32956 begin with Inactivity at 2, 11 and 20, nine columns apart.
    // Inserting a class would shift all later blocks and the last column at 33.
    QTest::newRow("32956 PAEE avg") << 32956 << 11 << "PAEE avg Inactivity" << 4 << false << 1.0 << "kJ/min";
    QTest::newRow("32956 PAEE sum") << 32956 << 20 << "PAEE sum Inactivity" << 4 << false << 1.0 << "kJ";
    QTest::newRow("32956 last") << 32956 << 33 << "Walked Declination" << 4 << false << 1.0 << "m/day";
    QTest::newRow("32962 backpack") << 32962 << 6 << "Counts Backpack Vector Sum" << 4 << false << 1.0 << "cpm";
    QTest::newRow("32966 last class") << 32966 << 8 << "Intense Activity" << 4 << false << 1.0 << "min/class";
    QTest::newRow("32967 per class") << 32967 << 3 << "PAEE per Class March With Backpack" << 4 << false << 1.0
                                     << "kJ/min";
    // Signedness is set per column within one entry: the differences are signed, while SDNN in the
    // next row is not.
    QTest::newRow("32975 RR Differences") << 32975 << 0 << "RR Differences" << 4 << true << 1.0 << "ms";
    QTest::newRow("32975 SDNN") << 32975 << 1 << "SDNN" << 4 << false << 1.0 << "ms";
    QTest::newRow("32988 Days OK") << 32988 << 2 << "Days OK" << 4 << false << 1.0 << "-";
}

void TestTrackTypeInfo::columns()
{
    QFETCH(int, id);
    QFETCH(int, column);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    // Guards the at() below, which must not be called with an index past the end. An id that lost
    // its columns fails here as an ordinary test failure.
    QVERIFY(column < info.columns.size());
    // The reference points into info, so info has to stay a named local for as long as c is used.
    const TrackColumnInfo &c = info.columns.at(column);
    QTEST(c.name, "name");
    QTEST(int(c.width), "width");
    QTEST(c.isSigned, "isSigned");
    QTEST(c.scale, "scale");
    QTEST(c.unit, "unit");
}

// The column "applies" is the return value of the lookup: true when the index decides the scale
// for that id, false when the id keeps its catalogue scale.
void TestTrackTypeInfo::configIndexScale_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<double>("scale");

    // 6.103515625e-05 is 1/16384, so 16384 counts are 1 g. The high range in the next row is
    // 1/2048, where 2048 counts are 1 g.
    QTest::newRow("acc raw x, low range") << 272 << 0 << true << 6.103515625e-05;
    QTest::newRow("acc raw xyz, high range 2") << 275 << 2 << true << 0.00048828125;
    QTest::newRow("acc mpl z, high range 4") << 338 << 4 << true << 0.00048828125;
    // The ranges do not follow the order of the indexes: 2, 4 and 6 give the high-range scale,
    // while 0 and 5 give the low one.
    QTest::newRow("acc mpl xyz, 9-axis fusion 5") << 339 << 5 << true << 6.103515625e-05;
    QTest::newRow("acc custom speed 6") << 274 << 6 << true << 0.00048828125;
    // An index outside the known modes still applies and gives 1.0, so the values remain raw
    // counts. It is not reported as a failure.
    QTest::newRow("acc index 7") << 275 << 7 << true << 1.0;
    // Indexes 0 and 1 share 32.8 counts per unit, so 328 counts are 10 deg/s. Indexes 2 and 6 use
    // 16.4, where the same counts are 20 deg/s.
    QTest::newRow("gyr raw x index 0") << 288 << 0 << true << 1.0 / 32.8;
    QTest::newRow("gyr raw xyz index 1") << 291 << 1 << true << 1.0 / 32.8;
    QTest::newRow("gyr mpl y index 2") << 353 << 2 << true << 1.0 / 16.4;
    QTest::newRow("gyr mpl xyz index 6") << 355 << 6 << true << 1.0 / 16.4;
    QTest::newRow("gyr index 200") << 290 << 200 << true << 1.0;
    // 1.52587890625e-05 is 1/65536, which makes the raw word 0x00010000 equal to 1.0.
    QTest::newRow("madgwick device quaternion") << 384 << 3 << true << 1.52587890625e-05;
    QTest::newRow("mahony device quaternion, any index") << 385 << 9 << true << 1.52587890625e-05;
    // With applies set to false, the 0.0 is a filler and is not compared.
    QTest::newRow("magnetometer keeps its scale") << 304 << 2 << false << 0.0;
    // 2576 shares the catalogue entry of 272 but not its config-index scale. The lookup goes by
    // the id itself, not by the shared entry.
    QTest::newRow("phone acc keeps its scale") << 2576 << 2 << false << 0.0;
    QTest::newRow("dmp quaternion keeps its scale") << 320 << 2 << false << 0.0;
}

void TestTrackTypeInfo::configIndexScale()
{
    QFETCH(int, id);
    QFETCH(int, index);
    QFETCH(bool, applies);
    double scale = 0.0;
    QCOMPARE(TrackTypeInfo::scaleForConfigIndex(id, quint8(index), &scale), applies);
    // The scale is compared only when the lookup reports that it applies; for other ids the return
    // value is the whole result.
    if (applies)
        QTEST(scale, "scale");
}

void TestTrackTypeInfo::configIndexOnTrack()
{
    // A vector track copies the new scale into every column.
    Track *acc = KorvanFactory::createTrack(Track::MPU9250_ACC_XYZ_RAW);
    acc->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);
    QCOMPARE(acc->getScale(), 1.0 / 2048.0);
    // MODE_LOSPEED_HIRANGE has to keep the value 2, the index that the high-range rows above use
    // as a plain number.
    QCOMPARE(acc->getConfigIndex(), quint8(2));
    for (const TrackColumnInfo &column : acc->getColumns())
        QCOMPARE(column.scale, 1.0 / 2048.0);
    // Moving on to an unknown index resets the scale to 1.0. The 1/2048 of the earlier index must
    // not linger.
    acc->setConfigIndex(7);
    QCOMPARE(acc->getScale(), 1.0);

    // Any other id only stores the index.
    Track *mag = KorvanFactory::createTrack(Track::MPU9250_MAG_XYZ_RAW);
    mag->setConfigIndex(Track::MODE_HISPEED_HIRANGE);
    QCOMPARE(mag->getConfigIndex(), quint8(4));
    // The index is stored as 4, yet the scale stays at the 0.15 from the catalogue, and the loop
    // below checks the same for the columns.
    QCOMPARE(mag->getScale(), 0.15);
    for (const TrackColumnInfo &column : mag->getColumns())
        QCOMPARE(column.scale, 0.15);
    // Whoever calls createTrack owns the track it returns, so both are deleted here.
    delete acc;
    delete mag;
}

void TestTrackTypeInfo::nameLookups()
{
    QCOMPARE(Track::getTrackNameById(Track::DSP_VELOR_STEPS), QStringLiteral("Steps per 2s"));
    // 1041 has no entry, so the lookup by id falls back to the generated name, as forTrackId does.
    QCOMPARE(Track::getTrackNameById(Track::LIS331DL_ACC_Y), QStringLiteral("Unknown Track (ID=1041)"));
    Track *track = KorvanFactory::createTrack(Track::DW1000_TOA);
    QCOMPARE(track->getNumberOfColumns(), quint8(3));
    QCOMPARE(track->getTrackWidth(), quint8(5 + 1 + 2)); // a vector track's width is the sum of its columns
    // The valid indexes are 0 to 2. Both -1 and 3, the first one past the end, give an empty
    // string instead of reading outside the list, and getColumnUnit below does the same for 3.
    QCOMPARE(track->getColumnName(-1), QString());
    QCOMPARE(track->getColumnName(3), QString());
    QCOMPARE(track->getColumnName(1), QStringLiteral("Tag ID"));
    QCOMPARE(track->getColumnUnit(3), QString());
    delete track;
}

KORVAN_TEST_MAIN(TestTrackTypeInfo)
#include "tst_tracktypeinfo.moc"
