#include "velorprocessor.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "mappingpool.h"
#include "measurement.h"
#include "processorcontroller.h"
#include "resultstaging.h"
#include "sampleintervals.h"
#include "savetally.h"
#include "track.h"
#include "tracklist.h"
#include "trackwindows.h"
#include "utils.h"
#include "velorkit.h"
#include "velortags.h"
#include "velortrackio.h"
#include "velortracks.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace {

QString hex(quint64 value)
{
    return QString::number(value, 16);
}

// Spare mappings of the chunks a group released suit that group's arrays, not the next group's:
// they go back to the system between groups, as the chunk registry's passes do in the program.
void endOfGroup()
{
    MappingPool::trim();
}

int kitState(Kit *kit)
{
    return kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
}

// One pipeline of a kit at a time: a processing of a kit asked for again while one runs (its data
// uploaded again meanwhile) waits for it, rather than share the kit's results kept apart. Taken
// with a permit of the processing semaphore held, so a run that waits here keeps no other kit from
// its permit.
class KitPipelineGate
{
public:
    KitPipelineGate(quint64 measurementId, quint64 kitId) : m_key(measurementId, kitId)
    {
        std::unique_lock<std::mutex> lock(mutex());
        changed().wait(lock, [this] { return running().count(m_key) == 0; });
        running().insert(m_key);
    }
    ~KitPipelineGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            running().erase(m_key);
        }
        changed().notify_all();
    }
    KitPipelineGate(const KitPipelineGate &) = delete;
    KitPipelineGate &operator=(const KitPipelineGate &) = delete;

private:
    using Key = std::pair<quint64, quint64>;
    static std::mutex &mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::condition_variable &changed()
    {
        static std::condition_variable instance;
        return instance;
    }
    static std::set<Key> &running()
    {
        static std::set<Key> instance;
        return instance;
    }
    const Key m_key;
};

} // namespace

VelorProcessor::VelorProcessor() : MatlabProcessor(nullptr)
{
    // The filter tables (velorcoefficients.cpp) are constants of the program, so there is nothing to
    // fill per processor.
}

VelorProcessor::~VelorProcessor()
{
    qCDebug(lcDsp) << " Velor Processor got destroyed.";
}

void VelorProcessor::registerWithController()
{
    ProcessorController::registerProcessorMaker(VelorProcessors::KVelorProcessor,
                                                [](int) -> Processor * { return new VelorProcessor; });
    // Kits are processed one by one as they come back; a kit keeps the version its results were made with.
    ProcessorController::setProcessorTraits(VelorProcessors::KVelorProcessor, {1.013, true});
}

QString VelorProcessor::getName()
{
    return QStringLiteral("VELOR Processor");
}

QString VelorProcessor::getGroup()
{
    return QStringLiteral("VELOR");
}

bool VelorProcessor::calcVecMagAccelerometer(quint64 serial, Kit *kit)
{
    return Processor::calcVecMagAccelerometer(serial, kit);
}

void VelorProcessor::scheduleKits(bool force)
{
    Measurement *m = measurement();
    QList<quint64> toRun;
    if (m) {
        for (quint64 id : m->getKitIds()) {
            KitUse kit(m->getKit(id));
            if (!kit.get()) {
                // An id without a kit copy has nothing to process; counting it would hang the run.
                qCWarning(lcDsp).noquote() << "Kit to schedule not found: " + hex(id);
                continue;
            }
            if (force || kitState(kit.get()) != VelorKit::STATE_PROCESSED)
                toRun.append(id);
        }
    }
    // The kits are chosen once, so the count and the started tasks agree.
    pendingCount().fetch_add(qint16(toRun.size()));
    runCount().store(pendingCount().load());
    scheduledFlag().store(1);
    if (pendingCount().load() <= 0) {
        finishProcessing();
        return;
    }
    for (quint64 id : qAsConst(toRun)) {
        qCDebug(lcProgress).noquote() << hex(id) + " \t schedule startProcessKit ";
        const QString kitHex = hex(id);
        runInPool([this, force, kitHex] { startProcessKit(force, kitHex); });
    }
}

