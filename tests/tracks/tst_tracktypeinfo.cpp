// The track-type catalogue: invariants every entry keeps (columns exactly for
// vectors, column widths adding up to the track's record width, positive
// scales, the shared entries of phone channels and the motion groups), the
// entries with special values, the generated columns, the scale a
// configuration index gives a track, and the types an edition enters.

#include "testenvironment.h"
#include "trackfixtures.h"
#include "tracktypechecks.h"

#include "track.h"
#include "tracktypeinfo.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Looks up catalogue entries with TrackTypeInfo::forTrackId and compares them with expected
// values, mostly one row per case from the _data function that Qt Test calls before the test of
// the same name. sameDescription compares two entries field by field but leaves out trackId, so
// that two ids with one description count as equal. Tests that make tracks do so through
// TrackFactory, between the start of the track thread in initTestCase and its stop in
// cleanupTestCase. enteredTypes adds types that nothing here takes out again, so its ids 40100 to
// 40102 stay known for the rest of the run and other tests need ids of their own.
bool sameDescription(const TrackTypeInfo &a, const TrackTypeInfo &b)
{
    // The doubles are compared exactly, which works for two infinite ceilings, as infinity equals
    // itself. A field added to TrackTypeInfo has to be added here as well, or the tests for shared
    // and refused entries will not notice a difference in it.
    return a.kind == b.kind && a.isSigned == b.isSigned && a.scale == b.scale && a.unit == b.unit &&
           a.longName == b.longName && a.shortName == b.shortName && a.columns == b.columns &&
           a.maxSamplesPerChunk == b.maxSamplesPerChunk && a.maxSampleDistance == b.maxSampleDistance &&
           a.valueCeiling == b.valueCeiling && a.valuesAreActivityClasses == b.valuesAreActivityClasses;
}

} // namespace

class TestTrackTypeInfo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function and cleanupTestCase once after the
    // last, so all the tests share one track thread.
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void everyEntryIsConsistent();
    void motionGroupsShareUnitAndScale_data();
    void motionGroupsShareUnitAndScale();
    void sharedEntries_data();
    void sharedEntries();
    void specialEntries_data();
    void specialEntries();
    void generatedColumns_data();
    void generatedColumns();
    void configIndexScale_data();
    void configIndexScale();
    void configIndexOnTrack();
    void nameLookups();
    void enteredTypes();
    void enteredTypesRefused_data();
    void enteredTypesRefused();
};

void TestTrackTypeInfo::everyEntryIsConsistent()
{
    // Every id of the generic catalogue; the editions' own types are checked by their tests.
    const QMetaEnum ids = QMetaEnum::fromType<Track::TrackIDs>();
    // Pins the size of the enumeration: a key added to or removed from Track::TrackIDs fails here
    // until the number is changed too. keyCount() counts names, so two names for one value count
    // twice.
    QCOMPARE(ids.keyCount(), 203);
    // The qualified name is needed. Without it the call would find this member function, which
    // takes no argument, and would not compile.
    tracktypechecks::everyEntryIsConsistent(ids);
}

// Rows name the vector id alone; the test works out the three scalar ids from it and expects the
// same unit and scale of the vector, its columns and the scalars.
void TestTrackTypeInfo::motionGroupsShareUnitAndScale_data()
{
    QTest::addColumn<int>("vectorId");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("scale");
    // The axes' scalar ids are the three ids below the vector's.
    QTest::newRow("raw acceleration") << int(Track::MPU9250_ACC_XYZ_RAW) << "g" << 1.0;
    QTest::newRow("raw rotation rate") << int(Track::MPU9250_GYR_XYZ_RAW) << "deg/s" << 1.0;
    QTest::newRow("raw magnetic field") << int(Track::MPU9250_MAG_XYZ_RAW) << "uT" << 0.15;
    QTest::newRow("fused acceleration") << int(Track::MPU9250_ACC_XYZ_MPL) << "g" << 1.0;
    QTest::newRow("fused rotation rate") << int(Track::MPU9250_GYR_XYZ_MPL) << "deg/s" << 1.0;
    QTest::newRow("fused magnetic field") << int(Track::MPU9250_MAG_XYZ_MPL) << "uT" << 0.15;
}

