// The soldier edition's track types in the catalogue: every id it names keeps the catalogue's
// invariants, the entries with special values, the generated columns, the ceiling of the
// target's counts and the activity classes named by the class tracks.

#include "../../tracks/trackfixtures.h"
#include "../../tracks/tracktypechecks.h"
#include "testenvironment.h"

#include "track.h"
#include "trackfactory.h"
#include "tracktypeinfo.h"
#include "velortracks.h"

#include <QMetaEnum>
#include <QScopedPointer>
#include <QSet>
#include <QtEndian>
#include <QtTest>

// Checks the catalogue entries that registerTrackTypes() makes, both as plain data and through
// tracks created from them. The types are registered once, before the first test, and all tests
// then read that shared catalogue. Two tests are table driven: their data slots list ids with
// expected values, which are compared with what TrackTypeInfo::forTrackId() returns. Others walk
// the TrackIDs enum by its meta object, so a newly named id is covered without being listed here,
// and one parses samples through real tracks.
class TestVelorTrackTypes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The lookups below depend on the registration,
    // since an id without an entry only gives the "Unknown Track" fallback.
    void initTestCase()
    {
        fixtures::trackThread();
        VelorTracks::registerTrackTypes();
    }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void everyEntryIsConsistent();
    // Qt Test finds the table of a test by the suffix _data and runs the test once per row, so the
    // two names must change together.
    void specialEntries_data();
    void specialEntries();
    void generatedColumns_data();
    void generatedColumns();
    void ceilingAndClassNames();
    void nameLookups();
};

void TestVelorTrackTypes::everyEntryIsConsistent()
{
    const QMetaEnum ids = QMetaEnum::fromType<VelorTracks::TrackIDs>();
    // The exact count makes the test fail when an id is added or removed, so that the tables and
    // sets below are looked at again.
    QCOMPARE(ids.keyCount(), 41);
    tracktypechecks::everyEntryIsConsistent(ids);
    // Entering them again changes nothing.
    const TrackTypeInfo before = TrackTypeInfo::forTrackId(VelorTracks::DSP_VELOR_DAILY_STAT);
    // The copy taken before this call is compared afterwards: a second registration that appended
    // to the columns would leave 68 instead of 34.
    VelorTracks::registerTrackTypes();
    QCOMPARE(TrackTypeInfo::forTrackId(VelorTracks::DSP_VELOR_DAILY_STAT).columns, before.columns);
}

void TestVelorTrackTypes::specialEntries_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<int>("columnCount");
    // Every column of the two statistics rows takes 4 bytes on average: 34 columns give 136 bytes,
    // 11 give 44. Rows of kind 0 have no columns and so a width of 0.
    QTest::addColumn<int>("recordWidth"); // bytes of a vector record: the column widths added up

    QTest::newRow("32956 daily statistics, empty long name") << 32956 << 1 << true << "-"
                                                             << ""
                                                             << "DailyStat" << 34 << 136;
    QTest::newRow("32962 minute statistics, empty long name") << 32962 << 1 << true << "-"
                                                              << ""
                                                              << "60sStat" << 11 << 44;
    QTest::newRow("32948 heart rate is unsigned") << 32948 << 0 << false << "bpm"
                                                  << "Heart Rate"
                                                  << "HeartRate2sAvg" << 0 << 0;
    // This id is in the enum but not in the catalogue, so the row pins the fallback: the id is put
    // into both names, with kind 0, signed and no columns.
    QTest::newRow("32986 named, no entry") << 32986 << 0 << true << "-"
                                           << "Unknown Track (ID=32986)"
                                           << "UnkownTrack_32986" << 0 << 0;
}

void TestVelorTrackTypes::specialEntries()
{
    QFETCH(int, id);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    QCOMPARE(info.trackId, id);
    QTEST(info.kind, "kind");
    QTEST(info.isSigned, "isSigned");
    QCOMPARE(info.scale, 1.0);
    QTEST(info.unit, "unit");
    QTEST(info.longName, "longName");
    QTEST(info.shortName, "shortName");
    QTEST(int(info.columns.size()), "columnCount");
    QCOMPARE(info.maxSampleDistance, -1);
    int width = 0;
    for (const TrackColumnInfo &column : info.columns)
        width += column.width;
    QTEST(width, "recordWidth");
}

