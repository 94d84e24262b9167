// The soldier kit processor through the processor controller: a two-hour kit of walking then rest
// gives every derived track with values that follow from the signal and ends PROCESSED with the
// processor's version; five kits never run more than four pipelines at once; an abort leaves the
// kit UPLOADED without a version or results and the next kit processes normally; a run that has
// nothing to do still ends; a short measurement counts only its own range of a longer recording; a
// kit whose results could not all be stored stays UPLOADED; a kit processed again that is aborted
// or fails keeps the results, state, version and estimates it had, on disk too.

#include "edition.h"
#include "filesystemfaults.h"
#include "helper.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "processor.h"
#include "processorcontroller.h"
#include "resultstaging.h"
#include "simulatedkill.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitfixture.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace velorfixture;

namespace {

constexpr int kLongTimeoutMs = 180000;

QList<QList<double>> vectorsOf(Measurement *m, quint64 serial, int trackId)
{
    Track *track = m->getTrack(serial, quint16(trackId));
    if (!track)
        return {};
    track->requestData(0, 0xFFFFFFFFu);
    const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
    track->releaseData(0, 0xFFFFFFFFu);
    return pairs.second;
}

// Values with sample numbers in [from, to].
std::vector<double> valuesIn(const QList<QPair<quint32, double>> &samples, quint32 from, quint32 to)
{
    std::vector<double> values;
    for (const auto &s : samples)
        if (s.first >= from && s.first <= to)
            values.push_back(s.second);
    return values;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? std::nan("") : sum / double(v.size());
}

int state(Kit *kit)
{
    return kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
}

// Every track of a device as text: its id, then each sample's number and value(s).
QMap<int, QString> tracksOf(Measurement *m, quint64 serial)
{
    QMap<int, QString> dump;
    TrackList *list = m->getTrackList(serial);
    for (Track *track : list->getTracks()) {
        QStringList samples;
        track->requestData(0, 0xFFFFFFFFu);
        if (track->getSampleKind() == 1) {
            const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
            for (int i = 0; i < pairs.first.size(); ++i) {
                QStringList values;
                for (double v : pairs.second.at(i))
                    values << QString::number(v, 'g', 17);
                samples << QString::number(pairs.first.at(i)) + ':' + values.join(',');
            }
        } else {
            const auto pairs = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
            for (int i = 0; i < pairs.first.size(); ++i)
                samples << QString::number(pairs.first.at(i)) + ':' +
                               QString::number(pairs.second.at(i), 'g', 17);
        }
        track->releaseData(0, 0xFFFFFFFFu);
        dump.insert(track->getTrackId(), samples.join(' '));
    }
    return dump;
}

// Every file below a folder, by its path relative to the folder, with a hash of its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// What a run left of its results beside the measurement folders.
QStringList stagingFolders()
{
    return QDir(KorvanHelper::instance()->getDataPath())
        .entryList({QStringLiteral(".processing_*")}, QDir::Dirs | QDir::Hidden);
}

// Standard atmosphere from 1015.7 mbar at 25 degrees C, as the altitude stage is documented.
double altitude(double mbar)
{
    return (std::pow(1015.7 / mbar, 0.1902630958) - 1.0) * 298.15 / 0.0065;
}

} // namespace

class TestVelorProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoHourKitGivesEveryTrackAndIsProcessed();
    void fiveKitsNeverRunMoreThanFourPipelines();
    void abortLeavesKitUploadedAndNextKitProcesses();
    void shortMeasurementCountsOnlyItsOwnRange();
    void unstoredResultsLeaveTheKitUploaded();
    void oneOutputNotStoredLeavesTheKitUploaded();
    void kitProcessedTwiceAtOnceRunsOneAfterTheOther();
    void reprocessingThatDoesNotFinishKeepsTheEarlierResults_data();
    void reprocessingThatDoesNotFinishKeepsTheEarlierResults();
    void reprocessingKilledWhileItsResultsMoveInIsWholeAfterTheRestart_data();
    void reprocessingKilledWhileItsResultsMoveInIsWholeAfterTheRestart();

private:
    QList<double> dailyTotals(qint64 measuredSeconds, qint64 recordedSeconds, quint64 id);
    Measurement *addMeasurement(quint64 id, qint64 seconds);

    MeasurementController *m_measurements = nullptr;
};

void TestVelorProcessor::initTestCase()
{
    registerVelorEdition();
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
    VelorProcessor::registerWithController();
    // Four blocked pipelines plus the fifth task need their own pool threads, also on a small machine.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(6, QThreadPool::globalInstance()->maxThreadCount()));
}

void TestVelorProcessor::init()
{
    m_measurements = new MeasurementController;
    KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), true);
}