void TestTrackTypeInfo::motionGroupsShareUnitAndScale()
{
    QFETCH(int, vectorId);
    QFETCH(QString, unit);
    QFETCH(double, scale);
    const TrackTypeInfo vector = TrackTypeInfo::forTrackId(vectorId);
    // kind is an int, so the enum constant is cast to give QCOMPARE the same type on both sides.
    QCOMPARE(vector.kind, int(SampleVector));
    QCOMPARE(vector.unit, unit);
    // QCOMPARE compares doubles with a small relative tolerance, so a scale such as 0.15, which
    // has no exact binary form, need not match to the last bit.
    QCOMPARE(vector.scale, scale);
    // No short name of their own: the default one.
    QCOMPARE(vector.shortName, QStringLiteral("UnkownTrack_") + QString::number(vectorId));
    const QStringList axes{"X", "Y", "Z"};
    QCOMPARE(vector.columns.size(), 3);
    for (int axis = 0; axis < 3; ++axis) {
        const TrackColumnInfo &column = vector.columns.at(axis);
        QCOMPARE(column.name, axes.at(axis));
        QCOMPARE(int(column.width), 2);
        QVERIFY(column.isSigned);
        QCOMPARE(column.unit, unit);
        QCOMPARE(column.scale, scale);
        // The scalar ids are taken to lie directly below the vector's, in the order X, Y, Z. For
        // vector id 275, axis 0 gives 275 - 3 + 0 = 272 and axis 2 gives 274. Renumbering one of
        // these groups in the enumeration breaks this sum.
        const TrackTypeInfo scalar = TrackTypeInfo::forTrackId(vectorId - 3 + axis);
        QCOMPARE(scalar.kind, int(SampleScalar));
        QCOMPARE(scalar.unit, unit);
        QCOMPARE(scalar.scale, scale);
        QVERIFY(scalar.isSigned);
    }
}

// The loop adds the axis to the X id on both sides, so it relies on X, Y and Z having consecutive
// ids in the phone's groups as well as in the sensor's. It makes nine rows, named by axis number,
// such as "phone acc 0".
void TestTrackTypeInfo::sharedEntries_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("sharedWith");
    for (int axis = 0; axis < 3; ++axis) {
        QTest::addRow("phone acc %d", axis)
            << int(Track::MOBILE_ACC_X) + axis << int(Track::MPU9250_ACC_X_RAW) + axis;
        QTest::addRow("phone gyr %d", axis)
            << int(Track::MOBILE_GYR_X) + axis << int(Track::MPU9250_GYR_X_RAW) + axis;
        QTest::addRow("phone mag %d", axis)
            << int(Track::MOBILE_MAG_X) + axis << int(Track::MPU9250_MAG_X_RAW) + axis;
    }
    QTest::newRow("phone heart rate") << int(Track::MOBILE_HR) << int(Track::BLE_HEARTRATE);
    QTest::newRow("phone acceleration magnitude")
        << int(Track::MOBILE_ACC_VEC) << int(Track::DSP_VEC_MAG_ACC);
}

void TestTrackTypeInfo::sharedEntries()
{
    QFETCH(int, id);
    QFETCH(int, sharedWith);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    const TrackTypeInfo shared = TrackTypeInfo::forTrackId(sharedWith);
    // The entry is shared but the id is not: a lookup gives back the id it was asked for.
    // sameDescription leaves trackId out, so it is checked here.
    QCOMPARE(info.trackId, id);
    // Makes sure that the id on the other side has an entry. An id without one gets a default long
    // name with its number in it, and agreement with such a default would prove nothing about
    // sharing.
    QVERIFY(shared.longName != QStringLiteral("Unknown Track (ID=") + QString::number(sharedWith) + ")");
    QVERIFY(sameDescription(info, shared));
}