void VelorProcessor::startProcessKit(bool force, QString kitIdHex)
{
    qCDebug(lcProgress).noquote() << kitIdHex + " \t in startProcessKit ";
    Measurement *m = measurement();
    const bool scheduled = scheduledFlag().load() != 0;
    KitUse use(m ? m->getKit(idFromHexString(kitIdHex)) : nullptr);
    auto *kit = qobject_cast<VelorKit *>(use.get());
    if (!kit) {
        qCCritical(lcDsp).noquote() << "Kit to Process was returned NULLPTR for measurement: " +
                                           (m ? m->getLabelText() : QString());
        if (scheduled)
            endOfPipeline();
        qCDebug(lcProgress).noquote() << kitIdHex + " \t returning from startProcessKit ";
        return;
    }
    // The state is checked before counting: a refused kit must not leave the run waiting for it.
    const int stateBefore = kitState(kit);
    if (stateBefore == VelorKit::STATE_PROCESSED && !force) {
        qCInfo(lcDsp).noquote() << "Kit " + kit->getKitIdString() + " not yet uploaded, not processing.";
        if (scheduled)
            endOfPipeline();
        else if (pendingCount().load() <= 0)
            finishProcessing();
        qCDebug(lcProgress).noquote() << kitIdHex + " \t returning from startProcessKit ";
        return;
    }
    if (!scheduled) {
        pendingCount().fetch_add(1);
        runCount().fetch_add(1);
    }
    emit processingStarted();
    bool earlierResultsKept = false;
    const bool processed = runKitPipeline(kit, &earlierResultsKept);
    // State and version are in place before the run's end is announced, so whoever waits for it
    // sees the kit's outcome.
    if (processed) {
        kit->setProcessorVersion(VelorProcessors::KVelorProcessor);
        kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_PROCESSED);
    } else {
        const bool keepsResults =
            keptState(kit, stateBefore, earlierResultsKept) == VelorKit::STATE_PROCESSED;
        unprocessedCount().fetch_add(1);
        kit->setKitState(VelorKit::ATTR_KIT_STATE,
                         keepsResults ? VelorKit::STATE_PROCESSED : VelorKit::STATE_UPLOADED);
        qCInfo(lcDsp).noquote()
            << "Kit " + kit->getKitName() +
                   (keepsResults ? " was not processed again (aborted or results missing); it keeps "
                                   "the results it had."
                                 : " was not processed (aborted or results missing); it stays uploaded.");
    }
    endOfPipeline();
    qCDebug(lcProgress).noquote() << kitIdHex + " \t returning from startProcessKit ";
}

int VelorProcessor::keptState(VelorKit *kit, int stateBefore, bool earlierResultsKept)
{
    // The results of the kit's last complete processing are still there: a kit that was
    // processed (the kit model marks one it processes again as PROCESSING) stays so.
    const bool wasProcessed = stateBefore == VelorKit::STATE_PROCESSED ||
                              (stateBefore == VelorKit::STATE_PROCESSING &&
                               kit->hasProcessorVersion(VelorProcessors::KVelorProcessor));
    return wasProcessed && earlierResultsKept ? VelorKit::STATE_PROCESSED : VelorKit::STATE_UPLOADED;
}

KitRecord VelorProcessor::kitRecord(const PersonEstimates &estimates, int state, double version)
{
    KitRecord record;
    for (auto it = estimates.cbegin(); it != estimates.cend(); ++it)
        record.attributes.insert(QString::number(it.key()), it.value());
    record.attributes.insert(QString::number(VelorKit::ATTR_KIT_STATE), state);
    if (version != 0.0)
        record.versions.insert(VelorProcessors::KVelorProcessor, version);
    return record;
}