void TestVelorProcessor::cleanup()
{
    delete m_measurements;
    m_measurements = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Measurement *TestVelorProcessor::addMeasurement(quint64 id, qint64 seconds)
{
    Measurement *m = makeMeasurement(id, seconds);
    m_measurements->addMeasurementOnHostToList(m);
    return m;
}

void TestVelorProcessor::twoHourKitGivesEveryTrackAndIsProcessed()
{
    constexpr qint64 kSeconds = 7200;
    constexpr qint64 kWalk = 3600;
    constexpr quint64 kHip = 0xa1, kBackpack = 0xb1;
    KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), false);
    Measurement *m = addMeasurement(0x2a01, kSeconds);
    VelorKit *kit = addKit(m, 0x51, QStringLiteral("Team A"), kHip, kBackpack);
    QVERIFY(kit);
    addRawAcceleration(m, kHip, kSeconds, kWalk, 0.5);
    addRawAcceleration(m, kBackpack, kSeconds, kWalk, 0.5);
    addBeltAndPressure(m, kHip, kSeconds, kWalk, 120.0, 70.0, 10.0);

    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);

    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    QVERIFY(kit->hasProcessorVersion(VelorProcessors::KVelorProcessor));
    QCOMPARE(kit->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);

    // Every derived track of the pipeline, with samples (the descent track stays empty: the
    // pressure only falls, so the walk only climbs).
    const QList<int> hipTracks = {VelorTracks::DSP_VELOR_COUNTS_X,
                                  VelorTracks::DSP_VELOR_COUNTS_Y,
                                  VelorTracks::DSP_VELOR_COUNTS_Z,
                                  VelorTracks::DSP_VELOR_COUNTS_RELEVANT,
                                  Track::DSP_VEC_MAG_ACC,
                                  VelorTracks::DSP_VELOR_STEPS,
                                  VelorTracks::DSP_VELOR_STEPS_AVG,
                                  VelorTracks::DSP_VELOR_COUNTS_BACKPACK,
                                  VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s,
                                  VelorTracks::DSP_VELOR_HEARTRATE_INTERPOLATION,
                                  VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL,
                                  VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR,
                                  VelorTracks::DSP_VELOR_HEARTRATE_RESTING_HR,
                                  VelorTracks::DSP_VELOR_HR_ZONES,
                                  VelorTracks::DSP_VELOR_HR_VARIABILITY,
                                  Track::MS5637_PRESS_MEDIAN,
                                  Track::MS5637_PRESS_FILT,
                                  Track::DSP_ABOVE_SEA_LEVEL,
                                  VelorTracks::DSP_VELOR_HEIGHTDIFF,
                                  VelorTracks::DSP_VELOR_WALKED_INCLINATION,
                                  VelorTracks::DSP_VELOR_SPEED,
                                  VelorTracks::DSP_VELOR_DISTANCE_PER_STEP,
                                  VelorTracks::DSP_VELOR_DISTANCE_PER_2S,
                                  VelorTracks::DSP_VELOR_DISTANCE_ACCUMULATED,
                                  VelorTracks::DSP_VELOR_CLASS_2s,
                                  VelorTracks::DSP_VELOR_CLASS_60s,
                                  VelorTracks::DSP_VELOR_PAEE_AC_DEP,
                                  VelorTracks::DSP_VELOR_TOTAL_EE,
                                  VelorTracks::DSP_VELOR_60S_STAT,
                                  VelorTracks::DSP_VELOR_ACTIVITY_CLASS,
                                  VelorTracks::DSP_VELOR_PAEE_PER_ACTIVITY,
                                  VelorTracks::DSP_VELOR_DAY_CHANGE,
                                  VelorTracks::DSP_VELOR_DAILY_HOURS,
                                  VelorTracks::DSP_VELOR_DAILY_STAT,
                                  VelorTracks::DSP_VELOR_DISTANCE_PER_HOUR,
                                  VelorTracks::DSP_VELOR_ACTIVITY_PER_HOUR,
                                  VelorTracks::DSP_VELOR_VALID_HR_PER_HOUR,
                                  VelorTracks::DSP_VELOR_MEASUREMENT_STATS};
    for (int id : hipTracks) {
        Track *track = m->getTrack(kHip, quint16(id));
        QVERIFY2(track && track->getNumberOfSamples() > 0, qPrintable(Track::getTrackNameById(quint16(id))));
    }
    QVERIFY(m->getTrack(kHip, VelorTracks::DSP_VELOR_WALKED_DECLINATION));
    for (int id : {int(Track::DSP_VEC_MAG_ACC), int(VelorTracks::DSP_VELOR_COUNTS_VEC_MAG)}) {
        Track *track = m->getTrack(kBackpack, quint16(id));
        QVERIFY2(track && track->getNumberOfSamples() > 0, qPrintable(Track::getTrackNameById(quint16(id))));
    }

    // Steps: one per 2 Hz swing, 4 per epoch while walking, none at rest.
    const quint32 walkFrom = 640, walkTo = quint32(kWalk - 20) * 64;
    const quint32 restFrom = quint32(kWalk + 20) * 64, restTo = quint32(kSeconds - 4) * 64;
    const auto stepRate = samplesOf(m, kHip, VelorTracks::DSP_VELOR_STEPS_AVG);
    QVERIFY(std::abs(median(valuesIn(stepRate, walkFrom, walkTo)) - 4.0) <= 0.5);
    QCOMPARE(median(valuesIn(stepRate, restFrom, restTo)), 0.0);
    const auto counts = samplesOf(m, kHip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
    QVERIFY(mean(valuesIn(counts, walkFrom, walkTo)) >= 50.0);
    QVERIFY(mean(valuesIn(counts, restFrom, restTo)) < 1.0);

    // Walking with a swinging backpack is a march, standing still with a resting heart rate inactivity.
    const auto epochClasses = samplesOf(m, kHip, VelorTracks::DSP_VELOR_CLASS_2s);
    QCOMPARE(median(valuesIn(epochClasses, walkFrom, walkTo)), 3.0);
    QCOMPARE(median(valuesIn(epochClasses, restFrom, restTo)), 0.0);
    const auto minuteClasses = samplesOf(m, kHip, VelorTracks::DSP_VELOR_CLASS_60s);
    QVERIFY(std::abs(minuteClasses.size() - 120) <= 1);
    QCOMPARE(median(valuesIn(minuteClasses, walkFrom, walkTo)), 3.0);

    // The person's rates from the belt: resting 70 bpm, highest 120 bpm.
    QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM).toDouble(), 70.0);
    QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_MAX_HEART_RATE_SYSTEM).toDouble(), 120.0);
    QVERIFY(!kit->getKitAttribute(VelorKit::ATTR_REE).toString().isEmpty());
    // Every minute's total is its activity energy plus the resting energy as stored (six digits);
    // a shorter last minute holds its share of both.
    const double storedRee = kit->getKitAttribute(VelorKit::ATTR_REE).toString().toDouble();
    const auto activityEnergy = samplesOf(m, kHip, VelorTracks::DSP_VELOR_PAEE_AC_DEP);
    const auto totalEnergy = samplesOf(m, kHip, VelorTracks::DSP_VELOR_TOTAL_EE);
    QCOMPARE(totalEnergy.size(), activityEnergy.size());
    QVERIFY(!totalEnergy.isEmpty());
    for (int i = 0; i < totalEnergy.size(); ++i) {
        QCOMPARE(totalEnergy[i].first, activityEnergy[i].first);
        const double resting = totalEnergy[i].second - activityEnergy[i].second;
        const bool whole = i + 1 < totalEnergy.size();
        QVERIFY2(whole ? totalEnergy[i].second == activityEnergy[i].second + storedRee
                       : resting > 0 && resting <= storedRee + 1e-9,
                 qPrintable(QString::number(resting, 'g', 17)));
    }

    // Distance: 2 steps/s give 1.675 * 2 - 1.464 m/s, times 0.975 for 180 cm, over the hour's walk.
    const double expectedDistance = (1.675 * 2 - 1.464) * 0.975 * double(kWalk);
    const auto accumulated = samplesOf(m, kHip, VelorTracks::DSP_VELOR_DISTANCE_ACCUMULATED);
    QVERIFY(!accumulated.isEmpty());
    QVERIFY2(std::abs(accumulated.last().second - expectedDistance) < 0.02 * expectedDistance,
             qPrintable(QString::number(accumulated.last().second)));

    // Height climbed while walking: the altitude of 990 mbar above that of 1000 mbar.
    const auto climbed = samplesOf(m, kHip, VelorTracks::DSP_VELOR_WALKED_INCLINATION);
    double climb = 0;
    for (const auto &s : climbed)
        climb += s.second;
    const double expectedClimb = altitude(990.0) - altitude(1000.0);
    QVERIFY2(std::abs(climb - expectedClimb) < 0.1 * expectedClimb, qPrintable(QString::number(climb)));

    // One day: about 60 minutes of march, valid counts in at least the walking hour, the day's
    // distance that of the accumulated track.
    const auto days = vectorsOf(m, kHip, VelorTracks::DSP_VELOR_DAILY_STAT);
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().size(), 34);
    QVERIFY(days.first().at(0) >= 60.0);
    QVERIFY(std::abs(days.first().at(2 + 3) - 60.0) <= 2.0);
    QVERIFY(std::abs(days.first().at(29) - accumulated.last().second) < 0.01 * expectedDistance);
    const auto ratios = vectorsOf(m, kHip, VelorTracks::DSP_VELOR_MEASUREMENT_STATS);
    QCOMPARE(ratios.size(), 1);
    QCOMPARE(ratios.first().size(), 3);
}

