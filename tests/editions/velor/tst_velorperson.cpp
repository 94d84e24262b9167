/*
 * Checks how a kit's attributes turn into the values of a person, and how tags and lessons turn
 * into intervals of sample numbers. The person tests set attributes on a kit and call fromKit
 * again after a change to see its effect. The interval tests pass start numbers and property maps
 * as two lists matched by position, then probe the edges of the result.
 */
#include "heartratezones.h"
#include "testenvironment.h"
#include "velorkit.h"
#include "velorperson.h"
#include "velortags.h"

#include <QTest>

class TestVelorPerson : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndUserValues()
    {
        VelorKit kit(0x1234);
        VelorPerson p = VelorPerson::fromKit(kit);
        QVERIFY(p.male);
        QCOMPARE(p.weightKg, 75);
        QCOMPARE(p.ageYears, 20);
        QCOMPARE(p.heightCm, 170);
        QCOMPARE(p.restingHr, 57.0);
        // 220 minus the default age of 20.
        QCOMPARE(p.maximumHr, 200.0);

        kit.setKitAttribute(VelorKit::ATTR_GENDER, QStringLiteral("female"));
        kit.setKitAttribute(VelorKit::ATTR_WEIGHT, 61);
        kit.setKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM, 52);
        p = VelorPerson::fromKit(kit);
        QVERIFY(!p.male);
        QCOMPARE(p.weightKg, 61);
        QCOMPARE(p.restingHr, 52.0);
        // The system's 52 is still set, so this shows that the user's value wins over it.
        kit.setKitAttribute(VelorKit::ATTR_RESTING_HR_USER, 49);
        QCOMPARE(VelorPerson::fromKit(kit).restingHr, 49.0);
    }

    // An age past 220 minus the resting rate leaves no heart-rate reserve: the
    // zones say so instead of putting every sample into zone 5.
    void implausibleAge()
    {
        VelorKit kit(1);
        // 220 - 180 = 40, below the default resting rate of 57.
        kit.setKitAttribute(VelorKit::ATTR_AGE, 180);
        const VelorPerson p = VelorPerson::fromKit(kit);
        QCOMPARE(p.maximumHr, 40.0);
        QVERIFY(!HeartRateZones(p.restingHr, p.maximumHr).isPlausible());
    }

    void userTags()
    {
        const SampleIntervals tags = VelorTags::userTagIntervals(
            {100, 4294967000u, 900},
            {QVariantMap{{"length", 50}, {"color", "red"}}, QVariantMap{{"length", 1000}}, QVariantMap{}});
        QVERIFY(tags.contains(100));
        // 100 + 50: the end belongs to the interval.
        QVERIFY(tags.contains(150));
        QVERIFY(!tags.contains(151));
        QVERIFY(tags.contains(900)); // no length: the tag's own sample number
        QVERIFY(!tags.contains(901));
        QVERIFY(tags.contains(4294967000ll + 1000)); // past 32 bits, no wrap to small numbers
        // 4294968000 cut to 32 bits would be 704, and an interval from 0 to there would hold 500.
        QVERIFY(!tags.contains(500));
    }

    void sportsLessons()
    {
        const QList<QVariantMap> lessons = {
            QVariantMap{{"title", "run"}, {"duration", 7680}, {"kitIDs", QStringList{"1234", "abc"}}},
            QVariantMap{{"title", "swim"}, {"duration", 100}, {"kitIDs", QStringList{"ABC"}}}};
        const SampleIntervals mine = VelorTags::sportsIntervals({1000, 20000}, lessons, 0xabc);
        QVERIFY(mine.contains(1000));
        QVERIFY(mine.contains(8680));
        QVERIFY(!mine.contains(8681));
        // 20050 lies within the second lesson's 20000 to 20100, so only the kit id keeps it out.
        QVERIFY(!mine.contains(20050)); // "ABC" does not match "abc"
        QVERIFY(VelorTags::sportsIntervals({1000}, lessons, 0x99).isEmpty());
    }
};

KORVAN_TEST_MAIN(TestVelorPerson)
#include "tst_velorperson.moc"
