// The chart statistics of a processed kit, read from small derived tracks whose expected results are
// worked out here from the inputs: daily summaries keyed by calendar day (also when the last day's
// sample sits just after midnight), the heart-rate histogram and zones, the hourly curves, the kit
// ratios, the defaults without a kit, and no waiting while a processing run holds the kit's tracks.

#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velortracks.h"

#include <QJsonObject>
#include <QSemaphore>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

constexpr quint64 kMeasurementId = 0x5a1;
// The hip sensor carries the derived tracks that init() fills. Histogram and hourly functions are
// asked by this device id, the summary and the zones by the kit id.
constexpr quint64 kHip = 0x71;
constexpr quint64 kKitId = 0xb1;
constexpr quint64 kBareKitId = 0xb2; // its hip sensor has no derived tracks
constexpr quint64 kBareHip = 0x72;
// Samples per second, used to turn a time into a sample number for the daily track.
constexpr int kRate = 64;
constexpr int kColumns = 34;

// Start 08:00 local on a fixed day; the stop is 5 s after the next midnight.
const QDateTime kStart(QDate(2026, 3, 10), QTime(8, 0), Qt::LocalTime);
// Five seconds into the new day is enough to give the measurement a second calendar day, although
// it lasts just over 16 hours. Counting days by elapsed time would find one.
const QDateTime kStop(QDate(2026, 3, 11), QTime(0, 0, 5), Qt::LocalTime);

// Sample number of a moment, counted from kStart: the stop lies 57605 s later, giving 57605 * 64 =
// 3686720. The result is unsigned, so the time must not be before kStart.
quint32 sampleAt(const QDateTime &time)
{
    return quint32(kStart.secsTo(time) * kRate);
}