void TestVelorProcessor::fiveKitsNeverRunMoreThanFourPipelines()
{
    constexpr qint64 kSeconds = 600;
    Measurement *m = addMeasurement(0x2a02, kSeconds);
    QList<VelorKit *> kits;
    for (int i = 0; i < 5; ++i) {
        const quint64 hip = 0xc0 + quint64(i);
        kits << addKit(m, 0x60 + quint64(i), QStringLiteral("Kit %1").arg(i), hip, 0);
        QVERIFY(kits.last());
        addTargetTracks(m, hip, kSeconds, 300.0, 4.0);
        addBeltAndPressure(m, hip, kSeconds, kSeconds, 110.0, 110.0, 1.0);
        // Every pipeline waits at its hip list until the test lets it go.
        m->getTrackList(hip)->lock();
    }
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor);
    Processor *processor = controller.currentProcessor();
    QVERIFY(processor);

    const auto running = [&] {
        QList<VelorKit *> list;
        for (VelorKit *kit : qAsConst(kits))
            if (!processor->progressOf(kit).isEmpty())
                list << kit;
        return list;
    };
    // Four pipelines hold the four permits and wait at their lists; the fifth waits for a permit,
    // which none can give back while their lists are locked.
    QTRY_COMPARE(running().size(), 4);
    QCOMPARE(processor->processingSemaphore().available(), 0);
    QList<VelorKit *> waiting = kits;
    for (VelorKit *kit : running())
        waiting.removeOne(kit);
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(running().size(), 4);

    VelorKit *first = running().first();
    m->getTrackList(first->getHipSerial())->unlock();
    QTRY_COMPARE(state(first), int(VelorKit::STATE_PROCESSED));
    // The freed permit goes to the fifth kit: again four in their pipelines, never five.
    QTRY_VERIFY(!processor->progressOf(waiting.first()).isEmpty());
    QCOMPARE(running().size(), 4);
    QCOMPARE(finished.count(), 0);
    for (VelorKit *kit : qAsConst(kits))
        if (kit != first)
            m->getTrackList(kit->getHipSerial())->unlock();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    for (VelorKit *kit : qAsConst(kits)) {
        QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
        QCOMPARE(kit->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);
    }

    // Nothing left to do: the run ends at once, for the whole measurement and for a single kit.
    controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor);
    QTRY_COMPARE(finished.count(), 2);
    controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor, false, false,
                                  kits.first()->getKitIdString());
    QTRY_COMPARE(finished.count(), 3);
}

