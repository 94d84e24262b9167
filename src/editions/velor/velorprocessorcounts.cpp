// The first stages of the kit pipeline: activity counts of the hip axes and of the backpack's
// acceleration magnitude, the relevant counts, the steps and the step rate.

#include "velorprocessor.h"

#include "activitycounter.h"
#include "logcategories.h"
#include "measurement.h"
#include "savetally.h"
#include "stepdetector.h"
#include "track.h"
#include "trackwindows.h"
#include "velorkit.h"
#include "velortrackio.h"
#include "velortracks.h"

#include <cmath>
#include <map>

namespace {

using VelorTrackIo::Window;

struct Axes
{
    Track *x = nullptr;
    Track *y = nullptr;
    Track *z = nullptr;
    bool complete() const { return x && y && z; }
};

// One axis of a window, or the magnitude, as the stages take it.
struct AxisView
{
    const qint64 *numbers = nullptr;
    const double *values = nullptr;
    size_t size = 0;
};

// The magnitude at the sample numbers all three axes hold (the axes of one sensor normally share
// every sample number; a gap in one axis leaves that sample out).
void mergedMagnitude(const Window &x, const Window &y, const Window &z, Window &out)
{
    out.numbers.clear();
    out.values.clear();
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
    out.stored.assign(out.numbers.begin(), out.numbers.end());
}

// One window of a sensor's three axes and their magnitude. The y and z samples are read for the x
// window's range into arrays that keep their memory from one window to the next; where all three
// axes hold the same sample numbers (the usual case) every view shares x's numbers, so nothing is
// widened or copied for them.
class AxesWindow
{
public:
    void read(const Axes &axes, const Window &x)
    {
        const quint32 first = x.stored.front();
        const quint32 last = x.stored.back();
        TrackWindows::readScalarsInto(axes.y, first, last, m_y);
        VelorTrackIo::dropIdleChunks(axes.y);
        TrackWindows::readScalarsInto(axes.z, first, last, m_z);
        VelorTrackIo::dropIdleChunks(axes.z);
        this->x = {x.numbers.data(), x.values.data(), x.size()};
        if (m_y.numbers == x.stored && m_z.numbers == x.stored) {
            const size_t n = x.size();
            m_magnitude.values.resize(n);
            const double *a = x.values.data(), *b = m_y.values.data(), *c = m_z.values.data();
            double *out = m_magnitude.values.data();
            for (size_t i = 0; i < n; ++i)
                out[i] = std::sqrt(a[i] * a[i] + b[i] * b[i] + c[i] * c[i]);
            y = {x.numbers.data(), m_y.values.data(), n};
            z = {x.numbers.data(), m_z.values.data(), n};
            magnitude = {x.numbers.data(), out, n};
            magnitudeStored = x.stored.data();
            return;
        }
        widen(m_y, m_wideY);
        widen(m_z, m_wideZ);
        mergedMagnitude(x, m_wideY, m_wideZ, m_magnitude);
        y = view(m_wideY);
        z = view(m_wideZ);
        magnitude = view(m_magnitude);
        magnitudeStored = m_magnitude.stored.data();
    }

    AxisView x, y, z, magnitude;
    const quint32 *magnitudeStored = nullptr; // the magnitude's numbers as its track stores them

private:
    static void widen(const TrackWindows::ScalarWindow &in, Window &out)
    {
        out.numbers.assign(in.numbers.begin(), in.numbers.end());
        out.values.assign(in.values.begin(), in.values.end());
    }
    static AxisView view(const Window &w) { return {w.numbers.data(), w.values.data(), w.size()}; }