QString VelorProcessor::abortedMessage() const
{
    return QCoreApplication::translate("VelorProcessor",
                                       "Processing aborted. Kits not processed to the end keep the results "
                                       "they had before.");
}

void VelorProcessor::endOfPipeline()
{
    if (pendingCount().fetch_sub(1) - 1 <= 0) {
        if (Measurement *m = measurement())
            SaveTally::note(m->saveToDisk());
        finishProcessing();
    }
}

bool VelorProcessor::runKitPipeline(VelorKit *kit, bool *earlierResultsKept)
{
    qCDebug(lcThreading) << " current thread is: " << QThread::currentThread()
                         << " gui thread is: " << QCoreApplication::instance()->thread();
    processingSemaphore().acquire();
    Measurement *m = measurement();
    const KitPipelineGate gate(m ? m->getId() : 0, kit->getId());
    // The kit's outcome includes the saves of its results: results only in memory are lost at the
    // next start.
    const SaveTally saves;
    const QString name = kit->getKitName();
    const quint64 hip = kit->getHipSerial();
    const quint64 backpack = kit->getBackpackSerial();
    qCDebug(lcProgress).noquote() << name + " \t wants to aquire semaphore";
    // After the wait for the semaphore: the kit's data is leased (and read) from here on.
    TrackList *hipList = hip ? trackList(hip, true) : nullptr;
    TrackList *backpackList = backpack ? trackList(backpack, true) : nullptr;
    qCDebug(lcData).noquote() << "*** before init progress of kit " + name;
    TrackWindows::DataRootPin pin{};
    pin.addList(hipList);
    pin.addList(backpackList);

    // The results of the kit's last complete processing stay as they are, on disk and in the lists,
    // until this one has succeeded: the new ones are made apart and put in their place at the end.
    // An abort ends the stages' reads at once: what they made is dropped anyway.
    const bool hadResults = hasEssentialOutputs(hip);
    if (earlierResultsKept)
        *earlierResultsKept = hadResults;
    const PersonEstimates estimatesBefore = personEstimates(kit);
    // What the kit says when this run's results do not take the earlier ones' place, also after a
    // kill in the middle of that.
    const KitRecord kept = kitRecord(estimatesBefore, keptState(kit, kitState(kit), hadResults),
                                     kit->getProcessorVersion(VelorProcessors::KVelorProcessor));
    ResultStaging staging(m, stagingFolder(kit),
                          [this](const QList<Track *> &tracks) { disposeTracks(tracks); });
    const AbortableReads reads(*this);

    Track *rawX = hipList ? hipList->getTrack(Track::MPU9250_ACC_X_RAW, false) : nullptr;
    const bool preferTarget =
        !rawX || rawX->getNumberOfSamples() == 0 ||
        KorvanHelper::instance()->getSetting(QStringLiteral("VELOR/PreferTargetValues")).toBool();

    if (hip) {
        if (!preferTarget) {
            for (int id : {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y,
                           VelorTracks::DSP_VELOR_COUNTS_Z, VelorTracks::DSP_VELOR_STEPS})
                registerProgress(kit, progressKey(hip, id, 0));
        }
        registerProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_TOTAL_EE, 0));
        for (int sub : {29, 30, 31})
            registerProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_DAILY_STAT, sub));
        registerProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_ACTIVITY_CLASS, 0));
        for (int k = 0; k <= 7; ++k)
            registerProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_60S_STAT, k));
        // The groups without an item of their own above, so the kit's figure moves through the
        // whole run.
        for (int id : groupProgressTracks(preferTarget))
            registerProgress(kit, progressKey(hip, id, 0));
    }
    if (backpack && !preferTarget) {
        registerProgress(kit, progressKey(backpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG, 0));
        registerProgress(kit, progressKey(backpack, Track::DSP_VEC_MAG_ACC, 0));
    }
    qCDebug(lcDsp).noquote() << " Start Velor processing for measurement: " + m->getMeasurementIdString() +
                                    " Kit: " + name + " Hip Sensor: " + hex(hip) +
                                    " Bp Sensor: " + hex(backpack);

    if (backpackList) {
        backpackList->lock();
        calcBackpackCounts(kit, preferTarget);
        if (checkAbort()) {
            qCDebug(lcProgress).noquote() << name + " \t start save and release bp";
            SaveTally::note(backpackList->saveAllTracksToDisk());
            qCDebug(lcProgress).noquote() << name + " \t end save and release bp";
        }
        backpackList->unlock();
        endOfGroup();
    }

    bool processed = false;
    if (hipList) {
        hipList->lock();
        // Each group after the first starts only while no abort was asked for.
        struct Group
        {
            const char *start;
            const char *end;
            std::function<void()> run;
        };
        const Group groups[] = {
            {" \t start hr calculations ", " \t end hr calculations ", [&] { calcHeartRate(kit); }},
            {" \t start pressure filt", " \t end pressure filt", [&] { calcPressureAndAltitude(kit); }},
            {" \t start speed and distance ", " \t end speed and distance ", [&] { calcSpeed(kit); }},
            {" \t start classification / energy ", " \t end classification / energy ",
             [&] { calcClassesAndEnergy(kit); }},
            {" \t start one minute average ", " \t end one minute average ",
             [&] { calcOneMinuteAverages(kit, preferTarget); }},
            {" \t start minutes per activity ", " \t end minutes per activity ",
             [&] { calcMinutesPerActivityClass(kit); }},
            {" \t start daylistats ", " \t end daylistats ", [&] { calcDailyStatistics(kit); }},
        };
        calcHipCountsAndSteps(kit, preferTarget);
        endOfGroup();
        for (const Group &group : groups) {
            if (!checkAbort())
                break;
            qCDebug(lcProgress).noquote() << name + QLatin1String(group.start);
            group.run();
            endOfGroup();
            qCDebug(lcProgress).noquote() << name + QLatin1String(group.end);
        }
        if (checkAbort()) {
            qCDebug(lcProgress).noquote() << name + " \t start save and release hip";
            SaveTally::note(hipList->saveAllTracksToDisk());
            qCDebug(lcProgress).noquote() << name + " \t end save and release hip";
        }
        // The new results take the place of the earlier ones only when complete and stored; the
        // lists are locked meanwhile, so an export or chart sees the one or the other.
        processed = checkAbort() && saves.failed() == 0 && hasEssentialOutputs(hip);
        if (processed) {
            if (backpackList)
                backpackList->lock();
            QString why;
            // The kit says processed with this version together with the results, also on disk.
            const KitRecord done = kitRecord(personEstimates(kit), VelorKit::STATE_PROCESSED,
                                             Kit::currentProcessorVersion(VelorProcessors::KVelorProcessor));
            processed = staging.commit(kit, done, kept, &why);
            if (!processed) {
                SaveTally::note(false);
                qCWarning(lcDsp).noquote() << "Kit " + name + ": results not put in place: " + why;
            }
            if (backpackList)
                backpackList->unlock();
        }
        if (!processed) {
            staging.discard();
            restorePersonEstimates(kit, estimatesBefore);
        }
        hipList->unlock();
    }

    updateProgress();
    removeKitProgress(kit);
    processingSemaphore().release();
    qCDebug(lcProgress).noquote() << name + " \t released processing semaphore";
    if (saves.failed() > 0)
        qCWarning(lcDsp).noquote() << "Kit " + name + ": " + QString::number(saves.failed()) +
                                          " result files could not be stored";
    return processed;
}