void TestVelorProcessor::abortLeavesKitUploadedAndNextKitProcesses()
{
    constexpr qint64 kSeconds = 600;
    Measurement *m = addMeasurement(0x2a03, kSeconds);
    VelorKit *aborted = addKit(m, 0x71, QStringLiteral("Aborted"), 0xd1, 0);
    VelorKit *next = addKit(m, 0x72, QStringLiteral("Next"), 0xd2, 0);
    QVERIFY(aborted && next);
    for (quint64 hip : {0xd1ull, 0xd2ull}) {
        addTargetTracks(m, hip, kSeconds, 300.0, 4.0);
        addBeltAndPressure(m, hip, kSeconds, kSeconds, 110.0, 110.0, 1.0);
    }
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    TrackList *held = m->getTrackList(0xd1);
    held->lock();
    controller.processKit(m->getId(), aborted, VelorProcessors::KVelorProcessor);
    Processor *processor = controller.currentProcessor();
    QVERIFY(processor);
    QTRY_VERIFY(!processor->progressOf(aborted).isEmpty());
    controller.abortProcessing();
    held->unlock();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    QCOMPARE(state(aborted), int(VelorKit::STATE_UPLOADED));
    QVERIFY(!aborted->hasProcessorVersion(VelorProcessors::KVelorProcessor));
    // A first processing that was aborted leaves no results at all, not those of its first group.
    for (int id : {int(VelorTracks::DSP_VELOR_COUNTS_RELEVANT), int(VelorTracks::DSP_VELOR_STEPS_AVG),
                   int(VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s), int(VelorTracks::DSP_VELOR_DAILY_STAT)})
        QVERIFY2(!m->getTrack(0xd1, quint16(id)), qPrintable(Track::getTrackNameById(quint16(id))));
    QVERIFY(stagingFolders().isEmpty());

    controller.processKit(m->getId(), next, VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
    QCOMPARE(state(next), int(VelorKit::STATE_PROCESSED));
    QCOMPARE(next->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);
    Track *daily = m->getTrack(0xd2, VelorTracks::DSP_VELOR_DAILY_STAT);
    QVERIFY(daily && daily->getNumberOfSamples() == 1);
}

// The sums of the daily statistics of a measurement of `measuredSeconds` whose sensors recorded
// `recordedSeconds` of walking from the measurement's start on.
QList<double> TestVelorProcessor::dailyTotals(qint64 measuredSeconds, qint64 recordedSeconds, quint64 id)
{
    const quint64 hip = 0xc1 + (id << 8), backpack = 0xd1 + (id << 8);
    Measurement *m = addMeasurement(id, measuredSeconds);
    VelorKit *kit = addKit(m, 0x60 + id, QStringLiteral("Alpha 1"), hip, backpack);
    if (!kit)
        return {};
    addRawAcceleration(m, hip, recordedSeconds, recordedSeconds, 0.5);
    addRawAcceleration(m, backpack, recordedSeconds, recordedSeconds, 0.5);
    addBeltAndPressure(m, hip, recordedSeconds, recordedSeconds, 120.0, 70.0, 10.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor);
    if (!finished.wait(kLongTimeoutMs) || state(kit) != int(VelorKit::STATE_PROCESSED))
        return {};
    QList<double> totals;
    for (const QList<double> &day : vectorsOf(m, hip, VelorTracks::DSP_VELOR_DAILY_STAT)) {
        for (int column = 0; column < day.size(); ++column) {
            if (totals.size() <= column)
                totals.append(0.0);
            totals[column] += day.at(column);
        }
    }
    return totals;
}

// A measurement of 21 s whose sensors hold an hour of recording (their clocks ran on past its stop)
// counts its own 21 s: valid minutes of 21 s, and distance and energies at most the share of 21 s of
// what an hour of the same walking gives (with room for the filters' edges and the class of a
// single minute).
void TestVelorProcessor::shortMeasurementCountsOnlyItsOwnRange()
{
    KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), false);
    const QList<double> hour = dailyTotals(3600, 3600, 0x31);
    const QList<double> brief = dailyTotals(21, 3600, 0x32);
    QVERIFY(hour.size() > 33);
    QCOMPARE(brief.size(), hour.size());
    // Columns: 0 valid-activity minutes, 1 valid heart-rate minutes, 29 distance, 30 PAEE, 31 total
    // energy. 21 s are 1344 sample numbers, 1344 / 3840 minutes.
    QCOMPARE(brief.at(0), 1344.0 / 3840.0);
    QCOMPARE(brief.at(1), 1344.0 / 3840.0);
    QCOMPARE(hour.at(0), 60.0);
    for (int column : {29, 30, 31}) {
        QVERIFY(hour.at(column) > 0);
        const double share = hour.at(column) * 21.0 / 3600.0;
        QVERIFY2(brief.at(column) > 0 && brief.at(column) <= 1.5 * share,
                 qPrintable(QStringLiteral("column %1: %2 in 21 s, %3 in an hour")
                                .arg(column)
                                .arg(brief.at(column))
                                .arg(hour.at(column))));
    }
    QVERIFY(brief.at(29) <= 12.5 * 21);
}