    TrackWindows::ScalarWindow m_y, m_z;
    Window m_wideY, m_wideZ, m_magnitude;
};

// Writes the magnitude of each window into a track while it is walked.
class MagnitudeOutput
{
public:
    explicit MagnitudeOutput(Track *track) : m_track(track)
    {
        // Written once and not read back during the walk: full chunks leave memory once saved.
        if (m_track)
            m_track->setReleaseFullChunksOnceSaved(true);
    }
    void add(const quint32 *numbers, const double *values, size_t n)
    {
        if (m_track && n > 0)
            m_track->addScalarSamples(numbers, values, int(n));
    }
    void finish()
    {
        if (m_track)
            SaveTally::note(m_track->saveAndReleaseAll());
    }

private:
    Track *m_track;
};

// Walks a sensor's raw axes window by window (x's chunks, y and z read for the same range), writes
// the magnitude as it goes and hands each window with its magnitude to visit; stops on an abort.
template <typename Visit>
void walkAxes(Processor &processor, const Axes &axes, MagnitudeOutput &magnitudeOut, Visit visit)
{
    AxesWindow window;
    VelorTrackIo::forEachWindow(axes.x, [&](const Window &x) {
        if (!processor.checkAbort())
            return false;
        if (x.size() == 0)
            return true;
        window.read(axes, x);
        magnitudeOut.add(window.magnitudeStored, window.magnitude.values, window.magnitude.size);
        visit(window);
        return true;
    });
    magnitudeOut.finish();
}

// Epochs made by one window go to their output track and leave memory, so the stage holds one
// window's epochs whatever the recording's length.
void drain(std::vector<VelorSample> &epochs, std::initializer_list<VelorTrackIo::Output *> outputs)
{
    for (VelorTrackIo::Output *output : outputs)
        output->add(epochs);
    epochs.clear();
}

// The relevant counts: the counts with the filters' start-up zeroed.
void drainZeroed(std::vector<VelorSample> &epochs, VelorTrackIo::Output &output)
{
    zeroLeadingSamples(epochs);
    drain(epochs, {&output});
}

std::vector<VelorSample> withLeadingZeroed(std::vector<VelorSample> samples)
{
    zeroLeadingSamples(samples);
    return samples;
}

} // namespace

void VelorProcessor::calcBackpackCounts(VelorKit *kit, bool preferTarget)
{
    const quint64 backpack = kit->getBackpackSerial();
    const quint64 hip = kit->getHipSerial();
    const QString name = kit->getKitName();
    if (preferTarget) {
        std::map<qint64, double> sum;
        bool any = false;
        for (int id : {VelorTracks::DSP_VELOR_COUNTS_X_TARGET, VelorTracks::DSP_VELOR_COUNTS_Y_TARGET,
                       VelorTracks::DSP_VELOR_COUNTS_Z_TARGET}) {
            Track *track = findTrack(backpack, id);
            if (!track)
                continue;
            any = true;
            for (const VelorSample &s : VelorTrackIo::readAll(track))
                sum[s.sampleNumber] += s.value;
        }
        if (!any || !hip)
            return;
        std::vector<VelorSample> out;
        out.reserve(sum.size());
        for (const auto &entry : sum)
            out.push_back({entry.first, entry.second});
        writeTrack(hip, VelorTracks::DSP_VELOR_COUNTS_BACKPACK, withLeadingZeroed(std::move(out)));
        return;
    }
    const Axes axes{findTrack(backpack, Track::MPU9250_ACC_X_RAW),
                    findTrack(backpack, Track::MPU9250_ACC_Y_RAW),
                    findTrack(backpack, Track::MPU9250_ACC_Z_RAW)};
    if (!axes.complete()) {
        qCDebug(lcDsp) << " input tracks of Velor Counts not found, aborting.";
        done(kit, backpack, Track::DSP_VEC_MAG_ACC);
        done(kit, backpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG);
        return;
    }
    qCDebug(lcProgress).noquote() << name + " \t start vecMag Backpack";
    MagnitudeOutput magnitudeOut(replaceTrack(backpack, Track::DSP_VEC_MAG_ACC));
    VelorTrackIo::Output countsOut(replaceTrack(backpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG));
    VelorTrackIo::Output hipOut(hip ? replaceTrack(hip, VelorTracks::DSP_VELOR_COUNTS_BACKPACK) : nullptr);
    ActivityCounter counter;
    std::vector<VelorSample> counts;
    const qint64 last = axes.x->getMaxSampleNumber();
    walkAxes(*this, axes, magnitudeOut, [&](const AxesWindow &w) {
        counter.process(w.magnitude.numbers, w.magnitude.values, w.magnitude.size, counts);
        countsOut.add(counts);
        drainZeroed(counts, hipOut);
        setProgress(kit, progressKey(backpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG, 0),
                    progressPercent(w.x.numbers[w.x.size - 1], last));
    });
    qCDebug(lcProgress).noquote() << name + " \t end vecMag Backpack";
    done(kit, backpack, Track::DSP_VEC_MAG_ACC);
    if (!checkAbort())
        return;
    countsOut.finish();
    hipOut.finish();
    done(kit, backpack, VelorTracks::DSP_VELOR_COUNTS_VEC_MAG);
}

