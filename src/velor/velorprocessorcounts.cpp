// The first stages of the kit pipeline: activity counts of the hip axes and of the backpack's
// acceleration magnitude, the relevant counts, the steps and the step rate.

#include "velorprocessor.h"

#include "activitycounter.h"
#include "logcategories.h"
#include "measurement.h"
#include "stepdetector.h"
#include "track.h"
#include "trackwindows.h"
#include "velorkit.h"
#include "velortrackio.h"

#include <cmath>
#include <map>

namespace {

using VelorTrackIo::Window;

// A null pointer means the track was not found. Both count stages test complete() before they go
// on, because they then ask x for its last sample number without a further check.
struct Axes
{
    Track *x = nullptr;
    Track *y = nullptr;
    Track *z = nullptr;
    bool complete() const { return x && y && z; }
};

// The y and z samples of the x window's range. The read goes through `scratch`, whose arrays are
// swapped with the window's, so both keep their memory from one window to the next.
void readPartners(const Axes &axes, const Window &x, Window &y, Window &z,
                  TrackWindows::ScalarWindow &scratch)
{
    // The x window must not be empty, since front() and back() of an empty vector are undefined;
    // walkAxes skips such windows. The narrowing loses nothing, as the numbers were widened from
    // the track's 32-bit ones.
    const quint32 first = quint32(x.numbers.front());
    const quint32 last = quint32(x.numbers.back());
    for (auto pair : {std::make_pair(axes.y, &y), std::make_pair(axes.z, &z)}) {
        TrackWindows::readScalarsInto(pair.first, first, last, scratch);
        // forEachWindow drops idle chunks of x only, so without this call those of y and z would
        // pile up during the walk.
        VelorTrackIo::dropIdleChunks(pair.first);
        // The numbers are copied into the window's 64-bit array. The swapped values leave the
        // window's old buffer in scratch, so the next read has to replace what it finds there, not
        // append to it.
        pair.second->numbers.assign(scratch.numbers.begin(), scratch.numbers.end());
        pair.second->values.swap(scratch.values);
    }
}

// The magnitude at the sample numbers all three axes hold (the axes of one sensor normally share
// every sample number; a gap in one axis leaves that sample out).
void magnitude(const Window &x, const Window &y, const Window &z, Window &out)
{
    out.numbers.clear();
    out.values.clear();
    // With equal numbers one index serves all three axes, which is the usual case. Values 3, 4 and
    // 12 give sqrt(9 + 16 + 144) = 13.
    if (x.numbers == y.numbers && x.numbers == z.numbers) {
        out.numbers = x.numbers;
        out.values.resize(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            out.values[i] =
                std::sqrt(x.values[i] * x.values[i] + y.values[i] * y.values[i] + z.values[i] * z.values[i]);
        return;
    }
    // Otherwise the lists are merged, with j and k moving only forward, so the numbers must
    // ascend. With x and z at 10, 11, 12 and y at 10, 12, number 11 moves j on to 12 and is left
    // out; the output holds 10 and 12.
    size_t j = 0, k = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const qint64 s = x.numbers[i];
        while (j < y.size() && y.numbers[j] < s)
            ++j;
        while (k < z.size() && z.numbers[k] < s)
            ++k;
        if (j < y.size() && k < z.size() && y.numbers[j] == s && z.numbers[k] == s) {
            out.numbers.push_back(s);
            out.values.push_back(
                std::sqrt(x.values[i] * x.values[i] + y.values[j] * y.values[j] + z.values[k] * z.values[k]));
        }
    }
}

// Writes the magnitude of each window into a track while it is walked.
class MagnitudeOutput
{
public:
    explicit MagnitudeOutput(Track *track) : m_writer(track), m_track(track)
    {
        // Written once and not read back during the walk: full chunks leave memory once saved.
        if (m_track)
            m_track->setReleaseFullChunksOnceSaved(true);
    }
    void add(const Window &w)
    {
        for (size_t i = 0; i < w.size(); ++i)
            m_writer.add(quint32(w.numbers[i]), w.values[i]);
    }
    void finish()
    {
        // The flush comes first, so that samples the writer still holds reach the track before it
        // is saved and its chunks are released.
        m_writer.flush();
        if (m_track)
            m_track->saveAndReleaseAll();
    }

private:
    TrackWindows::ScalarWriter m_writer;
    Track *m_track;
};

// Walks a sensor's raw axes window by window (x's chunks, y and z read for the same range), writes
// the magnitude as it goes and hands each window with its magnitude to visit; stops on an abort.
template <typename Visit>
void walkAxes(Processor &processor, const Axes &axes, MagnitudeOutput &magnitudeOut, Visit visit)
{
    // Kept outside the visitor so that the buffers are reused for each window instead of being
    // allocated again.
    Window y, z, mag;
    TrackWindows::ScalarWindow scratch;
    VelorTrackIo::forEachWindow(axes.x, [&](const Window &x) {
        // checkAbort() returns true while the work may go on; returning false from here ends
        // forEachWindow.
        if (!processor.checkAbort())
            return false;
        // An empty window is skipped, not treated as the end, because later chunks may still hold
        // samples.
        if (x.size() == 0)
            return true;
        readPartners(axes, x, y, z, scratch);
        magnitude(x, y, z, mag);
        magnitudeOut.add(mag);
        visit(x, y, z, mag);
        return true;
    });
    // Runs after an abort too, so the magnitude written up to then is saved. The callers must
    // therefore ask checkAbort() again to learn whether the walk was complete.
    magnitudeOut.finish();
}

// Takes the samples by value, so a caller can pass its counts and still hold them unchanged, or
// move them in to save the copy.
std::vector<VelorSample> withLeadingZeroed(std::vector<VelorSample> samples)
{
    zeroLeadingSamples(samples);
    return samples;
}

} // namespace

