/*
 * Checks how recorded values become daily and hourly statistics: samples reduced into bins, day
 * and hour marks from local times, hourly sums over minutes, valid minutes per day, progress and
 * ratios. Positions are sample numbers at 64 per second, counted from the start of the
 * measurement. The bin reducer and the valid minutes counter keep state between calls, so they are
 * fed in chunks of different sizes and must give the same result for each. Tests that build marks
 * from local times set the time zone first, through ZoneScope, because the marks depend on it.
 */
#include "binreducer.h"
#include "dailystatistics.h"
#include "testenvironment.h"
#include "velorepochs.h"
#include "velortestsignals.h"

#include <QTest>

#include <cmath>
#include <ctime>

namespace {

using Samples = QList<QPair<qint64, double>>;
using Results = QList<double>;
using Marks = QList<qint64>;

// Feeds one reducer in calls of at most `chunk` samples. finish() has to come last: a bin can
// still be open after the last call, as no later sample has shown that it is over.
Results reduce(const Marks &targets, const Samples &sources, BinReducer::Mode mode, bool gate, double divisor,
               std::size_t chunk)
{
    BinReducer reducer(std::vector<qint64>(targets.begin(), targets.end()), mode, gate, divisor);
    forEachChunk(fromPairs(sources), chunk,
                 [&](const qint64 *sn, const double *v, std::size_t n) { reducer.process(sn, v, n); });
    const std::vector<double> r = reducer.finish();
    return Results(r.begin(), r.end());
}

// Sets the time zone of this process for one test.
class ZoneScope
{
public:
    // Changes the environment of the whole process, so create it before any local time is built.
    // The old value is kept for the destructor.
    explicit ZoneScope(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library holds on to the zone it has read; without this call the new TZ might not
        // take effect.
        tzset();
    }
    ~ZoneScope()
    {
        // An unset TZ reads as an empty array, so it is removed again rather than set to an empty
        // value.
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// The result depends on the zone in force at the call, so a ZoneScope must already be alive.
QDateTime local(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

class TestVelorStatistics : public QObject
{
    Q_OBJECT

private slots:
    void bins_data()
    {
        QTest::addColumn<Marks>("targets");
        QTest::addColumn<Samples>("sources");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<Results>("expected");
        // A target closes the bin of the samples after the previous target: 5 and 8 fall to target
        // 10 (1 + 2 = 3), 12 and 15 to 20 (3 + 4 = 7), 25 to 30. The sample at 40 lies past the
        // last target and is dropped.
        QTest::newRow("sums, a sample after the last target")
            << Marks{10, 20, 30} << Samples{{5, 1}, {8, 2}, {12, 3}, {15, 4}, {25, 5}, {40, 6}}
            << int(BinReducer::Sum) << false << 1.0 << Results{3, 7, 5};
        // The jump from 8 to 35 passes two targets at once; their bins must still be written, or
        // the 3 would land in the wrong place.
        QTest::newRow("empty bins give 0")
            << Marks{10, 20, 30, 40} << Samples{{5, 1}, {8, 2}, {35, 3}, {45, 4}} << int(BinReducer::Sum)
            << false << 1.0 << Results{3, 0, 0, 3};
        // With the gate on, zeros count neither in the sum nor in the number of values: (2 + 6) /
        // 2 = 4 for the second bin, where a plain mean would give 8 / 3.
        QTest::newRow("gated means") << Marks{10, 20}
                                     << Samples{{5, 0}, {8, 4}, {12, 2}, {15, 0}, {18, 6}, {30, 1}}
                                     << int(BinReducer::Mean) << true << 1.0 << Results{4, 4};
        QTest::newRow("sum over 30") << Marks{10, 20} << Samples{{5, 2}, {8, 4}, {12, 2}, {30, 1}}
                                     << int(BinReducer::Sum) << false << 30.0 << Results{0.2, 2.0 / 30};
        // A zero divisor gives 0 instead of an infinity.
        QTest::newRow("divisor 0") << Marks{10} << Samples{{5, 2}} << int(BinReducer::Sum) << false << 0.0
                                   << Results{0};
        // No sample follows the target here, so the bin is completed by finish().
        QTest::newRow("the last sample counts")
            << Marks{10} << Samples{{5, 1}, {8, 2}} << int(BinReducer::Sum) << false << 1.0 << Results{3};
        // A bin includes its own target: the sample at 10 belongs to target 10, not to 20.
        QTest::newRow("a sample on the target") << Marks{10, 20} << Samples{{10, 1}, {20, 2}}
                                                << int(BinReducer::Mean) << false << 1.0 << Results{1, 2};
    }
    void bins()
    {
        QFETCH(Marks, targets);
        QFETCH(Samples, sources);
        QFETCH(int, mode);
        QFETCH(bool, gate);
        QFETCH(double, divisor);
        QFETCH(Results, expected);
        // Chunks of 1 spread a bin over several calls; chunks of 4 let one call cross a target.
        for (std::size_t chunk : {std::size_t(1), std::size_t(4)}) {
            const Results got = reduce(targets, sources, BinReducer::Mode(mode), gate, divisor, chunk);
            // A failed QCOMPARE leaves the function, so the loop below can't index past the
            // shorter list.
            QCOMPARE(got.size(), expected.size());
            for (int i = 0; i < got.size(); ++i)
                QVERIFY(std::fabs(got[i] - expected[i]) < 1e-12);
        }
    }

    void marksOverThreeDays()
    {
        ZoneScope zone("UTC");
        const DayAndHourMarks m = dayAndHourMarks(local(2026, 6, 10, 8), local(2026, 6, 12, 10));
        // Hour marks cover whole calendar days, 3 * 24, though the measurement starts at 08:00 and
        // stops at 10:00. Marks up to the start are 0, and those after the stop go on counting.
        QCOMPARE(m.hours.size(), std::size_t(72));
        for (int i = 0; i <= 8; ++i)
            QCOMPARE(m.hours[i], qint64(0));
        QCOMPARE(m.hours[9], qint64(3600 * 64));
        QCOMPARE(m.hours[71], qint64((71 - 8) * 3600 * 64));
        // A day ends at 23:59:59, which is 16 * 3600 - 1 = 57599 s after 08:00. The last day ends
        // with the measurement instead, 50 hours after its start.
        const std::vector<qint64> days = {qint64(57599) * 64, qint64(57599 + 86400) * 64,
                                          qint64(50 * 3600) * 64};
        QCOMPARE(m.dayEnds, days);
        // A measurement without length has no days at all.
        QVERIFY(dayAndHourMarks(local(2026, 6, 10, 8), local(2026, 6, 10, 8)).dayEnds.empty());
    }

    void marksAcrossDaylightSaving_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("secondDayHours");
        QTest::newRow("Berlin spring") << QByteArray("Europe/Berlin") << 3 << 28 << 23;
        QTest::newRow("Berlin autumn") << QByteArray("Europe/Berlin") << 10 << 24 << 25;
        QTest::newRow("New York spring") << QByteArray("America/New_York") << 3 << 7 << 23;
    }
    void marksAcrossDaylightSaving()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, secondDayHours);
        ZoneScope scope(zone.constData());
        // From 08:00 of the day before the change to 10:00 of the day after it.
        const DayAndHourMarks m =
            dayAndHourMarks(local(2026, month, day, 8), local(2026, month, day + 2, 10));
        // The day of the change has 23 or 25 hours, so the number of marks is not a multiple of
        // 24: 24 + 23 + 24 = 71 in spring.
        QCOMPARE(m.hours.size(), std::size_t(24 + secondDayHours + 24));
        QCOMPARE(m.hours[9], qint64(3600 * 64));
        // Hour marks are real hours apart.
        for (std::size_t i = 10; i < m.hours.size(); ++i)
            QCOMPARE(m.hours[i] - m.hours[i - 1], qint64(3600 * 64));
        const qint64 firstEnd = 57599;
        // The second day's end moves with its real length, and so does the stop: 16 + 23 + 10 = 49
        // hours after the start in spring, 51 in autumn.
        const std::vector<qint64> days = {firstEnd * 64, (firstEnd + secondDayHours * 3600) * 64,
                                          qint64(16 + secondDayHours + 10) * 3600 * 64};
        QCOMPARE(m.dayEnds, days);
    }