void VelorProcessor::calcHipCountsAndSteps(VelorKit *kit, bool preferTarget)
{
    const quint64 hip = kit->getHipSerial();
    const QString name = kit->getKitName();
    if (preferTarget) {
        if (Track *target = findTrack(hip, VelorTracks::DSP_VELOR_COUNTS_X_TARGET))
            writeTrack(hip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT,
                       withLeadingZeroed(VelorTrackIo::readAll(target)));
        setProgress(kit, progressKey(hip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT, 0), 50);
        if (findTrack(hip, VelorTracks::DSP_VELOR_STEPS_TARGET))
            runningAverage(hip, VelorTracks::DSP_VELOR_STEPS_TARGET, VelorTracks::DSP_VELOR_STEPS_AVG, 128, 5,
                           1, 128);
        done(kit, hip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
        return;
    }
    const Axes axes{findTrack(hip, Track::MPU9250_ACC_X_RAW), findTrack(hip, Track::MPU9250_ACC_Y_RAW),
                    findTrack(hip, Track::MPU9250_ACC_Z_RAW)};
    if (!axes.complete()) {
        qCDebug(lcDsp) << " input tracks of Velor Counts not found, aborting.";
        for (int id : {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y,
                       VelorTracks::DSP_VELOR_COUNTS_Z, VelorTracks::DSP_VELOR_STEPS})
            done(kit, hip, id);
        return;
    }
    // One walk over the raw data gives the three axes' counts, the magnitude and the steps, so each
    // raw chunk is loaded once.
    qCDebug(lcProgress).noquote() << name + " \t start countsX Hip";
    MagnitudeOutput magnitudeOut(replaceTrack(hip, Track::DSP_VEC_MAG_ACC));
    VelorTrackIo::Output outX(replaceTrack(hip, VelorTracks::DSP_VELOR_COUNTS_X));
    VelorTrackIo::Output outY(replaceTrack(hip, VelorTracks::DSP_VELOR_COUNTS_Y));
    VelorTrackIo::Output outZ(replaceTrack(hip, VelorTracks::DSP_VELOR_COUNTS_Z));
    VelorTrackIo::Output relevantOut(replaceTrack(hip, VelorTracks::DSP_VELOR_COUNTS_RELEVANT));
    VelorTrackIo::Output stepsOut(replaceTrack(hip, VelorTracks::DSP_VELOR_STEPS));
    ActivityCounter counterX, counterY, counterZ;
    StepDetector steps;
    std::vector<VelorSample> countsX, countsY, countsZ, stepCounts;
    const qint64 last = axes.x->getMaxSampleNumber();
    walkAxes(*this, axes, magnitudeOut, [&](const AxesWindow &w) {
        if (w.x.size == w.y.size && w.x.size == w.z.size) {
            const ActivityCounter::Input axes3[] = {{&counterX, w.x.numbers, w.x.values, &countsX},
                                                    {&counterY, w.y.numbers, w.y.values, &countsY},
                                                    {&counterZ, w.z.numbers, w.z.values, &countsZ}};
            ActivityCounter::processTogether(axes3, 3, w.x.size);
        } else {
            counterX.process(w.x.numbers, w.x.values, w.x.size, countsX);
            counterY.process(w.y.numbers, w.y.values, w.y.size, countsY);
            counterZ.process(w.z.numbers, w.z.values, w.z.size, countsZ);
        }
        steps.process(w.magnitude.numbers, w.magnitude.values, w.magnitude.size, stepCounts);
        outX.add(countsX);
        drainZeroed(countsX, relevantOut);
        drain(countsY, {&outY});
        drain(countsZ, {&outZ});
        drain(stepCounts, {&stepsOut});
        const int percent = progressPercent(w.x.numbers[w.x.size - 1], last);
        for (int id : {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y,
                       VelorTracks::DSP_VELOR_COUNTS_Z, VelorTracks::DSP_VELOR_STEPS})
            setProgress(kit, progressKey(hip, id, 0), percent);
    });
    if (!checkAbort())
        return;
    steps.finish(stepCounts);
    drain(stepCounts, {&stepsOut});
    outX.finish();
    outY.finish();
    outZ.finish();
    qCDebug(lcProgress).noquote() << name + " \t end countsX Hip";
    relevantOut.finish();
    stepsOut.finish();
    runningAverage(hip, VelorTracks::DSP_VELOR_STEPS, VelorTracks::DSP_VELOR_STEPS_AVG, 128, 5, 1, 128);
    for (int id : {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y,
                   VelorTracks::DSP_VELOR_COUNTS_Z, VelorTracks::DSP_VELOR_STEPS})
        done(kit, hip, id);
}