// Every sync fails while the kit is processed: its results are only in memory, so the kit stays
// UPLOADED without a version and the run reports the failure; processed again on a sound disk it
// ends PROCESSED.
void TestVelorProcessor::unstoredResultsLeaveTheKitUploaded()
{
    constexpr qint64 kSeconds = 600;
    constexpr quint64 kHip = 0xe1;
    Measurement *m = addMeasurement(0x2a04, kSeconds);
    VelorKit *kit = addKit(m, 0x81, QStringLiteral("Disk"), kHip, 0);
    QVERIFY(kit);
    addTargetTracks(m, kHip, kSeconds, 300.0, 4.0);
    addBeltAndPressure(m, kHip, kSeconds, kSeconds, 110.0, 110.0, 1.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);
    QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);

    FileSystemFaults faults;
    faults.failFrom(FileSystemFaults::Sync, 1);
    {
        // The processor's runs save with the calls of the thread that started them.
        const FileSystemFaults::Scope scope(faults);
        controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toDouble() < 0, 10000);
    }
    QVERIFY(faults.calls(FileSystemFaults::Sync) > 0);
    QCOMPARE(state(kit), int(VelorKit::STATE_UPLOADED));
    QVERIFY(!kit->hasProcessorVersion(VelorProcessors::KVelorProcessor));
    const QString report = progress.last().at(0).toString();
    QVERIFY2(report.startsWith(QStringLiteral("Processing failed: its results could not be stored")),
             qPrintable(report));
    QVERIFY(!errors.isEmpty());

    controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    QCOMPARE(kit->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);
}

// Only the chunk file of one output (the speed, written whole when its stage ends) cannot be put in
// place, and only the first time: the kit's closing save writes it after all, so nothing but the
// stage's own count of failed saves tells that the stage could not store its result. The run puts
// none of its results in place: the kit stays UPLOADED without a version or results; processed again
// it ends PROCESSED.
void TestVelorProcessor::oneOutputNotStoredLeavesTheKitUploaded()
{
    constexpr qint64 kSeconds = 600;
    constexpr quint64 kHip = 0xe2;
    constexpr quint64 kMeasurementId = 0x2a05;
    Measurement *m = addMeasurement(kMeasurementId, kSeconds);
    VelorKit *kit = addKit(m, 0x82, QStringLiteral("One file"), kHip, 0);
    QVERIFY(kit);
    addTargetTracks(m, kHip, kSeconds, 300.0, 4.0);
    addBeltAndPressure(m, kHip, kSeconds, kSeconds, 110.0, 110.0, 1.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);

    // The run writes its results apart, in its staging folder, before they take the stored ones' place.
    const QString speedChunks =
        KorvanHelper::instance()->getDataPath() + QStringLiteral(".processing_%1_%2/%1/%3/%4/")
                                                      .arg(kMeasurementId, 0, 16)
                                                      .arg(kit->getKitIdString())
                                                      .arg(kHip, 0, 16)
                                                      .arg(VelorTracks::DSP_VELOR_SPEED, 0, 16);
    FileSystemFaults faults;
    faults.onlyRenamesBelow(speedChunks);
    faults.failAt(FileSystemFaults::Rename, 1);
    {
        const FileSystemFaults::Scope scope(faults);
        controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    }
    // The stage's save failed; a later one of the same file went through.
    QVERIFY2(faults.calls(FileSystemFaults::Rename) >= 2, qPrintable(faults.log().join('\n')));
    QVERIFY(samplesOf(m, kHip, VelorTracks::DSP_VELOR_SPEED).isEmpty());
    QCOMPARE(state(kit), int(VelorKit::STATE_UPLOADED));
    QVERIFY(!kit->hasProcessorVersion(VelorProcessors::KVelorProcessor));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toDouble() < 0, 10000);
    const QString report = progress.last().at(0).toString();
    QVERIFY2(report.startsWith(QStringLiteral("Processing failed: its results could not be stored")),
             qPrintable(report));

    controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
}