void TestTrackTypeInfo::specialEntries_data()
{
    QTest::addColumn<int>("id");
    // Given as the plain number of the sample kind. In the rows below, those of kind 1 have
    // columns and a record width; the others have 0 for both.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<int>("columnCount");
    // -1 is the value an id without an entry gets, as the rows for 322, 0 and 40000 show; the
    // other numbers are set by the entries themselves.
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("recordWidth"); // bytes of a vector record: the column widths added up

    QTest::newRow("272 acc x") << 272 << 0 << true << 1.0 << "g"
                               << "Acc. X"
                               << "AccX" << 0 << -1 << 0;
    QTest::newRow("320 dmp quaternion") << 320 << 1 << true << 1.0 << "-"
                                        << "Quat 6 Axis DMP"
                                        << "Quat6DMP" << 4 << -1 << 16;
    // A name in the enumeration is not enough for an entry: 322 gets the same defaults as 40000,
    // which has no name at all. The default texts are compared letter by letter, so a change to
    // them in the catalogue has to be made here too.
    QTest::newRow("322 named, no entry") << 322 << 0 << true << 1.0 << "-"
                                         << "Unknown Track (ID=322)"
                                         << "UnkownTrack_322" << 0 << -1 << 0;
    QTest::newRow("528 pressure") << 528 << 0 << true << 0.01 << "mbar"
                                  << "Pressure"
                                  << "pressure" << 0 << -1 << 0;
    QTest::newRow("1306 raw payload") << 1306 << 2 << true << 1.0 << "Raw Payload"
                                      << "Payload"
                                      << "DecaTOApayload" << 0 << -1 << 0;
    QTest::newRow("1312 network stats, empty unit") << 1312 << 1 << true << 1.0 << ""
                                                    << "Decawave Network Stats"
                                                    << "DecawaveNetworkStats" << 23 << -1 << 23;
    QTest::newRow("1552 heart rate is unsigned") << 1552 << 0 << false << 1.0 << "bpm"
                                                 << "Heart Rate"
                                                 << "HeartRate" << 0 << -1 << 0;
    QTest::newRow("1792 bed raw, exact lookups") << 1792 << 1 << true << 1.0 << ""
                                                 << "W40 BedSensor Raw"
                                                 << "W40BedSensor" << 8 << 0 << 24;
    QTest::newRow("1798 force mean shares a short name") << 1798 << 0 << true << 1.0 << "-"
                                                         << "Force Mean"
                                                         << "PositionMean" << 0 << 50 << 0;
    QTest::newRow("1803 60s statistic") << 1803 << 0 << true << 1.0 << "-"
                                        << "Force Variance 60s"
                                        << "PositionVariance60s" << 0 << 3000 << 0;
    QTest::newRow("2049 user tag") << 2049 << 3 << true << 1.0 << "-"
                                   << "User Tag One"
                                   << "UserTagOne" << 0 << 0 << 0;
    // A 24-bit reading of a 2.4 V reference in millivolts.
    QTest::newRow("2305 ecg") << 2305 << 0 << true << 2.4 / 8388608.0 * 1000.0 << "mv"
                              << "ECG Channel1"
                              << "EcgChannel1" << 0 << -1 << 0;
    QTest::newRow("32795 split values, empty short name") << 32795 << 1 << true << 1.0 << "-"
                                                          << "Split Based Values"
                                                          << "" << 6 << -1 << 24;
    QTest::newRow("32854 ball contact, exact lookups") << 32854 << 0 << true << 1.0 << "-"
                                                       << "BallContact Index"
                                                       << "BallContactIndex" << 0 << 0 << 0;
    QTest::newRow("0 unknown") << 0 << 0 << true << 1.0 << "-"
                               << "Unknown Track (ID=0)"
                               << "UnkownTrack_0" << 0 << -1 << 0;
    QTest::newRow("40000 outside the enumeration") << 40000 << 0 << true << 1.0 << "-"
                                                   << "Unknown Track (ID=40000)"
                                                   << "UnkownTrack_40000" << 0 << -1 << 0;
}