void TestVelorTrackTypes::generatedColumns_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<QString>("unit");

    // The class blocks of 32956 start nine columns apart, at 2, 11 and 20, each with Inactivity.
    // Column 33 is the last of the 34, so an inserted or dropped column shifts at least one of
    // these rows.
    QTest::newRow("32956 first class") << 32956 << 2 << "Inactivity" << 4 << false << "min/class";
    QTest::newRow("32956 PAEE avg") << 32956 << 11 << "PAEE avg Inactivity" << 4 << false << "kJ/min";
    QTest::newRow("32956 PAEE sum") << 32956 << 20 << "PAEE sum Inactivity" << 4 << false << "kJ";
    QTest::newRow("32956 last") << 32956 << 33 << "Walked Declination" << 4 << false << "m/day";
    QTest::newRow("32966 last class") << 32966 << 8 << "Intense Activity" << 4 << false << "min/class";
    QTest::newRow("32967 per class") << 32967 << 3 << "PAEE per Class March With Backpack" << 4 << false
                                     << "kJ/min";
    QTest::newRow("32975 RR differences are signed") << 32975 << 0 << "RR Differences" << 4 << true << "ms";
    QTest::newRow("32988 kit statistics") << 32988 << 2 << "Days OK" << 4 << false << "-";
}

void TestVelorTrackTypes::generatedColumns()
{
    QFETCH(int, id);
    QFETCH(int, column);
    const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
    // A failed check leaves the function here, so at() is not reached with an index past the end.
    QVERIFY(column < info.columns.size());
    const TrackColumnInfo &c = info.columns.at(column);
    QTEST(c.name, "name");
    QTEST(int(c.width), "width");
    QTEST(c.isSigned, "isSigned");
    QTEST(c.unit, "unit");
}

// Only the target's counts stop at 1000 when parsed, and only the class tracks name their values.
void TestVelorTrackTypes::ceilingAndClassNames()
{
    const QSet<int> capped{VelorTracks::DSP_VELOR_COUNTS_X_TARGET, VelorTracks::DSP_VELOR_COUNTS_Y_TARGET,
                           VelorTracks::DSP_VELOR_COUNTS_Z_TARGET};
    const QSet<int> classes{VelorTracks::DSP_VELOR_CLASS_2s, VelorTracks::DSP_VELOR_CLASS_60s};
    const QMetaEnum ids = QMetaEnum::fromType<VelorTracks::TrackIDs>();
    for (int i = 0; i < ids.keyCount(); ++i) {
        const int id = ids.value(i);
        QScopedPointer<Track> track(TrackFactory::createTrack(quint16(id)));
        // Passing the enum key as the message tells which id failed, as the loop has no data rows
        // to name it.
        QVERIFY2(track->transformsScalarValues() == capped.contains(id), ids.key(i));
        QVERIFY2(track->hasStringRepresentation() == classes.contains(id), ids.key(i));
        // The sample built below is a single number, so tracks of another kind stop after the two
        // checks above.
        if (track->getSampleKind() != SampleScalar)
            continue;
        // The width must match the 4-byte buffer. 1500 is written big-endian as 00 00 05 DC and
        // lies above the ceiling, so capped tracks give 1000 and the others 1500.
        track->setTrackWidth(4);
        QByteArray bytes(4, 0);
        qToBigEndian(qint32(1500), bytes.data());
        quint64 offset = 0;
        track->parseAndStoreSample(1, bytes, offset);
        // Starts as false, so the check passes only if the lookup itself reports a sample at
        // number 1.
        bool exact = false;
        const double stored = track->getScalarSample(1, &exact, nullptr, 0);
        QVERIFY2(exact, ids.key(i));
        QVERIFY2(stored == (capped.contains(id) ? 1000.0 : 1500.0), ids.key(i));
    }
    QScopedPointer<Track> target(TrackFactory::createTrack(VelorTracks::DSP_VELOR_COUNTS_Z_TARGET));
    // Values not parsed from device bytes are stored as they are.
    target->addScalarSample(7, 1500.0);
    bool exact = false;
    QCOMPARE(target->getScalarSample(7, &exact, nullptr, 0), 1500.0);
    QScopedPointer<Track> classTrack(TrackFactory::createTrack(VelorTracks::DSP_VELOR_CLASS_60s));
    // The blanks around the name are part of the expected text. A fractional value such as 2.7
    // still gets a class name, while 12.0 has none and gives an empty string.
    QCOMPARE(classTrack->getStringRepresentation(2.7), QStringLiteral(" Walking "));
    QCOMPARE(classTrack->getStringRepresentation(12.0), QString());
}

void TestVelorTrackTypes::nameLookups()
{
    // These lookups go by id alone, without creating a track.
    QCOMPARE(Track::getTrackNameById(VelorTracks::DSP_VELOR_STEPS), QStringLiteral("Steps per 2s"));
    QCOMPARE(Track::getTrackNameById(VelorTracks::DSP_VELOR_WALKED_INCLINATION),
             QStringLiteral("Walked Inclination"));
}

KORVAN_TEST_MAIN(TestVelorTrackTypes)
#include "tst_velortracktypes.moc"