// A kit's processing asked for again while one runs (its data uploaded again meanwhile, in
// automatic mode): the second waits for the first instead of sharing the results it keeps apart,
// and both end processed.
void TestVelorProcessor::kitProcessedTwiceAtOnceRunsOneAfterTheOther()
{
    constexpr qint64 kSeconds = 600;
    constexpr quint64 kHip = 0xe9, kBackpack = 0xea;
    Measurement *m = addMeasurement(0x2a05, kSeconds);
    VelorKit *kit = addKit(m, 0x89, QStringLiteral("Twice"), kHip, kBackpack);
    QVERIFY(kit);
    addTargetTracks(m, kHip, kSeconds, 300.0, 4.0);
    addTargetTracks(m, kBackpack, kSeconds, 200.0, 4.0);
    addBeltAndPressure(m, kHip, kSeconds, kSeconds, 110.0, 110.0, 1.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);
    TrackList *hipList = m->getTrackList(kHip);
    hipList->lock();
    // The first run has made its backpack results apart and waits at the hip's list.
    controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
    const QDir data(KorvanHelper::instance()->getDataPath());
    const auto stagedFiles = [&] {
        int files = 0;
        for (const QString &folder : stagingFolders()) {
            QDirIterator it(data.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
            for (; it.hasNext(); it.next())
                ++files;
        }
        return files;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stagedFiles() > 0, kLongTimeoutMs);
    Processor *processor = controller.currentProcessor();
    QVERIFY(processor);
    const int permits = processor->processingSemaphore().available();
    controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
    // The second run has its permit too: it goes no further while the first one runs.
    QTRY_COMPARE_WITH_TIMEOUT(processor->processingSemaphore().available(), permits - 1, kLongTimeoutMs);
    hipList->unlock();
    // One run of the processor with the kit twice in it: it ends once both have.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    QTRY_COMPARE(progress.count(), 1);
    QCOMPARE(progress.first().at(1).toDouble(), 1.0);
    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    Track *backpackCounts = m->getTrack(kHip, VelorTracks::DSP_VELOR_COUNTS_BACKPACK);
    QVERIFY(backpackCounts && backpackCounts->getNumberOfSamples() > 0);
    QVERIFY(stagingFolders().isEmpty());
}

void TestVelorProcessor::reprocessingThatDoesNotFinishKeepsTheEarlierResults_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("completes") << QStringLiteral("completes") << true;
    QTest::newRow("aborted") << QStringLiteral("aborted") << false;
    QTest::newRow("results not stored") << QStringLiteral("unstored") << false;
    QTest::newRow("results not moved into place") << QStringLiteral("unmoved") << false;
}