void TestTrackTypeInfo::specialEntries()
{
    QFETCH(int, id);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    QCOMPARE(info.trackId, id);
    QTEST(info.kind, "kind");
    QTEST(info.isSigned, "isSigned");
    // The expected value for 2305 is the product written in its row, about 0.000286 mv per count;
    // the tolerance of the comparison allows for a catalogue that rounds it differently.
    QTEST(info.scale, "scale");
    QTEST(info.unit, "unit");
    QTEST(info.longName, "longName");
    QTEST(info.shortName, "shortName");
    QTEST(int(info.columns.size()), "columnCount");
    QTEST(info.maxSampleDistance, "distance");
    // Adds up the widths of the columns to get the bytes of one record: the four columns of 320
    // must come to 16, the eight of 1792 to 24. Without columns the loop does not run and the
    // width stays 0, as those rows expect.
    int width = 0;
    for (const TrackColumnInfo &column : info.columns)
        width += column.width;
    QTEST(width, "recordWidth");
}

void TestTrackTypeInfo::generatedColumns_data()
{
    QTest::addColumn<int>("id");
    // Counted from 0, so column 22 of type 1312 is the last of its 23.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<QString>("unit");

    QTest::newRow("1298 timestamp is 5 bytes") << 1298 << 0 << "Anchor RX Timestamp" << 5 << false << "-";
    QTest::newRow("1312 first") << 1312 << 0 << "TM Stats" << 1 << false << "packets/s";
    QTest::newRow("1312 tag 22 last") << 1312 << 22 << "Tag 22 Stats" << 1 << false << "packets/s";
    QTest::newRow("1793 Sensor7") << 1793 << 7 << "Sensor7" << 3 << true << "-";
    QTest::newRow("32867 quatShinZ keeps its spaced unit")
        << 32867 << 12 << "quatShinZ" << 8 << true << " - ";
}

void TestTrackTypeInfo::generatedColumns()
{
    QFETCH(int, id);
    QFETCH(int, column);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    // Ends the row with a plain failure when the type has too few columns; at() below must not be
    // called with an index outside the list.
    QVERIFY(column < info.columns.size());
    const TrackColumnInfo &c = info.columns.at(column);
    QTEST(c.name, "name");
    QTEST(int(c.width), "width");
    QTEST(c.isSigned, "isSigned");
    QTEST(c.unit, "unit");
}

// The long decimals are powers of two: 6.103515625e-05 is 1/16384, 0.00048828125 is 1/2048 and
// 1.52587890625e-05 is 1/65536. For the acceleration ids, indexes 0 and 5 give the first and 2, 4
// and 6 the second; for the rotation rates, 0 and 1 give 1/32.8 and 2 and 6 give 1/16.4.
void TestTrackTypeInfo::configIndexScale_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<double>("scale");

    QTest::newRow("acc raw x, low range") << 272 << 0 << true << 6.103515625e-05;
    QTest::newRow("acc raw xyz, high range 2") << 275 << 2 << true << 0.00048828125;
    QTest::newRow("acc mpl z, high range 4") << 338 << 4 << true << 0.00048828125;
    QTest::newRow("acc mpl xyz, 9-axis fusion 5") << 339 << 5 << true << 6.103515625e-05;
    QTest::newRow("acc custom speed 6") << 274 << 6 << true << 0.00048828125;
    // An index without a range of its own still counts as applying and sets the scale to 1.0, here
    // for 7 and below for 200 on a rotation rate. That differs from the ids at the end of the
    // table, where the call returns false.
    QTest::newRow("acc index 7") << 275 << 7 << true << 1.0;
    QTest::newRow("gyr raw x index 0") << 288 << 0 << true << 1.0 / 32.8;
    QTest::newRow("gyr raw xyz index 1") << 291 << 1 << true << 1.0 / 32.8;
    QTest::newRow("gyr mpl y index 2") << 353 << 2 << true << 1.0 / 16.4;
    QTest::newRow("gyr mpl xyz index 6") << 355 << 6 << true << 1.0 / 16.4;
    QTest::newRow("gyr index 200") << 290 << 200 << true << 1.0;
    QTest::newRow("madgwick device quaternion") << 384 << 3 << true << 1.52587890625e-05;
    QTest::newRow("mahony device quaternion, any index") << 385 << 9 << true << 1.52587890625e-05;
    // The scale in rows that do not apply is a filler: the test does not look at it when applies
    // is false.
    QTest::newRow("magnetometer keeps its scale") << 304 << 2 << false << 0.0;
    QTest::newRow("phone acc keeps its scale") << 2576 << 2 << false << 0.0;
    QTest::newRow("dmp quaternion keeps its scale") << 320 << 2 << false << 0.0;
}