// The summary names a day by the epoch seconds of its local noon, written as decimal text. Any
// sample of the day leads to the same key, whether taken just after midnight or just before the
// next.
QString noonKey(const QDate &day)
{
    return QString::number(QDateTime(day, QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
}

} // namespace

class TestVelorKitStatistics : public QObject
{
    Q_OBJECT

    MeasurementController *m_measurements = nullptr;
    // Belongs to m_measurements after init() has added it to the list, so cleanup() resets the
    // pointer without deleting it.
    Measurement *m_measurement = nullptr;
    std::unique_ptr<VelorKitModel> m_model;

    // A new, empty track of the hip sensor (once per id: a second call replaces it).
    Track *track(quint16 id) { return m_measurement->addTrackForDevice(kHip, id, 0); }

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    }

    void init()
    {
        m_measurements = new MeasurementController;
        m_measurement = new Measurement(nullptr, kMeasurementId);
        m_measurement->setMeasurementType(Edition::Velor);
        m_measurement->setStartTime(kStart);
        m_measurement->setStopTime(kStop);
        m_measurements->addMeasurementOnHostToList(m_measurement);
        // Both kits are built on the stack, which works because addKitCopy() stores a copy. The
        // second one exists to show what the functions return when derived tracks are missing.
        for (auto ids : {qMakePair(kKitId, kHip), qMakePair(kBareKitId, kBareHip)}) {
            VelorKit kit(ids.first);
            kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(ids.second));
            m_measurement->addKitCopy(&kit);
        }
        // One raw heart-rate sample gives the bare sensor a track list. The empty results tested
        // for it then come from the missing derived tracks and not from a missing list.
        m_measurement->addTrackForDevice(kBareHip, Track::BLE_HEARTRATE, 0)->addScalarSample(1, 70);
        // These statistics come from tracks alone, so the model is built without a devices model.
        m_model = std::make_unique<VelorKitModel>(nullptr, m_measurements, 1);
        m_model->loadKitsForMeasurement(m_measurement);

        // Day 1 ends at 23:59:59, the last day at the stop; column i holds i + 1 and 2 (i + 1).
        Track *daily = track(VelorTracks::DSP_VELOR_DAILY_STAT);
        QList<double> first, second;
        for (int i = 0; i < kColumns; ++i) {
            first << i + 1;
            second << 2 * (i + 1);
        }
        // Sample 57599 * 64 = 3686336, one second before midnight, while the next line uses the
        // stop, six seconds later. The two rows are close in time but belong to different days.
        daily->addVectorSample(sampleAt(QDateTime(kStart.date(), QTime(23, 59, 59), Qt::LocalTime)), first);
        daily->addVectorSample(sampleAt(kStop), second);
        Track *heartRate = track(VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s);
        // Values are placed on the edges of the histogram: just below 40, exactly 40, just below
        // 45, exactly 45 and above 200. They take samples 100 to 107, and hrHistogram() reads the
        // first five.
        const QList<double> rates{39.9, 40, 44.9, 45, 201, 50, 80, 120};
        for (int i = 0; i < rates.size(); ++i)
            heartRate->addScalarSample(quint32(100 + i), rates.at(i));
        Track *zones = track(VelorTracks::DSP_VELOR_HR_ZONES);
        const QList<double> zoneValues{0, 1, 1.9, 5, 2.7, 7};
        for (int i = 0; i < zoneValues.size(); ++i)
            zones->addScalarSample(quint32(300 + i), zoneValues.at(i));
        Track *distance = track(VelorTracks::DSP_VELOR_DISTANCE_PER_HOUR);
        Track *validHr = track(VelorTracks::DSP_VELOR_VALID_HR_PER_HOUR);
        Track *activity = track(VelorTracks::DSP_VELOR_ACTIVITY_PER_HOUR);
        // Hours are numbered from 1, so the second day covers 25 to 48. The three curves use
        // different scales, which would show a mix-up between them at once.
        for (quint32 hour = 1; hour <= 48; ++hour) {
            distance->addScalarSample(hour, hour);
            validHr->addScalarSample(hour, hour / 100.0);
            activity->addScalarSample(hour, hour / 1000.0);
        }
        Track *dayChanges = track(VelorTracks::DSP_VELOR_DAY_CHANGE);
        dayChanges->addScalarSample(10, 1);
        dayChanges->addScalarSample(20, 1);
        track(VelorTracks::DSP_VELOR_MEASUREMENT_STATS)->addVectorSample(1, {0.5, 0.254, 1.0});
    }

    void cleanup()
    {
        // The model goes first because it was built on m_measurements and loaded from its
        // measurement, both of which are deleted next.
        m_model.reset();
        delete m_measurements;
        m_measurements = nullptr;
        m_measurement = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void activitiesSummary()
    {
        const QJsonObject result = m_model->getActivitiesSummary(m_measurement, idToHexString(kKitId));
        const QString day1 = noonKey(kStart.date());
        const QString day2 = noonKey(kStop.date());
        const QJsonObject data = result.value("data").toObject();
        // Two days, two keys: the last day's sample 5 s after midnight keeps its own day.
        QCOMPARE(data.keys().size(), 3);
        QVERIFY(data.contains(day1) && data.contains(day2) && data.contains("totals"));
        // Totals add up the days per column: for column 4 the days hold 5 and 10, and the total is
        // 15.
        for (int i = 0; i < kColumns; ++i) {
            const QString column = QString::number(i);
            QCOMPARE(data.value(day1).toObject().value(column).toDouble(), double(i + 1));
            QCOMPARE(data.value(day2).toObject().value(column).toDouble(), double(2 * (i + 1)));
            QCOMPARE(data.value("totals").toObject().value(column).toDouble(), double(3 * (i + 1)));
        }
        const QJsonObject labels = result.value("labels").toObject();
        QCOMPARE(labels.size(), kColumns);
        QCOMPARE(labels.value("0").toString(), QStringLiteral("Valid Counts"));
        QCOMPARE(labels.value("1").toString(), QStringLiteral("Valid Heart Rate"));

        // Day ranges: from the start to the next day's 00:00:01, then to the stop.
        const QJsonObject samples = result.value("samples").toObject();
        QCOMPARE(samples.keys().size(), 2);
        // The first day ends, and the second begins, at sample 57601 * 64 = 3686464, so the ranges
        // join without a gap. The second runs to the stop at 3686720.
        const quint32 midnight = sampleAt(QDateTime(kStop.date(), QTime(0, 0, 1), Qt::LocalTime));
        QCOMPARE(samples.value(day1).toObject().value("from").toString(), QStringLiteral("0"));
        QCOMPARE(samples.value(day1).toObject().value("to").toString(), QString::number(midnight));
        QCOMPARE(samples.value(day2).toObject().value("from").toString(), QString::number(midnight));
        QCOMPARE(samples.value(day2).toObject().value("to").toString(), QString::number(sampleAt(kStop)));

        // Lowest 39.9 is below the default resting rate 57, so the day shows 57; the second day has none.
        const QJsonObject hr = result.value("hrMinMax").toObject();
        QCOMPARE(hr.value(day1).toObject().value("min").toString(), QStringLiteral("57"));
        QCOMPARE(hr.value(day1).toObject().value("max").toString(), QStringLiteral("201"));
        QCOMPARE(hr.value(day2).toObject().value("min").toString(), QStringLiteral("0"));
        QCOMPARE(hr.value(day2).toObject().value("max").toString(), QStringLiteral("0"));
        QCOMPARE(hr.value("totals").toObject().value("min").toDouble(), 57.0);
        QCOMPARE(hr.value("totals").toObject().value("max").toDouble(), 201.0);

        // Without the kit, the measurement or the daily track: the empty object.
        QVERIFY(m_model->getActivitiesSummary(m_measurement, QStringLiteral("ffff")).isEmpty());
        QVERIFY(m_model->getActivitiesSummary(nullptr, idToHexString(kKitId)).isEmpty());
        QVERIFY(m_model->getActivitiesSummary(m_measurement, idToHexString(kBareKitId)).isEmpty());
    }

    void hrHistogram()
    {
        const QString hip = idToHexString(kHip);
        // Both ends of the range count, so five samples are read: 39.9, 40, 44.9, 45 and 201.
        const QJsonObject shares = m_model->getHrHistogram(m_measurement, hip, 100, 104);
        QCOMPARE(shares.size(), 33);
        QCOMPARE(m_model->getHrHistogramCategories().size(), 33);
        QCOMPARE(m_model->getHrHistogramCategories().first(), QStringLiteral("40"));
        QCOMPARE(m_model->getHrHistogramCategories().last(), QStringLiteral("200"));
        for (const QString &bin : m_model->getHrHistogramCategories()) {
            // 40 and 44.9 share bin 40, giving 2 / 5 = 0.4; 45 has its own bin, and 201 falls into
            // the last one, 200. The shares add up to 0.8 because 39.9 lies below the first bin
            // yet still counts as a sample.
            const double expected = bin == "40" ? 0.4 : (bin == "45" || bin == "200") ? 0.2 : 0.0;
            QCOMPARE(shares.value(bin).toDouble(), expected);
        }
        // A range without samples gives the full set of 33 bins at zero, in steps of 5 from 40 to
        // 200. An empty object is kept for a device or track that cannot be found.
        const QJsonObject empty = m_model->getHrHistogram(m_measurement, hip, 1000, 2000);
        QCOMPARE(empty.size(), 33);
        for (const QJsonValue &value : empty)
            QCOMPARE(value.toDouble(), 0.0);
        QVERIFY(m_model->getHrHistogram(m_measurement, QStringLiteral("0"), 0, 10).isEmpty());
        QVERIFY(m_model->getHrHistogram(m_measurement, idToHexString(kBareHip), 0, 10).isEmpty());
    }

    void hrZones()
    {
        const QJsonObject zones =
            m_model->getHrZonesHistogram(m_measurement, idToHexString(kKitId), 300, 305);
        // Values are cut to whole zones, not rounded: 1.9 counts for zone 1 and 2.7 for zone 2.
        // Zones 3 and 4 are listed with 0, and the value 7 adds a key of its own.
        const QJsonObject expected{{"0", 1}, {"1", 2}, {"2", 1}, {"3", 0}, {"4", 0}, {"5", 1}, {"7", 1}};
        QCOMPARE(zones, expected);
        const QJsonObject none = m_model->getHrZonesHistogram(m_measurement, idToHexString(kKitId), 400, 500);
        QCOMPARE(none.keys(), (QStringList{"0", "1", "2", "3", "4", "5"}));
        QVERIFY(m_model->getHrZonesHistogram(m_measurement, idToHexString(kBareKitId), 0, 500).isEmpty());
    }

    void hourlyStats()
    {
        const QString hip = idToHexString(kHip);
        // Day numbers start at 1, and the keys 0 to 23 restart on each day: key 0 of day 2 is hour
        // 25 and key 23 is hour 48.
        const QJsonObject second = m_model->getHourlyStats(m_measurement, hip, 2);
        for (int h = 0; h < 24; ++h) {
            const QString key = QString::number(h);
            QCOMPARE(second.value("distances").toObject().value(key).toDouble(), double(25 + h));
            QCOMPARE(second.value("hrValidRatio").toObject().value(key).toDouble(), (25 + h) / 100.0);
            QCOMPARE(second.value("activityRatio").toObject().value(key).toDouble(), (25 + h) / 1000.0);
        }
        // Day 0 stands for the whole measurement. Distances of the same hour are summed and the
        // valid ratios averaged: key 0 gives 1 + 25 = 26 as distance and (0.01 + 0.25) / 2 = 0.13
        // as ratio.
        const QJsonObject whole = m_model->getHourlyStats(m_measurement, hip, 0);
        for (int h = 0; h < 24; ++h) {
            const QString key = QString::number(h);
            const double sum = (h + 1) + (h + 25);
            QCOMPARE(whole.value("distances").toObject().value(key).toDouble(), sum);
            QVERIFY(
                qFuzzyCompare(whole.value("hrValidRatio").toObject().value(key).toDouble(), sum / 100.0 / 2));
        }
        QCOMPARE(whole.value("distances").toObject().size(), 24);
        QVERIFY(m_model->getHourlyStats(m_measurement, idToHexString(kBareHip), 1).isEmpty());
    }

    void kitStatsAndPersonValues()
    {
        const QStringList stats = m_model->getKitStats(m_model->getKitById(kKitId));
        // Values are shown with two decimals, so the stored 0.254 becomes "0.25".
        QCOMPARE(stats, (QStringList{"0.50", "0.25", "1.00"}));
        QCOMPARE(
            m_model->data(m_model->index(m_model->getKitIndexById(kKitId), 0), VelorKitModel::KitStatsRole)
                .toStringList(),
            stats);
        // The library model shows dashes even for a kit whose statistics the measurement's model
        // can read.
        VelorKitModel library(nullptr, m_measurements, 0);
        QCOMPARE(library.getKitStats(m_model->getKitById(kKitId)), (QStringList{"-", "-", "-"}));

        // An unknown kit still yields a usable value, marked with its source so a caller can tell
        // a default from something the user entered.
        const QJsonObject maxHr = m_model->getMaxHR(QStringLiteral("ffff"));
        QCOMPARE(maxHr.value("source").toInt(), int(VelorKit::VALUE_DEFAULT));
        QCOMPARE(maxHr.value("value").toInt(), 200);
        QCOMPARE(m_model->getAge(QStringLiteral("ffff")).value("value").toInt(), 20);
        QCOMPARE(m_model->getHeight(QStringLiteral("ffff")).value("value").toInt(), 170);
        QCOMPARE(m_model->getWeight(QStringLiteral("ffff")).value("value").toInt(), 75);
        QCOMPARE(m_model->getRestingHR(QStringLiteral("ffff")).value("value").toInt(), 57);
        // Once an attribute is set on the kit, its value replaces the default and the source
        // changes to VALUE_USER. getREE() returns a bare number instead, with 0 for an unknown
        // kit.
        m_model->getKitById(kKitId)->setKitAttribute(VelorKit::ATTR_AGE, 30);
        m_model->getKitById(kKitId)->setKitAttribute(VelorKit::ATTR_REE, 6.5);
        QCOMPARE(m_model->getAge(idToHexString(kKitId)).value("source").toInt(), int(VelorKit::VALUE_USER));
        QCOMPARE(m_model->getAge(idToHexString(kKitId)).value("value").toInt(), 30);
        QCOMPARE(m_model->getREE(idToHexString(kKitId)), 6.5);
        QCOMPARE(m_model->getREE(QStringLiteral("ffff")), 0.0);
    }

    // A processing run holds the kit's track list: the charts get nothing instead of waiting, and read
    // again once the run let go.
    void noWaitWhileProcessingHoldsTheTracks()
    {
        TrackList *list = m_measurement->findTrackList(kHip);
        QVERIFY(list);
        // The first semaphore reports that the thread has the lock, the second tells it to let go.
        // This fixes the order of events without relying on sleeps.
        QSemaphore held, release;
        std::thread run([&] {
            list->lock();
            held.release();
            release.acquire();
            list->unlock();
        });
        // Going on before the thread holds the lock would let the calls below read the tracks
        // normally and return full results.
        held.acquire();
        QVERIFY(m_model->getActivitiesSummary(m_measurement, idToHexString(kKitId)).isEmpty());
        QVERIFY(m_model->getHrHistogram(m_measurement, idToHexString(kHip), 100, 104).isEmpty());
        QVERIFY(m_model->getHrZonesHistogram(m_measurement, idToHexString(kKitId), 300, 305).isEmpty());
        QVERIFY(m_model->getHourlyStats(m_measurement, idToHexString(kHip), 1).isEmpty());
        QCOMPARE(m_model->getKitStats(m_model->getKitById(kKitId)), (QStringList{"-", "-", "-"}));
        release.release();
        // After the join the lock is certainly free again, so the reads that follow must succeed.
        // They also show that the empty answers given meanwhile were not remembered.
        run.join();
        QVERIFY(!m_model->getActivitiesSummary(m_measurement, idToHexString(kKitId)).isEmpty());
        QCOMPARE(m_model->getKitStats(m_model->getKitById(kKitId)).first(), QStringLiteral("0.50"));
    }
};

KORVAN_TEST_MAIN(TestVelorKitStatistics)
#include "tst_velorkitstatistics.moc"
