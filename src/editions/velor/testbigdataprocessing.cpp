/*
 * Builds a large synthetic measurement and stores it. run() creates the measurement, copies the
 * first kit into it and reads that copy back, then adds the tracks to the copy's track lists.
 * fillTracks() computes the signal in batches and hands the same arrays to every raw track. Saves
 * that fail go through saveFailed(), which only sets a flag, so the run goes on to its end and the
 * flag decides the result there.
 */
#include "testbigdataprocessing.h"

#include "edition.h"
#include "kitmodel.h"
#include "korvanfactory.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "testcontroller.h"
#include "testlogline.h"
#include "track.h"
#include "tracklist.h"
#include "velorkit.h"

#include <QDateTime>

#include <cmath>
#include <vector>

namespace {
// The same ids as 0x110 to 0x112, the axes TestVELOR checks after an upload.
constexpr int RawAxes[] = {272, 273, 274}; // raw acceleration x, y, z
constexpr int BeltHeartRate = 1552;
// Heart-rate values are taken at every 128th sample, where the sine has made whole turns and is
// about 0, so they all lie at about 80.
constexpr double HeartRateOffset = 80.0;
// 65536 samples: the default count makes 590 full batches and a last one of 40960.
constexpr quint32 Batch = 1 << 16;

// Null when there is no controller, no kit model, or no VelorKit in the first place of the model.
VelorKit *firstKit(TestController *controller)
{
    KitModel *kits = controller ? controller->kitModel() : nullptr;
    return kits ? qobject_cast<VelorKit *>(kits->getKitAt(0)) : nullptr;
}
} // namespace

TestBigDataProcessing::TestBigDataProcessing(QObject *parent, TestController *controller)
    : TestCase(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Create measurement, add track, add samples, store, measure time"));
}

// i * 0.015625 is the time in seconds (i / 64), so the signal repeats every 64 samples, after five
// turns. It depends on i alone, which keeps it continuous across batches.
double TestBigDataProcessing::sampleValue(quint32 i)
{
    return std::sin(double(i) * 0.015625 * 2 * M_PI * 5) * 16;
}

bool TestBigDataProcessing::checkPreconditions()
{
    logPreconditionsStart();
    VelorKit *kit = firstKit(controller());
    // A serial of 0 means no sensor is assigned. Only the hip sensor is required, as run() can do
    // without the backpack one.
    if (!kit || kit->getHipSerial() == 0) {
        log(QStringLiteral(" Test needs at least one VELOR Kitm, and hip sensor must be assigned."));
        log(flushLogAndNewline());
        return false;
    }
    logPreconditionsEnd();
    return true;
}

void TestBigDataProcessing::saveFailed(const QString &what)
{
    m_saveFailed = true;
    writeTestLogLine(this, QStringLiteral(" Saving ") + what + QStringLiteral(" failed."));
}

bool TestBigDataProcessing::fillTracks(const QList<Track *> &raw, Track *heartRate)
{
    // Appended in batches: the same samples as one by one, at a fraction of the locking.
    std::vector<quint32> numbers(Batch);
    std::vector<double> values(Batch);
    std::vector<quint32> beatNumbers;
    std::vector<double> beats;
    // A full batch yields 65536 / 128 = 512 heart-rate values, so the vectors never outgrow this
    // room and clear() lets each batch reuse it.
    beatNumbers.reserve(Batch / HeartRateStep + 1);
    beats.reserve(Batch / HeartRateStep + 1);
    // Stepping by the rest in the last round makes first land exactly on m_sampleCount; adding a
    // full batch could wrap around for counts near the top of quint32. A count of 0 leaves all
    // tracks empty.
    for (quint32 first = 0; first < m_sampleCount; first += qMin(Batch, m_sampleCount - first)) {
        const quint32 count = qMin(Batch, m_sampleCount - first);
        beatNumbers.clear();
        beats.clear();
        for (quint32 k = 0; k < count; ++k) {
            const quint32 i = first + k;
            numbers[k] = i;
            values[k] = sampleValue(i);
            // Tested on the overall index, not on k, so the two-second grid does not depend on
            // where a batch starts.
            if (i % HeartRateStep == 0) {
                beatNumbers.push_back(i);
                beats.push_back(values[k] + HeartRateOffset);
            }
        }
        for (Track *track : raw)
            track->addScalarSamples(numbers.data(), values.data(), int(count));
        heartRate->addScalarSamples(beatNumbers.data(), beats.data(), int(beatNumbers.size()));
    }
    return true;
}