void TestTrackTypeInfo::configIndexScale()
{
    QFETCH(int, id);
    QFETCH(int, index);
    QFETCH(bool, applies);
    double scale = 0.0;
    // The index column is an int and is narrowed for the call. 200 fits into a quint8, but a row
    // with 256 would wrap round and test index 0.
    QCOMPARE(TrackTypeInfo::scaleForConfigIndex(id, quint8(index), &scale), applies);
    if (applies)
        QTEST(scale, "scale");
}

void TestTrackTypeInfo::configIndexOnTrack()
{
    // A vector track copies the new scale into every column.
    Track *acc = TrackFactory::createTrack(Track::MPU9250_ACC_XYZ_RAW);
    // This mode is index 2, as the check of getConfigIndex() below shows, and gives 1/2048, the
    // same as the row "acc raw xyz, high range 2".
    acc->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);
    QCOMPARE(acc->getScale(), 1.0 / 2048.0);
    QCOMPARE(acc->getConfigIndex(), quint8(2));
    for (const TrackColumnInfo &column : acc->getColumns())
        QCOMPARE(column.scale, 1.0 / 2048.0);
    // An index without a range replaces the earlier scale: the track goes to 1.0 and does not stay
    // at 1/2048.
    acc->setConfigIndex(7);
    QCOMPARE(acc->getScale(), 1.0);

    // Any other id only stores the index.
    Track *mag = TrackFactory::createTrack(Track::MPU9250_MAG_XYZ_RAW);
    mag->setConfigIndex(Track::MODE_HISPEED_HIRANGE);
    QCOMPARE(mag->getConfigIndex(), quint8(4));
    QCOMPARE(mag->getScale(), 0.15);
    for (const TrackColumnInfo &column : mag->getColumns())
        QCOMPARE(column.scale, 0.15);
    // createTrack() leaves the track to its caller, so both are deleted here.
    delete acc;
    delete mag;
}

void TestTrackTypeInfo::nameLookups()
{
    QCOMPARE(Track::getTrackNameById(Track::GPIO_BATT_VOLT), QStringLiteral("Battery Voltage"));
    // This id is in the enumeration but has no entry, so the lookup by name gives the default text
    // with the number, not an empty string.
    QCOMPARE(Track::getTrackNameById(Track::LIS331DL_ACC_Y), QStringLiteral("Unknown Track (ID=1041)"));
    Track *track = TrackFactory::createTrack(Track::DW1000_TOA);
    QCOMPARE(track->getNumberOfColumns(), quint8(3));
    QCOMPARE(track->getTrackWidth(), quint8(5 + 1 + 2)); // a vector track's width is the sum of its columns
    // Column numbers outside 0 to 2 are allowed and give an empty string. -1 and 3 are the nearest
    // ones on either side of this three-column track.
    QCOMPARE(track->getColumnName(-1), QString());
    QCOMPARE(track->getColumnName(3), QString());
    QCOMPARE(track->getColumnName(1), QStringLiteral("Tag ID"));
    QCOMPARE(track->getColumnUnit(3), QString());
    delete track;
}