// A processed kit is processed again (the user's chart button: forced, this kit) after its
// person's weight changed, which changes its energies. A run that completes replaces the results;
// one that is aborted, whose results cannot be stored or cannot be moved into place leaves the
// kit PROCESSED with its version, its estimates and every track as before, in memory and on disk.
void TestVelorProcessor::reprocessingThatDoesNotFinishKeepsTheEarlierResults()
{
    QFETCH(QString, ending);
    QFETCH(bool, replaced);
    constexpr qint64 kSeconds = 600;
    static quint64 nextId = 0x2b00;
    const quint64 id = ++nextId;
    const quint64 hip = 0xf000 + id;
    Measurement *m = addMeasurement(id, kSeconds);
    VelorKit *kit = addKit(m, 0x9000 + id, QStringLiteral("Again"), hip, 0);
    QVERIFY(kit);
    addTargetTracks(m, hip, kSeconds, 300.0, 4.0);
    addBeltAndPressure(m, hip, kSeconds, kSeconds, 120.0, 70.0, 1.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);
    const QString kitHex = kit->getKitIdString();
    const auto processAgain = [&] {
        controller.processMeasurement(m->getId(), VelorProcessors::KVelorProcessor, false, true, kitHex);
    };

    controller.processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    // A second run that completes, counting the renames of its results' way into place.
    kit->setKitAttribute(VelorKit::ATTR_WEIGHT, QStringLiteral("100"));
    const QString deviceFolder = m->deviceFolder(hip);
    FileSystemFaults counting;
    counting.onlyRenamesBelow(KorvanHelper::instance()->getDataPath() + QStringLiteral(".processing_"));
    {
        const FileSystemFaults::Scope scope(counting);
        processAgain();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
    }
    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    int firstMoveAside = 0; // from 1, among the renames counted
    const QStringList renames = counting.log().filter(QRegularExpression(QStringLiteral("^rename ")));
    for (int i = 0; i < renames.size() && firstMoveAside == 0; ++i)
        if (renames.at(i).startsWith(QStringLiteral("rename ") + deviceFolder))
            firstMoveAside = i + 1;
    if (ending == QLatin1String("unmoved")) {
        QVERIFY2(firstMoveAside > 0, qPrintable(renames.join('\n')));
        QVERIFY(renames.size() >= firstMoveAside + 5);
    }

    const QMap<int, QString> tracksBefore = tracksOf(m, hip);
    const QMap<QString, QByteArray> filesBefore = filesBelow(deviceFolder);
    const QVariant reeBefore = kit->getKitAttribute(VelorKit::ATTR_REE);
    const QVariant restingBefore = kit->getKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM);
    QVERIFY(tracksBefore.contains(VelorTracks::DSP_VELOR_TOTAL_EE));
    QVERIFY(!filesBefore.isEmpty());
    QVERIFY(!reeBefore.toString().isEmpty());
    // A run that completed now would change the energies once more.
    kit->setKitAttribute(VelorKit::ATTR_WEIGHT, QStringLiteral("120"));

    FileSystemFaults faults;
    if (ending == QLatin1String("unstored")) {
        faults.failFrom(FileSystemFaults::Sync, 1);
    } else if (ending == QLatin1String("unmoved")) {
        // Some results have moved in when one cannot: those must go back.
        faults.onlyRenamesBelow(KorvanHelper::instance()->getDataPath() + QStringLiteral(".processing_"));
        faults.failAt(FileSystemFaults::Rename, firstMoveAside + 5);
    }
    TrackList *held = m->getTrackList(hip);
    if (ending == QLatin1String("aborted"))
        held->lock(); // the run waits at the kit's list, its results made apart already
    {
        const FileSystemFaults::Scope scope(faults);
        processAgain();
        if (ending == QLatin1String("aborted")) {
            Processor *processor = controller.currentProcessor();
            QVERIFY(processor);
            QTRY_VERIFY(!processor->progressOf(kit).isEmpty());
            controller.abortProcessing();
            held->unlock();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, kLongTimeoutMs);
    }
    if (ending == QLatin1String("unmoved"))
        QVERIFY2(faults.calls(FileSystemFaults::Rename) >= firstMoveAside + 5,
                 qPrintable(faults.log().filter(QRegularExpression(QStringLiteral("^rename "))).join('\n')));
    QTRY_VERIFY(!progress.isEmpty() && std::abs(progress.last().at(1).toDouble()) == 1.0);
    QCOMPARE(progress.last().at(1).toDouble(), replaced ? 1.0 : -1.0);
    if (ending == QLatin1String("aborted"))
        QCOMPARE(progress.last().at(0).toString(),
                 QStringLiteral("Processing aborted. Kits not processed to the end keep the results they "
                                "had before."));

    QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
    QCOMPARE(kit->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);
    QVERIFY(stagingFolders().isEmpty());
    const QMap<int, QString> tracksAfter = tracksOf(m, hip);
    if (replaced) {
        // The energies follow the new weight; the files are the new results'.
        QVERIFY(tracksAfter.value(VelorTracks::DSP_VELOR_TOTAL_EE) !=
                tracksBefore.value(VelorTracks::DSP_VELOR_TOTAL_EE));
        QVERIFY(kit->getKitAttribute(VelorKit::ATTR_REE) != reeBefore);
        QVERIFY(filesBelow(deviceFolder) != filesBefore);
        QCOMPARE(tracksAfter.keys(), tracksBefore.keys());
        return;
    }
    QCOMPARE(tracksAfter.keys(), tracksBefore.keys());
    for (int track : tracksBefore.keys())
        QVERIFY2(tracksAfter.value(track) == tracksBefore.value(track),
                 qPrintable(Track::getTrackNameById(quint16(track))));
    // What the program reads at its next start is what it had.
    QCOMPARE(filesBelow(deviceFolder).keys(), filesBefore.keys());
    QVERIFY(filesBelow(deviceFolder) == filesBefore);
    QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_REE), reeBefore);
    QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM), restingBefore);
}

void TestVelorProcessor::reprocessingKilledWhileItsResultsMoveInIsWholeAfterTheRestart_data()
{
    QTest::addColumn<int>("nthMove");
    QTest::addColumn<bool>("atKitSave");
    QTest::addColumn<bool>("replaced");
    // The first result's new record file has moved in, its earlier chunks aside; the kill comes as
    // its new chunks move in.
    QTest::newRow("between two moves") << 4 << false << false;
    QTest::newRow("at the kit's save") << 0 << true << true;
}