    void hours()
    {
        // Five marks bound four hours, the first of them empty. A minute on a mark belongs to the
        // hour ending there: 100 goes to the second hour (10 + 20 = 30) and 200 to the third (40 +
        // 80 = 120). The minute at 0 goes to the second hour, not the empty one, and 350 is past
        // the last mark.
        const std::vector<qint64> marks = {0, 0, 100, 200, 300};
        const std::vector<MinuteSummary> minutes = {{0, 70, 10, 5},  {100, 0, 20, 0},   {150, 80, 40, 1},
                                                    {200, 0, 80, 1}, {300, 90, 160, 0}, {350, 90, 320, 1}};
        const HourStatistics h = hourStatistics(marks, minutes);
        QCOMPARE(h.distance, (std::vector<double>{0, 30, 120, 160}));
        // Shares are minutes with a value above zero, divided by 60. The size of the value doesn't
        // matter: the 5 in the first minute counts as one active minute.
        QCOMPARE(h.heartRateShare, (std::vector<double>{0, 1 / 60.0, 1 / 60.0, 1 / 60.0}));
        QCOMPARE(h.activeShare, (std::vector<double>{0, 1 / 60.0, 2 / 60.0, 0}));
    }

    // An hour holds 60 minutes at most, and the distances of the hours add up
    // to that of the day even with minutes on the hour marks.
    void hoursAddUpToTheDay()
    {
        ZoneScope zone("UTC");
        const DayAndHourMarks m = dayAndHourMarks(local(2026, 6, 10, 8, 30), local(2026, 6, 10, 20));
        std::vector<MinuteSummary> minutes;
        double total = 0.0;
        // A minute is stamped with its end, so the first one is at 60 * 64 and the thirtieth falls
        // exactly on the 09:00 mark. Counted in both hours, it would push the next one to 61 / 60.
        for (qint64 s = 60 * 64; s <= m.dayEnds.back(); s += 60 * 64) {
            minutes.push_back({s, 80, 1.5, 2});
            total += 1.5;
        }
        const HourStatistics h = hourStatistics(m.hours, minutes);
        double sum = 0.0;
        for (std::size_t i = 0; i < h.distance.size(); ++i) {
            sum += h.distance[i];
            QVERIFY(h.activeShare[i] <= 1.0);
        }
        QCOMPARE(sum, total);
        QCOMPARE(h.activeShare[8], 0.5); // hour 9: 08:30 to 09:00
        QCOMPARE(h.activeShare[9], 1.0);
    }