// Fills the hip's DSP_VELOR_COUNTS_BACKPACK either from the sum of the backpack's target tracks or
// from counts of the magnitude of its raw axes. Only the second way also writes the magnitude and
// its counts under the backpack's serial.
void VelorProcessor::calcBackpackCounts(VelorKit *kit, bool preferTarget)
{
    const quint64 backpack = kit->getBackpackSerial();
    const quint64 hip = kit->getHipSerial();
    const QString name = kit->getKitName();
    if (preferTarget) {
        // Keyed by sample number, so the sums come out in ascending order and the tracks need not
        // hold the same samples. An absent track or sample adds nothing: x with 5 and y with 7 at
        // number 128 give 12 when z is missing.
        std::map<qint64, double> sum;
        bool any = false;
        for (int id : {Track::DSP_VELOR_COUNTS_X_TARGET, Track::DSP_VELOR_COUNTS_Y_TARGET,
                       Track::DSP_VELOR_COUNTS_Z_TARGET}) {
            Track *track = findTrack(backpack, id);
            if (!track)
                continue;
            any = true;
            for (const VelorSample &s : VelorTrackIo::readAll(track))
                sum[s.sampleNumber] += s.value;
        }
        // The sum is stored under the hip's serial, so a serial of zero leaves nowhere to write
        // it. Without a single target track an existing result stays as it is.
        if (!any || !hip)
            return;
        std::vector<VelorSample> out;
        out.reserve(sum.size());
        for (const auto &entry : sum)
            out.push_back({entry.first, entry.second});
        writeTrack(hip, Track::DSP_VELOR_COUNTS_BACKPACK, withLeadingZeroed(std::move(out)));
        return;
    }
    const Axes axes{findTrack(backpack, Track::MPU9250_ACC_X_RAW),
                    findTrack(backpack, Track::MPU9250_ACC_Y_RAW),
                    findTrack(backpack, Track::MPU9250_ACC_Z_RAW)};
    // Both outputs are reported as done here as well, just as at the end of a full run. The return
    // comes before replaceTrack, so missing input does not touch an existing magnitude track.
    if (!axes.complete()) {
        qCDebug(lcDsp) << " input tracks of Velor Counts not found, aborting.";
        done(kit, backpack, Track::DSP_VEC_MAG_ACC);
        done(kit, backpack, Track::DSP_VELOR_COUNTS_VEC_MAG);
        return;
    }
    qCDebug(lcProgress).noquote() << name + " \t start vecMag Backpack";
    MagnitudeOutput magnitudeOut(replaceTrack(backpack, Track::DSP_VEC_MAG_ACC));
    // One counter serves the whole walk. Created inside the visitor, it would start afresh at each
    // chunk boundary.
    ActivityCounter counter;
    std::vector<VelorSample> counts;
    const qint64 last = axes.x->getMaxSampleNumber();
    walkAxes(*this, axes, magnitudeOut,
             [&](const Window &x, const Window &, const Window &, const Window &mag) {
                 counter.process(mag.numbers.data(), mag.values.data(), mag.size(), counts);
                 setProgress(kit, progressKey(backpack, Track::DSP_VELOR_COUNTS_VEC_MAG, 0),
                             progressPercent(x.numbers.back(), last));
             });
    qCDebug(lcProgress).noquote() << name + " \t end vecMag Backpack";
    done(kit, backpack, Track::DSP_VEC_MAG_ACC);
    // After an abort the counts cover only the first part of the recording, so they are not
    // written.
    if (!checkAbort())
        return;
    writeTrack(backpack, Track::DSP_VELOR_COUNTS_VEC_MAG, counts);
    // The backpack keeps the counts as computed; only the hip's copy has its leading samples
    // zeroed.
    if (hip)
        writeTrack(hip, Track::DSP_VELOR_COUNTS_BACKPACK, withLeadingZeroed(counts));
    done(kit, backpack, Track::DSP_VELOR_COUNTS_VEC_MAG);
}