// A processed kit is processed again after its person's weight changed; the program is killed while
// the new results take the earlier ones' place. After the next start's recovery the kit holds the
// earlier results, estimates and state, file for file, or the new results with the new estimates;
// nothing of the run is left beside the measurements.
void TestVelorProcessor::reprocessingKilledWhileItsResultsMoveInIsWholeAfterTheRestart()
{
    QFETCH(int, nthMove);
    QFETCH(bool, atKitSave);
    QFETCH(bool, replaced);
    constexpr qint64 kSeconds = 600;
    static quint64 nextId = 0x2c00;
    const quint64 id = ++nextId;
    const quint64 hip = 0xf000 + id;
    const quint64 kitId = 0x9000 + id;
    Measurement *m = addMeasurement(id, kSeconds);
    VelorKit *kit = addKit(m, kitId, QStringLiteral("Killed"), hip, 0);
    QVERIFY(kit);
    addTargetTracks(m, hip, kSeconds, 300.0, 4.0);
    addBeltAndPressure(m, hip, kSeconds, kSeconds, 120.0, 70.0, 1.0);
    const QString deviceFolder = m->deviceFolder(hip);
    const QString kitFile = kit->getAbsoluteFileName();
    QMap<QString, QByteArray> filesBefore;
    QMap<int, QString> tracksBefore;
    QVariant reeBefore, restingBefore;
    SimulatedKill kill;
    const QString staging = QStringLiteral("/.processing_");
    bool movedIn = false;
    if (atKitSave)
        // The kit's save once the results began to move in (it is saved during the run as well).
        kill.atRename(
            [&](const QString &from, const QString &to) {
                movedIn = movedIn || (from.contains(staging) && to.startsWith(deviceFolder));
                return movedIn && to == kitFile;
            },
            1);
    else
        // The moves between the device's folder and the run's staging folder, aside or in.
        kill.atRename(
            [&](const QString &from, const QString &to) {
                return (from.startsWith(deviceFolder) && to.contains(staging)) ||
                       (from.contains(staging) && to.startsWith(deviceFolder));
            },
            nthMove);
    {
        auto controller = std::make_unique<ProcessorController>(m_measurements);
        QSignalSpy finished(controller.get(), &ProcessorController::allProcessingsFinished);
        controller->processKit(m->getId(), kit, VelorProcessors::KVelorProcessor);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
        QCOMPARE(state(kit), int(VelorKit::STATE_PROCESSED));
        filesBefore = filesBelow(deviceFolder);
        tracksBefore = tracksOf(m, hip);
        reeBefore = kit->getKitAttribute(VelorKit::ATTR_REE);
        restingBefore = kit->getKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM);
        QVERIFY(!filesBefore.isEmpty());
        QVERIFY(!reeBefore.toString().isEmpty());

        kit->setKitAttribute(VelorKit::ATTR_WEIGHT, QStringLiteral("120"));
        const FileSystemCalls::Scope scope(&kill);
        controller->processMeasurement(m->getId(), VelorProcessors::KVelorProcessor, false, true,
                                       kit->getKitIdString());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
        QVERIFY(kill.killed());
        // The process is gone: what it held in memory goes without reaching the disk.
        controller.reset();
        delete m_measurements;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_measurements = new MeasurementController;

    // The next start.
    ResultStaging::recoverLeftovers(KorvanHelper::instance()->getDataPath());
    QVERIFY(stagingFolders().isEmpty());
    std::unique_ptr<Kit> stored(Kit::createForEdition(Edition::current(), kitId));
    stored->setFolderOverride(true);
    stored->setFolderPath(QFileInfo(kitFile).absolutePath());
    QVERIFY(stored->loadFromPath(kitFile));
    QCOMPARE(state(stored.get()), int(VelorKit::STATE_PROCESSED));
    QCOMPARE(stored->getProcessorVersion(VelorProcessors::KVelorProcessor), 1.013);
    const QMap<QString, QByteArray> filesAfter = filesBelow(deviceFolder);
    Measurement read(nullptr, id);
    read.loadMeasurementDataFromDisk();
    const QMap<int, QString> tracksAfter = tracksOf(&read, hip);
    QCOMPARE(tracksAfter.keys(), tracksBefore.keys());
    if (!replaced) {
        QVERIFY(filesAfter == filesBefore);
        for (int track : tracksBefore.keys())
            QVERIFY2(tracksAfter.value(track) == tracksBefore.value(track),
                     qPrintable(Track::getTrackNameById(quint16(track))));
        QCOMPARE(stored->getKitAttribute(VelorKit::ATTR_REE), reeBefore);
        QCOMPARE(stored->getKitAttribute(VelorKit::ATTR_RESTING_HR_SYSTEM), restingBefore);
        return;
    }
    // Every track is the one a run that was not killed makes: the same kit processed with the same
    // weights on a twin of the measurement. The kit has the estimate the new results were made with.
    QVERIFY(filesAfter != filesBefore);
    QVERIFY(tracksAfter.value(VelorTracks::DSP_VELOR_TOTAL_EE) !=
            tracksBefore.value(VelorTracks::DSP_VELOR_TOTAL_EE));
    Measurement *twin = addMeasurement(id + 0x100, kSeconds);
    VelorKit *twinKit = addKit(twin, kitId + 0x100, QStringLiteral("Twin"), hip + 0x100, 0);
    QVERIFY(twinKit);
    addTargetTracks(twin, hip + 0x100, kSeconds, 300.0, 4.0);
    addBeltAndPressure(twin, hip + 0x100, kSeconds, kSeconds, 120.0, 70.0, 1.0);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    controller.processKit(twin->getId(), twinKit, VelorProcessors::KVelorProcessor);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongTimeoutMs);
    twinKit->setKitAttribute(VelorKit::ATTR_WEIGHT, QStringLiteral("120"));
    controller.processMeasurement(twin->getId(), VelorProcessors::KVelorProcessor, false, true,
                                  twinKit->getKitIdString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongTimeoutMs);
    const QMap<int, QString> complete = tracksOf(twin, hip + 0x100);
    QCOMPARE(tracksAfter.keys(), complete.keys());
    for (int track : complete.keys())
        QVERIFY2(tracksAfter.value(track) == complete.value(track),
                 qPrintable(Track::getTrackNameById(quint16(track))));
    QCOMPARE(stored->getKitAttribute(VelorKit::ATTR_REE), twinKit->getKitAttribute(VelorKit::ATTR_REE));
    QVERIFY(stored->getKitAttribute(VelorKit::ATTR_REE) != reeBefore);
}

KORVAN_TEST_MAIN(TestVelorProcessor)

#include "tst_velorprocessor.moc"