QList<int> VelorProcessor::groupProgressTracks(bool preferTarget)
{
    QList<int> ids{VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s, Track::DSP_ABOVE_SEA_LEVEL,
                   VelorTracks::DSP_VELOR_SPEED};
    if (preferTarget)
        ids.prepend(VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
    return ids;
}

QString VelorProcessor::stagingFolder(VelorKit *kit)
{
    Measurement *m = measurement();
    // Beside the measurement folders, not in one: a folder scan or a share's copy of the measurement
    // never meets a run's unfinished results.
    return KorvanHelper::instance()->getDataPath() + ResultStaging::kFolderPrefix +
           m->getMeasurementIdString() + QLatin1Char('_') + kit->getKitIdString();
}

VelorProcessor::PersonEstimates VelorProcessor::personEstimates(VelorKit *kit)
{
    PersonEstimates estimates;
    for (int attribute : {int(VelorKit::ATTR_RESTING_HR_SYSTEM), int(VelorKit::ATTR_MAX_HEART_RATE_SYSTEM),
                          int(VelorKit::ATTR_REE)})
        estimates.insert(attribute, kit->getKitAttribute(attribute));
    return estimates;
}

void VelorProcessor::restorePersonEstimates(VelorKit *kit, const PersonEstimates &estimates)
{
    // The values the kept results were made with.
    for (auto it = estimates.cbegin(); it != estimates.cend(); ++it)
        kit->setKitAttribute(it.key(), it.value());
}

bool VelorProcessor::hasEssentialOutputs(quint64 hip)
{
    if (!hip)
        return false;
    for (int id : {VelorTracks::DSP_VELOR_COUNTS_RELEVANT, VelorTracks::DSP_VELOR_STEPS_AVG,
                   VelorTracks::DSP_VELOR_CLASS_2s, VelorTracks::DSP_VELOR_CLASS_60s,
                   VelorTracks::DSP_VELOR_DAILY_STAT}) {
        if (!hasSamples(hip, id)) {
            qCInfo(lcDsp).noquote() << "Kit result missing: " + Track::getTrackNameById(quint16(id));
            return false;
        }
    }
    return true;
}

// ---- Shared helpers of the stages ----

void VelorProcessor::writeTrack(quint64 serial, int trackId, const std::vector<VelorSample> &samples)
{
    VelorTrackIo::writeAll(replaceTrack(serial, trackId), samples);
}

std::vector<VelorSample> VelorProcessor::readTrack(quint64 serial, int trackId, int column)
{
    return VelorTrackIo::readColumn(findTrack(serial, trackId), column);
}

bool VelorProcessor::hasSamples(quint64 serial, int trackId)
{
    Track *track = findTrack(serial, trackId);
    return track && track->getNumberOfSamples() > 0;
}

void VelorProcessor::done(VelorKit *kit, quint64 serial, int trackId, int subIndex)
{
    setProgress(kit, progressKey(serial, trackId, subIndex), 100);
}

SampleIntervals VelorProcessor::userTagIntervals(quint64 serial)
{
    Track *tags = findTrack(serial, Track::USER_TAG_ONE);
    if (!tags)
        return {};
    tags->requestData(0, 0xFFFFFFFFu);
    const auto pairs = tags->getVariantMapSamplePairs(0, 0xFFFFFFFFu);
    tags->releaseData(0, 0xFFFFFFFFu);
    return VelorTags::userTagIntervals(pairs.first, pairs.second);
}

SampleIntervals VelorProcessor::sportsIntervals(quint64 kitId)
{
    Measurement *m = measurement();
    TrackList *list = m ? trackList(m->getId(), false) : nullptr;
    Track *lessons = list ? list->getTrack(Track::USER_TAG_ONE, false) : nullptr;
    if (!lessons)
        return {};
    lessons->requestData(0, 0xFFFFFFFFu);
    const auto pairs = lessons->getVariantMapSamplePairs(0, 0xFFFFFFFFu);
    lessons->releaseData(0, 0xFFFFFFFFu);
    return VelorTags::sportsIntervals(pairs.first, pairs.second, kitId);
}