    void validMinutes()
    {
        const std::vector<qint64> dayEnds = {100000, 200000};
        const auto count = [&dayEnds](const Samples &samples, std::size_t chunk) {
            ValidMinutesCounter counter(dayEnds);
            forEachChunk(fromPairs(samples), chunk, [&](const qint64 *sn, const double *v, std::size_t n) {
                counter.process(sn, v, n);
            });
            return counter.minutesPerDay();
        };
        for (std::size_t chunk : {std::size_t(1), std::size_t(3)}) {
            // Time is judged in blocks of ten minutes, 38400 sample numbers; one positive value
            // makes its whole block valid.
            QCOMPARE(count({{50000, 80}}, chunk), (std::vector<double>{10, 0}));
            // A sample on the border validates the blocks on both sides, hence 20 minutes.
            QCOMPARE(count({{38400, 80}}, chunk), (std::vector<double>{20, 0})); // on a block border
            // A day's last block ends with the day and counts the minutes it covers: here 23200 sample
            // numbers, 23200 / 64 / 60 minutes.
            QCOMPARE(count({{110000, 80}}, chunk), (std::vector<double>{0, 10}));
            // The block starts at 76800 and is cut off at 100000, the end of the day.
            QCOMPARE(count({{90000, 80}}, chunk), (std::vector<double>{23200.0 / 3840.0, 0}));
            // Zero and negative values validate nothing, so the first day stays at 0.
            QCOMPARE(count({{10, 0}, {50000, -1}, {150000, 1}}, chunk), (std::vector<double>{0, 10}));
        }
        // A measurement of 21 s (1344 sample numbers) counts at most its 21 s, whatever its sensors
        // recorded after its stop.
        const std::vector<qint64> shortDay = {1344};
        for (const auto &samples :
             {Samples{{100, 80}}, Samples{{100, 80}, {5000, 80}}, Samples{{5000, 80}}}) {
            ValidMinutesCounter counter(shortDay);
            const auto pairs = fromPairs(samples);
            forEachChunk(pairs, 1, [&](const qint64 *sn, const double *v, std::size_t n) {
                counter.process(sn, v, n);
            });
            // The sample at 5000 lies after the day's end and adds nothing, alone or after a valid
            // one. The expected value is 1344 / 3840 = 0.35 minutes.
            const double expected = samples.first().first < 1344 ? 1344.0 / 3840.0 : 0.0;
            QCOMPARE(counter.minutesPerDay(), (std::vector<double>{expected}));
        }
    }

    void progress_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        // An empty span counts as finished, which also avoids dividing by zero.
        QTest::newRow("empty span") << qint64(0) << qint64(0) << 100;
        QTest::newRow("half") << qint64(50) << qint64(100) << 50;
        QTest::newRow("a week, past 32 bits") << qint64(38707200) << qint64(2 * 38707200) << 50;
        // Percentages are cut, not rounded, so 100 isn't shown early. 43000000 * 100 also exceeds
        // even an unsigned 32-bit integer.
        QTest::newRow("just short of the end") << qint64(43000000) << qint64(43000001) << 99;
        QTest::newRow("past the end") << qint64(7) << qint64(5) << 100;
    }
    void progress()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        QCOMPARE(progressPercent(done, total), percent);
    }

    void ratios()
    {
        const auto r = measurementRatios({600, 0}, {300, 0});
        // Two days of 1440 minutes make the 2880.
        QVERIFY(std::fabs(r[0] - 600.0 / 2880) < 1e-12);
        QCOMPARE(r[1], 0.5);
        QCOMPARE(r[2], 0.5);
        // The third ratio jumps from 0 to 1 between 100 and 110 minutes while the second list
        // stays 0, so it depends on a threshold on the first list.
        QCOMPARE(measurementRatios({100}, {0})[2], 0.0);
        QCOMPARE(measurementRatios({110}, {0})[2], 1.0);
        // Without days the ratios are 0, not the NaN of 0 / 0.
        QCOMPARE(measurementRatios({}, {}), (std::array<double, 3>{0, 0, 0}));
    }
};

KORVAN_TEST_MAIN(TestVelorStatistics)
#include "tst_velorstatistics.moc"