void TestBigDataProcessing::run()
{
    TestCase::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();

    MeasurementController *measurements = controller()->measurementController();
    VelorKit *kit = firstKit(controller());
    if (!measurements || !kit) {
        PartFailed();
        return;
    }
    Measurement *m = measurements->generateMeasurementOnHost();
    m_measurement = m;
    m->setLabelText(QStringLiteral("VELOR Testcase BigData"));
    m->setMeasurementType(Edition::Velor);
    const QDateTime now = QDateTime::currentDateTime();
    m->setStartTime(now);
    m->setStopTime(now.addDays(7));
    if (!m->saveToDisk())
        saveFailed(QStringLiteral("the measurement"));
    measurements->addMeasurementOnHostToList(m);

    // The kit copy is saved before the kits are loaded, and from there on the code works with the
    // loaded copy: its serials select the track lists and its state is changed, not that of the
    // live kit.
    m->addKitCopy(kit);
    if (!m->saveToDisk())
        saveFailed(QStringLiteral("the measurement"));
    m->loadKitsForMeasurement();
    auto *copy = qobject_cast<VelorKit *>(m->getKit(kit->getId()));
    if (!copy) {
        writeTestLogLine(this, QStringLiteral(" The kit copy of the measurement could not be read back."));
        PartFailed();
        return;
    }
    const quint64 hipSerial = copy->getHipSerial();
    const quint64 backpackSerial = copy->getBackpackSerial();
    TrackList *hipList = m->getTrackList(hipSerial);
    // The list stays null without a backpack sensor, and each later use has to check for that.
    TrackList *backpackList = backpackSerial ? m->getTrackList(backpackSerial) : nullptr;
    if (!backpackList)
        writeTestLogLine(this,
                         QStringLiteral(" The kit has no backpack sensor: only the hip tracks are written."));

    QList<Track *> raw;
    // Creates the three axis tracks in a list and also collects them in raw, so fillTracks() feeds
    // hip and backpack alike.
    auto addRaw = [&raw](TrackList *list) {
        for (int id : RawAxes) {
            Track *track = list->AddTrack(KorvanFactory::createTrack(id), true);
            // A full chunk leaves memory once saved: a week of seven tracks would not fit otherwise.
            track->setReleaseFullChunksOnceSaved(true);
            raw.append(track);
        }
    };
    addRaw(hipList);
    // Kept out of raw because it has its own sample numbers: 302400 values for the default count,
    // one per 128 raw samples.
    Track *heartRate = hipList->AddTrack(KorvanFactory::createTrack(BeltHeartRate), true);
    if (backpackList)
        addRaw(backpackList);

    log(QStringLiteral(" Adding "));
    log(QString::number(m_sampleCount));
    log(QStringLiteral(" samples to measurement"));
    fillTracks(raw, heartRate);
    // Each track is tried even after one has failed, so the log names every track that could not
    // be saved.
    for (Track *track : qAsConst(raw)) {
        if (!track->saveAndReleaseAll())
            saveFailed(QStringLiteral("track ") + QString::number(track->getTrackId()));
    }
    if (!heartRate->saveAndReleaseAll())
        saveFailed(QStringLiteral("track ") + QString::number(BeltHeartRate));
    log(QStringLiteral("Done adding samples to measurement."));

    // Marked as uploaded only after the samples were saved, so the stored state does not run ahead
    // of the data.
    copy->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
    if (!copy->saveToDisk())
        saveFailed(QStringLiteral("the kit"));
    // The lists are handed to the measurement before its last save below.
    for (TrackList *list : {hipList, backpackList}) {
        if (!list)
            continue;
        if (!list->saveToDisk())
            saveFailed(QStringLiteral("a track list"));
        m->setDeviceTrackList(list);
    }
    if (!m->saveToDisk())
        saveFailed(QStringLiteral("the measurement"));

    log(flushLogAndNewline());
    log(QStringLiteral("================="));
    log(flushLogAndNewline());
    setResult(m_saveFailed ? RESULT_FAIL : RESULT_PASS);
    testEnd();
}

// Sets only a pass: with failed messages, or without a controller, the result stays as it was.
void TestBigDataProcessing::checkResult()
{
    newline();
    log(QStringLiteral("=============================="));
    if (controller() && controller()->failedMessageCount() == 0)
        setResult(RESULT_PASS);
    testEnd();
}

// Null before run() has created the measurement and again once it is destroyed, as the QPointer
// clears itself.
Measurement *TestBigDataProcessing::measurement() const
{
    return m_measurement.data();
}