// The relevant counts come from the x axis alone, with the leading samples zeroed, and the step
// rate is a running average of the steps. Target tracks, when preferred, replace the computed
// counts and steps as the source of these two results.
void VelorProcessor::calcHipCountsAndSteps(VelorKit *kit, bool preferTarget)
{
    const quint64 hip = kit->getHipSerial();
    const QString name = kit->getKitName();
    if (preferTarget) {
        // The two target tracks are handled independently: either may be missing and the other is
        // still used.
        if (Track *target = findTrack(hip, Track::DSP_VELOR_COUNTS_X_TARGET))
            writeTrack(hip, Track::DSP_VELOR_COUNTS_RELEVANT,
                       withLeadingZeroed(VelorTrackIo::readAll(target)));
        if (findTrack(hip, Track::DSP_VELOR_STEPS_TARGET))
            runningAverage(hip, Track::DSP_VELOR_STEPS_TARGET, Track::DSP_VELOR_STEPS_AVG, 128, 5, 1, 128);
        return;
    }
    const Axes axes{findTrack(hip, Track::MPU9250_ACC_X_RAW), findTrack(hip, Track::MPU9250_ACC_Y_RAW),
                    findTrack(hip, Track::MPU9250_ACC_Z_RAW)};
    if (!axes.complete()) {
        qCDebug(lcDsp) << " input tracks of Velor Counts not found, aborting.";
        for (int id : {Track::DSP_VELOR_COUNTS_X, Track::DSP_VELOR_COUNTS_Y, Track::DSP_VELOR_COUNTS_Z,
                       Track::DSP_VELOR_STEPS})
            done(kit, hip, id);
        return;
    }
    // One walk over the raw data gives the three axes' counts, the magnitude and the steps, so each
    // raw chunk is loaded once.
    qCDebug(lcProgress).noquote() << name + " \t start countsX Hip";
    MagnitudeOutput magnitudeOut(replaceTrack(hip, Track::DSP_VEC_MAG_ACC));
    ActivityCounter counterX, counterY, counterZ;
    StepDetector steps;
    std::vector<VelorSample> countsX, countsY, countsZ, stepCounts;
    const qint64 last = axes.x->getMaxSampleNumber();
    walkAxes(*this, axes, magnitudeOut,
             [&](const Window &x, const Window &y, const Window &z, const Window &mag) {
                 // processTogether takes one length for all three axes, so it is used only when
                 // the sizes agree. With 1000 x samples and 999 y samples it would read past the
                 // end of y. Both branches feed the same counters and vectors, so windows of
                 // either kind can follow each other.
                 if (x.size() == y.size() && x.size() == z.size()) {
                     const ActivityCounter::Input axes3[] = {
                         {&counterX, x.numbers.data(), x.values.data(), &countsX},
                         {&counterY, y.numbers.data(), y.values.data(), &countsY},
                         {&counterZ, z.numbers.data(), z.values.data(), &countsZ}};
                     ActivityCounter::processTogether(axes3, 3, x.size());
                 } else {
                     counterX.process(x.numbers.data(), x.values.data(), x.size(), countsX);
                     counterY.process(y.numbers.data(), y.values.data(), y.size(), countsY);
                     counterZ.process(z.numbers.data(), z.values.data(), z.size(), countsZ);
                 }
                 steps.process(mag.numbers.data(), mag.values.data(), mag.size(), stepCounts);
                 const int percent = progressPercent(x.numbers.back(), last);
                 for (int id : {Track::DSP_VELOR_COUNTS_X, Track::DSP_VELOR_COUNTS_Y,
                                Track::DSP_VELOR_COUNTS_Z, Track::DSP_VELOR_STEPS})
                     setProgress(kit, progressKey(hip, id, 0), percent);
             });
    if (!checkAbort())
        return;
    // finish() may still add to stepCounts, so it has to run after the last window and before the
    // steps are written.
    steps.finish(stepCounts);
    writeTrack(hip, Track::DSP_VELOR_COUNTS_X, countsX);
    writeTrack(hip, Track::DSP_VELOR_COUNTS_Y, countsY);
    writeTrack(hip, Track::DSP_VELOR_COUNTS_Z, countsZ);
    qCDebug(lcProgress).noquote() << name + " \t end countsX Hip";
    writeTrack(hip, Track::DSP_VELOR_COUNTS_RELEVANT, withLeadingZeroed(countsX));
    writeTrack(hip, Track::DSP_VELOR_STEPS, stepCounts);
    // Reads the steps track written just above, so the two lines cannot change places. The numbers
    // match those of the target branch, and both should be changed together.
    runningAverage(hip, Track::DSP_VELOR_STEPS, Track::DSP_VELOR_STEPS_AVG, 128, 5, 1, 128);
    for (int id : {Track::DSP_VELOR_COUNTS_X, Track::DSP_VELOR_COUNTS_Y, Track::DSP_VELOR_COUNTS_Z,
                   Track::DSP_VELOR_STEPS})
        done(kit, hip, id);
}