namespace {

// Counts the calls of twoColumns(). It is not set back, so a test compares it with a value taken
// just before the lookups it wants to count.
int columnBuilds = 0;

// Handed to the catalogue as a function, not as a finished list. The widths differ, 4 and 2 bytes,
// so that a track's width of 6 shows that both columns were added up.
QVector<TrackColumnInfo> twoColumns()
{
    ++columnBuilds;
    TrackColumnInfo first;
    first.width = 4;
    first.isSigned = false;
    first.name = QStringLiteral("First");
    first.unit = QStringLiteral("s");
    // Starts as a copy, so the second column also takes over the unit and the missing sign of the
    // first.
    TrackColumnInfo second = first;
    second.width = 2;
    second.name = QStringLiteral("Second");
    return {first, second};
}

} // namespace

// Types an edition enters come out of the catalogue like the generic ones, with their
// ceiling and activity-class attributes, and the tracks made of them follow them.
void TestTrackTypeInfo::enteredTypes()
{
    // The values are matched to the fields by position, so their order has to follow the entry's
    // declaration. Fields left out at the end take their defaults: 40102 gives neither a ceiling
    // nor the activity-class flag.
    QVERIFY(registerTrackTypes({
        {40100, "Capped Counts", "CappedCounts", "cp2s", SampleScalar, false, 0.5, 3000, false, nullptr,
         1000.0},
        {40101, "Classes", nullptr, "-", SampleScalar, true, 1.0, -1, false, nullptr,
         std::numeric_limits<double>::infinity(), true},
        {40102, "Pairs", "Pairs", "-", SampleVector, true, 1.0, -1, false, twoColumns},
    }));

    const TrackTypeInfo capped = TrackTypeInfo::forTrackId(40100);
    QCOMPARE(capped.trackId, 40100);
    QCOMPARE(capped.longName, QStringLiteral("Capped Counts"));
    QCOMPARE(capped.shortName, QStringLiteral("CappedCounts"));
    QCOMPARE(capped.unit, QStringLiteral("cp2s"));
    QCOMPARE(capped.kind, int(SampleScalar));
    QVERIFY(!capped.isSigned);
    QCOMPARE(capped.scale, 0.5);
    QCOMPARE(capped.maxSampleDistance, 3000);
    QCOMPARE(capped.valueCeiling, 1000.0);
    QVERIFY(!capped.valuesAreActivityClasses);
    QVERIFY(capped.columns.isEmpty());

    const TrackTypeInfo classes = TrackTypeInfo::forTrackId(40101);
    QCOMPARE(classes.shortName, QStringLiteral("UnkownTrack_40101")); // no short name of its own
    QVERIFY(std::isinf(classes.valueCeiling));
    QVERIFY(classes.valuesAreActivityClasses);

    // Columns are built at each lookup.
    const int builds = columnBuilds;
    const TrackTypeInfo pairs = TrackTypeInfo::forTrackId(40102);
    // The result is dropped on purpose; this second lookup is there to show that the columns of
    // the first were not kept for it.
    TrackTypeInfo::forTrackId(40102);
    // Has to stay above the next comparison, which calls twoColumns() itself and so raises the
    // count once more.
    QCOMPARE(columnBuilds, builds + 2);
    QCOMPARE(pairs.columns, twoColumns());

    QScopedPointer<Track> cappedTrack(TrackFactory::createTrack(40100));
    QVERIFY(cappedTrack->transformsScalarValues());
    // A value above the ceiling is cut to it, 1000.5 to 1000.0, and one below passes unchanged.
    // With the infinite ceiling of 40101, checked further down, there is nothing to cut and 5000.0
    // stays as it is.
    QCOMPARE(cappedTrack->transformScalarValue(1, 1000.5), 1000.0);
    QCOMPARE(cappedTrack->transformScalarValue(1, 999.5), 999.5);
    QVERIFY(!cappedTrack->hasStringRepresentation());
    QScopedPointer<Track> classTrack(TrackFactory::createTrack(40101));
    QVERIFY(!classTrack->transformsScalarValues());
    QCOMPARE(classTrack->transformScalarValue(1, 5000.0), 5000.0);
    // The text form follows the activity-class flag: 40101 sets it and has one, while 40100 does
    // not.
    QVERIFY(classTrack->hasStringRepresentation());
    QScopedPointer<Track> pairTrack(TrackFactory::createTrack(40102));
    QCOMPARE(pairTrack->getTrackWidth(), quint8(6));
    QCOMPARE(pairTrack->getColumnName(1), QStringLiteral("Second"));

    // The generic types carry neither attribute.
    const QMetaEnum ids = QMetaEnum::fromType<Track::TrackIDs>();
    // i is a position in the enumeration, not an id; value(i) gives the id, and key(i) puts its
    // name into the failure message.
    for (int i = 0; i < ids.keyCount(); ++i) {
        const TrackTypeInfo info = TrackTypeInfo::forTrackId(ids.value(i));
        QVERIFY2(std::isinf(info.valueCeiling) && !info.valuesAreActivityClasses, ids.key(i));
    }

    // Entered again with another entry, an id takes the new one.
    QVERIFY(registerTrackTypes(
        {{40100, "Recapped", "CappedCounts", "cp2s", SampleScalar, false, 1.0, -1, false, nullptr, 10.0}}));
    // This is accepted because 40100 is itself an entered type; for a generic id the call is
    // refused, as enteredTypesRefused shows. The new ceiling of 10.0 in place of 1000.0 shows that
    // more than the name was replaced.
    QCOMPARE(TrackTypeInfo::forTrackId(40100).longName, QStringLiteral("Recapped"));
    QCOMPARE(TrackTypeInfo::forTrackId(40100).valueCeiling, 10.0);
}

