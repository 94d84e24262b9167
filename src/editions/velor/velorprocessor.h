#pragma once

#include "matlabprocessor.h"
#include "stagingplan.h"
#include "velorepochs.h"

#include <vector>

// The soldier edition's processing id (stored with its results, "VelorProcessorEnum" for the screens).
namespace VelorProcessors {
Q_NAMESPACE
enum Ids
{
    KVelorProcessor = 1536
};
Q_ENUM_NS(Ids)
} // namespace VelorProcessors

class SampleIntervals;
class VelorKit;

// The soldier edition's processing of a kit: from the hip's and the backpack's uploaded tracks to
// counts, steps, heart-rate results, altitude, speed, 2-s and minute classes, energy expenditure and
// daily statistics. Each kit runs one pipeline in a pool thread; the processing semaphore lets at
// most four kits run theirs at once. A kit whose pipeline completed and whose essential results
// exist leaves PROCESSED with this processor's version; any other kit goes back to UPLOADED.
class VelorProcessor : public MatlabProcessor
{
    Q_OBJECT
public:
    VelorProcessor();
    ~VelorProcessor() override;

    // Makes the processor controller create this class for the soldier processor id.
    static void registerWithController();

    QString getName() override;
    QString getGroup() override;
    void scheduleKits(bool force) override;
    void startProcessKit(bool force, QString kitIdHex) override;
    bool calcVecMagAccelerometer(quint64 serial, Kit *kit) override;

    // The kit's pipeline; true when it ran to its end and its results took the place of the earlier
    // ones. earlierResultsKept (when given) tells whether the kit holds the results of an earlier
    // complete processing, which an abort or a failure leaves in place.
    bool runKitPipeline(VelorKit *kit, bool *earlierResultsKept = nullptr);
    QString abortedMessage() const override;

    // ---- Stages (pool thread, the sensor's track list locked by the pipeline) ----
    void calcBackpackCounts(VelorKit *kit, bool preferTarget);
    // Counts of the three hip axes and the steps from their magnitude, in one walk over the raw data.
    void calcHipCountsAndSteps(VelorKit *kit, bool preferTarget);
    void calcHeartRate(VelorKit *kit);
    void calcPressureAndAltitude(VelorKit *kit);
    void calcSpeed(VelorKit *kit);
    void calcClassesAndEnergy(VelorKit *kit);
    void calcOneMinuteAverages(VelorKit *kit, bool preferTarget);
    void calcMinutesPerActivityClass(VelorKit *kit);
    void calcDailyStatistics(VelorKit *kit);

private:
    // Kit attributes the pipeline estimates from the recording (resting and maximum heart rate,
    // resting energy), by attribute number.
    using PersonEstimates = QMap<int, QVariant>;
    static PersonEstimates personEstimates(VelorKit *kit);
    static void restorePersonEstimates(VelorKit *kit, const PersonEstimates &estimates);
    // The state a kit keeps when a run does not put its results in place.
    static int keptState(VelorKit *kit, int stateBefore, bool earlierResultsKept);
    // The kit's estimates, state and (unless 0) processing version, as a run's commit records them.
    static KitRecord kitRecord(const PersonEstimates &estimates, int state, double version);
    // The progress items of the hip groups that have none among the results' items.
    static QList<int> groupProgressTracks(bool preferTarget);
    // Where a run keeps the kit's new results until they are complete.
    QString stagingFolder(VelorKit *kit);
    // The kit's essential results: relevant counts, step rate, 2-s and minute classes, daily statistics.
    bool hasEssentialOutputs(quint64 hip);
    void endOfPipeline();
    SampleIntervals userTagIntervals(quint64 serial);
    SampleIntervals sportsIntervals(quint64 kitId);
    // A new, empty output track (replacing an earlier one) and its samples written and saved.
    void writeTrack(quint64 serial, int trackId, const std::vector<VelorSample> &samples);
    std::vector<VelorSample> readTrack(quint64 serial, int trackId, int column = -1);
    bool hasSamples(quint64 serial, int trackId);
    void done(VelorKit *kit, quint64 serial, int trackId, int subIndex = 0);
};