void TestTrackTypeInfo::enteredTypesRefused_data()
{
    QTest::addColumn<int>("clash");
    QTest::newRow("an id of the generic catalogue") << int(Track::MPU9250_ACC_X_RAW);
    QTest::newRow("an id that shares a generic entry") << int(Track::MOBILE_ACC_X);
    // 40201 is the id that the test's list gives its first type, so here the list clashes with
    // itself and not with the catalogue.
    QTest::newRow("one id twice") << 40201;
}

// A list with a clash enters none of its types.
void TestTrackTypeInfo::enteredTypesRefused()
{
    QFETCH(int, clash);
    // Taken before the attempt, to compare with afterwards. In the row "one id twice" this is the
    // default description, so the comparison then shows that 40201 is still unknown.
    const TrackTypeInfo before = TrackTypeInfo::forTrackId(clash);
    // Has to come before the call that logs the warning. It also makes the warning a requirement,
    // as Qt Test fails a test whose expected message does not arrive. The pattern needs to match
    // only part of the text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is in the catalogue already"));
    // The type without a clash stands first on purpose: a registration that stored types one by
    // one would have entered 40201 before it came to the clash.
    QVERIFY(!registerTrackTypes({
        {40201, "Fresh", "Fresh", "-", SampleScalar, true, 1.0, -1, false, nullptr},
        {clash, "Clash", "Clash", "-", SampleScalar, true, 1.0, -1, false, nullptr, 5.0, true},
    }));
    QCOMPARE(TrackTypeInfo::forTrackId(40201).longName, QStringLiteral("Unknown Track (ID=40201)"));
    QVERIFY(sameDescription(TrackTypeInfo::forTrackId(clash), before));
    // Covered by the line above, but QCOMPARE prints both names on failure where QVERIFY reports
    // just false.
    QCOMPARE(TrackTypeInfo::forTrackId(clash).longName, before.longName);
}

// The test class has Q_OBJECT and is defined in a source file, so the output of moc has to be
// included after it, as the next line does.
KORVAN_TEST_MAIN(TestTrackTypeInfo)
#include "tst_tracktypeinfo.moc"
