// The track routines every processing stage shares: copying and summing tracks, means, vector
// magnitudes, earth reference, down-sampling, running median and average, the union of sample numbers
// and the maps of a routine's input and output tracks.

#include "processor.h"

#include "korvanfactory.h"
#include "logcategories.h"
#include "measurement.h"
#include "resultstaging.h"
#include "runlease.h"
#include "runningwindow.h"
#include "savetally.h"
#include "track.h"
#include "tracklist.h"
#include "trackwindows.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace TrackWindows;

namespace {

constexpr quint32 kRoutineAllSamples = 0xFFFFFFFFu;

QString hex(quint64 value)
{
    return QString::number(value, 16);
}

// Multiplies before dividing, since 1 / 3 alone would already be 0: 1 of 3 gives 33. In 64 bits a
// sample number times 100 cannot overflow, while in 32 bits 50,000,000 would. A whole of 0 gives
// 0.
int percentOf(quint64 part, quint64 whole)
{
    return whole == 0 ? 0 : int((part * 100) / whole);
}

// The Hamilton product a * b of quaternions (w, x, y, z).
void quatMultiply(const float *a, const float *b, float *out)
{
    // `out` must not be the same array as `a` or `b`: out[0] is written while a[0] and b[0] are
    // still needed below.
    out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

} // namespace

// The result can be null, and callers have to test it.
Track *Processor::findTrack(quint64 serial, int trackId)
{
    // A run that keeps its results apart reads what it made itself first.
    if (ResultStaging *staging = ResultStaging::current()) {
        if (Track *staged = staging->find(serial, trackId))
            return staged;
    }
    // The id is cut to 16 bits for the list, so 65541 would look up track 5.
    TrackList *list = trackList(serial, false);
    return list ? list->getTrack(quint16(trackId), false) : nullptr;
}

// `make` matters only inside a lease, where it picks listMade() over list(). Without a lease
// getTrackList() is called either way.
TrackList *Processor::trackList(quint64 serial, bool make)
{
    Measurement *m = measurement();
    if (!m)
        return nullptr;
    // In a run, through its lease; a stage called directly runs in the tracks' own thread.
    if (RunLease *run = RunLease::current())
        return make ? run->listMade(m, serial) : run->list(m, serial);
    return m->getTrackList(serial);
}

// Gives a routine the track to write its results into, or null. Use the pointer returned here: one
// found earlier under the same id may belong to the track that was replaced. Outside a staged run
// the earlier samples are cleared at once, so whatever is needed from them must be read before.
Track *Processor::replaceTrack(quint64 serial, int trackId)
{
    // The stored results stay until the run has succeeded.
    if (ResultStaging *staging = ResultStaging::current())
        return trackList(serial, true) ? staging->stage(serial, trackId) : nullptr;
    TrackList *list = trackList(serial, true);
    if (!list)
        return nullptr;
    // The earlier track's stored chunks go with it: a new track of the same id would otherwise find
    // them in its folder on the next load and mix old results into new ones. Not once the run's data
    // is being released: those files are no longer the run's to remove.
    if (RunLease::currentWithdrawn())
        return nullptr;
    if (Track *earlier = list->getTrack(quint16(trackId), false))
        earlier->clearSamples();
    Track *replacement = KorvanFactory::createTrack(trackId);
    // The lease or the list takes the new track in and hands back the one to use, so callers get
    // that pointer rather than `replacement`.
    if (RunLease *run = RunLease::current())
        return run->replaceTrack(measurement(), serial, replacement);
    return list->AddTrack(replacement, true);
}

// Copies window by window, so the routine itself holds just one window of values at a time.
// Outside a staged run input and output must be different tracks, as the output's old samples are
// cleared before the first read.
void Processor::CopyTrack(quint64 serialIn, int trackIn, quint64 serialOut, int trackOut)
{
    Track *input = findTrack(serialIn, trackIn);
    Track *output = replaceTrack(serialOut, trackOut);
    if (!input || !output) {
        qCDebug(lcDsp) << " input track of CopyTrack not found, aborting.";
        return;
    }
    {
        // The block is there for the writer: it goes out of scope, with anything it may still
        // hold, before the track is saved. The other routines here that use a writer keep the same
        // order.
        ScalarWriter writer(output);
        for (const auto &window : chunkWindows(input)) {
            const ScalarWindow data = readScalars(input, window.first, window.second);
            for (size_t i = 0; i < data.numbers.size(); ++i)
                writer.add(data.numbers[i], data.values[i]);
        }
    }
    SaveTally::note(output->saveAndReleaseAll());
}

// Adds the tracks up by sample number. With 2 at number 1 and 3 at number 2 in one track, and 4 at
// number 2 in another, the output holds 2 and 7: a number that just one track has passes through
// unchanged.
void Processor::SumTrack(quint64 serialIn, const QList<Track::TrackIDs> &inputs, quint64 serialOut,
                         int trackOut)
{
    if (inputs.isEmpty()) {
        qCDebug(lcDsp) << " no input tracks to SumTrack, aborting";
        return;
    }
    QList<Track *> found;
    for (Track::TrackIDs id : inputs) {
        if (Track *track = findTrack(serialIn, id))
            found << track;
        else
            qCDebug(lcDsp) << " Warning: Not all inputtrack to SumTracks were found, ignoring missing tracks";
    }
    Track *output = replaceTrack(serialOut, trackOut);
    if (found.isEmpty() || !output)
        return;
    {
        ScalarWriter writer(output);
        // The first track found sets the windows; the others add what they hold inside these
        // ranges.
        for (const auto &window : chunkWindows(found.first())) {
            // A number new to the map starts at 0.0, and the sums come out in ascending order. A
            // fresh map per window keeps its size to the numbers of one window.
            std::map<quint32, double> sums;
            for (Track *track : qAsConst(found)) {
                const ScalarWindow data = readScalars(track, window.first, window.second);
                for (size_t i = 0; i < data.numbers.size(); ++i)
                    sums[data.numbers[i]] += data.values[i];
            }
            for (const auto &sum : sums)
                writer.add(sum.first, sum.second);
        }
    }
    SaveTally::note(output->saveAndReleaseAll());
}

// The values of `sampleNumberTrack` serve as the sample numbers of the output: where it holds 500
// and `valueTrack` holds 1.5, the output gets 1.5 at sample 500.
void Processor::CopyTrackAtSampleNumbers(quint64 serialIn, int valueTrack, int sampleNumberTrack,
                                         quint64 serialOut, int trackOut)
{
    Track *values = findTrack(serialIn, valueTrack);
    Track *numbers = findTrack(serialIn, sampleNumberTrack);
    Track *output = replaceTrack(serialOut, trackOut);
    if (!values || !numbers || !output) {
        qCDebug(lcDsp) << " input track of CopyTrack not found, aborting.";
        return;
    }
    {
        chunkWindows(numbers);
        ScalarWriter writer(output);
        for (const auto &window : chunkWindows(values)) {
            const ScalarWindow at = readScalars(numbers, window.first, window.second);
            const ScalarWindow data = readScalars(values, window.first, window.second);
            // Values are paired by their position in the window, not by sample number, so both
            // tracks must hold the same numbers there. Positions beyond the shorter one are left
            // out.
            const size_t count = std::min(at.values.size(), data.values.size());
            for (size_t i = 0; i < count; ++i) {
                // A sample number below 0 or beyond the range would wrap to another place.
                const double number = at.values[i];
                // Written as a negation so that NaN, for which both comparisons are false, is
                // skipped too. A fraction is cut off below: 12.7 goes to sample 12.
                if (!(number >= 0.0 && number <= double(std::numeric_limits<quint32>::max())))
                    continue;
                writer.add(quint32(number), data.values[i]);
            }
        }
    }
    SaveTally::note(output->saveAndReleaseAll());
}

// The values 2, 3 and 7 give 4 and set *count to 3; `count` may be null. Without a track or
// samples the result is 0.0 and *count stays untouched, so a caller that must tell this from a
// mean of 0 has to set it to 0 beforehand.
double Processor::calcAverage(Track *track, quint32 first, quint32 last, int *count)
{
    if (!track) {
        qDebug() << "FATAL: Processor::calcAverage called with null track";
        return 0.0;
    }
    const ScalarWindow data = readScalars(track, first, last);
    if (data.values.empty())
        return 0.0;
    double sum = 0.0;
    for (double v : data.values)
        sum += v;
    if (count)
        *count = int(data.values.size());
    return sum / double(data.values.size());
}

// The output is looked up here, not made, which is why calcVecMagAccelerometer() and
// calcVecMagMagnetometer() call replaceTrack() first.
bool Processor::calcVecMagFast(quint64 serial, int xTrack, int yTrack, int zTrack, int outTrack, Kit *kit)
{
    const QString progressLabel = progressKey(serial, outTrack, 0);
    Track *x = findTrack(serial, xTrack);
    Track *y = findTrack(serial, yTrack);
    Track *z = findTrack(serial, zTrack);
    Track *output = findTrack(serial, outTrack);
    if (!x || !y || !z || !output) {
        qDebug() << " input tracks of Vector Magnitude not found, aborting.";
        setProgress(kit, progressLabel, 100);
        return false;
    }
    // Lives until the function returns, so it covers the final save as well as the reads.
    const DataRootPin pin{x, y, z, output};
    output->clearSamples();
    qDebug() << "Calulate vector magnitude for:" << serial
             << " number of samples: " << x->getNumberOfSamples();
    // Progress goes by sample number, not by count: a window ending at 250 shows 25 when the
    // highest number is 1000.
    const quint32 highest = x->getMaxSampleNumber();
    {
        ScalarWriter writer(output);
        quint32 previousFirst = 0;
        bool firstWindow = true;
        // Declared outside the loop so that their buffers can be reused from window to window.
        ScalarWindow xs, ys, zs;
        for (const auto &window : chunkWindows(x)) {
            if (!firstWindow && window.first < previousFirst)
                qCCritical(lcChunk) << " Input samples out of order...";
            firstWindow = false;
            previousFirst = window.first;
            readScalarsInto(x, window.first, window.second, xs);
            readScalarsInto(y, window.first, window.second, ys);
            readScalarsInto(z, window.first, window.second, zs);
            // All three windows are sorted by sample number: a sample counts only when y and z hold one
            // at exactly the same number.
            size_t iy = 0;
            size_t iz = 0;
            for (size_t i = 0; i < xs.numbers.size(); ++i) {
                const quint32 s = xs.numbers[i];
                // Both cursors only move forward, so a window takes one pass over each track. With
                // x at 1, 2, 4, y at 1, 4 and z at 1, 2, 4, number 2 is skipped while `iy` waits
                // at 4, and the output holds 1 and 4.
                while (iy < ys.numbers.size() && ys.numbers[iy] < s)
                    ++iy;
                while (iz < zs.numbers.size() && zs.numbers[iz] < s)
                    ++iz;
                if (iy == ys.numbers.size() || iz == zs.numbers.size() || ys.numbers[iy] != s ||
                    zs.numbers[iz] != s)
                    continue;
                const double vx = xs.values[i];
                const double vy = ys.values[iy];
                const double vz = zs.values[iz];
                // The values 3, 4 and 12 give 13. Keep the order of the additions: floating-point
                // sums depend on it, and regrouping can change the last digits of stored results.
                writer.add(s, std::sqrt((vy * vy + vx * vx) + vz * vz));
            }
            setProgress(kit, progressLabel, percentOf(window.second, highest));
        }
    }
    setProgress(kit, progressLabel, 100);
    return SaveTally::note(output->saveAndReleaseAll());
}

bool Processor::calcVecMagAccelerometer(quint64 serial, Kit *kit)
{
    replaceTrack(serial, Track::DSP_VEC_MAG_ACC);
    return calcVecMagFast(serial, Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW,
                          Track::MPU9250_ACC_Z_RAW, Track::DSP_VEC_MAG_ACC, kit);
}

bool Processor::calcVecMagMagnetometer(quint64 serial)
{
    qCDebug(lcDsp).noquote() << " Start calcVecMagMagnetometer for device: " + hex(serial);
    replaceTrack(serial, Track::DSP_VEC_MAG_MAGNETOMETER);
    // The compensated magnitude is tried whatever this call returns. If only the compensated
    // tracks are missing, the raw magnitude is still written and the result is false.
    const bool raw = calcVecMagFast(serial, Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW,
                                    Track::MPU9250_MAG_Z_RAW, Track::DSP_VEC_MAG_MAGNETOMETER, nullptr);
    replaceTrack(serial, Track::DSP_VEC_MAG_COMP_MAGNETOMETER);
    const bool compensated = calcVecMagFast(serial, Track::MAG_X_COMP, Track::MAG_Y_COMP, Track::MAG_Z_COMP,
                                            Track::DSP_VEC_MAG_COMP_MAGNETOMETER, nullptr);
    qCDebug(lcDsp).noquote() << "Done calcVecMagMagnetometer for device: " + hex(serial);
    return raw && compensated;
}

// For each sample of x, `pick` arranges the three values as a vector v, and the vector part of q *
// v * conjugate(q) goes to the outputs. Tracks are taken by position: `inputs` must be x, y, z and
// the quaternion, `outputs` the three results. Outside a staged run no id may be in both lists,
// because the outputs are replaced before the inputs are looked up.
bool Processor::rotateIntoEarthFrame(quint64 serial, const QList<int> &outputs, const QList<int> &inputs,
                                     const std::function<void(double, double, double, float *)> &pick,
                                     const QString &caller)
{
    bool ok = false;
    const TrackMap out = addOutputTracks(serial, outputs, caller, &ok);
    qCDebug(lcDsp) << "Created outputtracks: " << (ok ? "true" : "false");
    bool inputsOk = false;
    const TrackMap in = getInputTracks(serial, inputs, caller, &inputsOk);
    // After a failure a map is incomplete, and value() would give null pointers below.
    if (!inputsOk || !ok)
        return false;
    Track *x = in.value(inputs[0]);
    Track *y = in.value(inputs[1]);
    Track *z = in.value(inputs[2]);
    Track *quaternion = in.value(inputs[3]);
    {
        ScalarWriter ox(out.value(outputs[0]));
        ScalarWriter oy(out.value(outputs[1]));
        ScalarWriter oz(out.value(outputs[2]));
        for (const auto &window : chunkWindows(x)) {
            // Covers all four inputs, since the loop reads them sample by sample. The release at
            // the end of the window has to name the same range.
            requestDeviceTracksData(serial, inputs, window.first, window.second);
            const QList<quint32> numbers = x->getSampleNumbers(window.first, window.second);
            for (quint32 s : numbers) {
                bool exact = false;
                bool inexact = false;
                // Past the track's last chunk the lookup finds nothing; the nearest earlier quaternion
                // is then the track's last one.
                const quint32 at = qMin(s, quaternion->getMaxSampleNumber());
                const QList<double> q = quaternion->getVectorSample(at, &exact, &inexact, kRoutineAllSamples);
                // A sample without a usable quaternion is left out rather than written as zero, so
                // the outputs can hold fewer samples than x.
                if ((!exact && !inexact) || q.size() < 4)
                    continue;
                const double vx = x->getScalarSample(s);
                const double vy = y->getScalarSample(s);
                const double vz = z->getScalarSample(s);
                float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                pick(vx, vy, vz, v + 1);
                // The stored components are rearranged to suit the axis order that `pick`
                // produces; change one only together with the other. calcQuaternions() stores (q0,
                // q1, -q2, -q3), so its track yields (q0, q1, q3, -q2) here.
                const float rotation[4] = {float(q[0]), float(q[1]), float(-q[3]), float(q[2])};
                // The conjugate equals the inverse only for a unit quaternion: one of length 2
                // would make the vector four times as long.
                const float conjugate[4] = {rotation[0], -rotation[1], -rotation[2], -rotation[3]};
                float half[4];
                float result[4];
                quatMultiply(rotation, v, half);
                quatMultiply(half, conjugate, result);
                // result[0] is not stored: with v[0] at 0 the scalar part is zero apart from
                // rounding.
                ox.add(s, result[1]);
                oy.add(s, result[2]);
                oz.add(s, result[3]);
            }
            releaseTracksData(in.values(), window.first, window.second);
        }
    }
    return finishOutputTracks(out);
}

// Needs the track DSP_QUAT_MADGWICK, so calcQuaternions() must have run before with QUAT_MADGWICK
// chosen.
bool Processor::calcAccEarthReference(quint64 serial)
{
    return rotateIntoEarthFrame(
        serial, {Track::ACC_X_EARTH_REF, Track::ACC_Y_EARTH_REF, Track::ACC_Z_EARTH_REF},
        {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
         Track::DSP_QUAT_MADGWICK},
        [](double x, double y, double z, float *v) {
            // The vector (1, 2, 3) becomes (-1, -3, 2), and the quaternion (1, 0, 0, 0) leaves it
            // so.
            v[0] = float(-x);
            v[1] = float(-z);
            v[2] = float(y);
        },
        QStringLiteral("calcAccEarthReference"));
}

// Takes its quaternion from MPU9250_FUS_Q_DMP, not from a track that calcQuaternions() writes.
bool Processor::calcMagEarthReference(quint64 serial)
{
    qCDebug(lcDsp).noquote() << " Start calcMagEarthReference for device: " + hex(serial);
    const bool ok = rotateIntoEarthFrame(
        serial, {Track::MAG_X_EARTH_REF, Track::MAG_Y_EARTH_REF, Track::MAG_Z_EARTH_REF},
        {Track::MAG_X_COMP, Track::MAG_Y_COMP, Track::MAG_Z_COMP, Track::MPU9250_FUS_Q_DMP},
        [](double x, double y, double z, float *v) {
            // The signs are the opposite of those for the accelerometer: (1, 2, 3) becomes (1, 3,
            // -2).
            v[0] = float(x);
            v[1] = float(z);
            v[2] = float(-y);
        },
        QStringLiteral("calcMagEarthReference"));
    qCDebug(lcDsp).noquote() << " Done calcMagEarthReference for device: " + hex(serial);
    return ok;
}

// Run calcMagEarthReference() first, as its three outputs are the inputs here. All three must
// exist, though the values written come from x alone.
bool Processor::calcMagEarthAngle(quint64 serial, Kit *)
{
    qCDebug(lcDsp).noquote() << " Start calcMagEarthAngle for device: " + hex(serial);
    const QString caller = QStringLiteral("calcMagEarthAngle");
    bool ok = false;
    const TrackMap out = addOutputTracks(serial, {Track::MAG_EARTH_ANGLE}, caller, &ok);
    qCDebug(lcDsp) << "Created outputtracks: " << (ok ? "true" : "false");
    bool inputsOk = false;
    const QList<int> inputs{Track::MAG_X_EARTH_REF, Track::MAG_Y_EARTH_REF, Track::MAG_Z_EARTH_REF};
    const TrackMap in = getInputTracks(serial, inputs, caller, &inputsOk);
    if (!inputsOk || !ok)
        return false;
    clearOutputTracks(out);
    {
        ScalarWriter writer(out.value(Track::MAG_EARTH_ANGLE));
        Track *x = in.value(Track::MAG_X_EARTH_REF);
        for (const auto &window : chunkWindows(x)) {
            requestDeviceTracksData(serial, inputs, window.first, window.second);
            const ScalarWindow xs = readScalars(x, window.first, window.second);
            // Each x value is negated, so 0.5 becomes -0.5. It passes through float on the way,
            // which leaves the result with single precision.
            for (size_t i = 0; i < xs.numbers.size(); ++i)
                writer.add(xs.numbers[i], double(-float(xs.values[i])));
            releaseTracksData(in.values(), window.first, window.second);
        }
    }
    const bool saved = finishOutputTracks(out);
    qCDebug(lcDsp).noquote() << "Done calcMagEarthAngle for device: " + hex(serial);
    return saved;
}

// Gives each number once, in the ascending order that downSample() needs for its targets: 1, 3 and
// 2, 3 become 1, 2, 3. Null tracks are skipped.
QList<quint32> Processor::unionOfSampleNumbers(const QList<Track *> &tracks, quint32 first, quint32 last)
{
    std::vector<quint32> all;
    for (Track *track : tracks) {
        if (!track)
            continue;
        const QList<quint32> numbers = track->getSampleNumbers(first, last);
        all.insert(all.end(), numbers.cbegin(), numbers.cend());
    }
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    QList<quint32> result;
    result.reserve(int(all.size()));
    for (quint32 n : all)
        result.append(n);
    return result;
}

namespace {

// The walk of the track-map routines: each id's track from `lookUp`, stopping at the first missing one.
Processor::TrackMap collectTracks(const QList<int> &ids, const QString &caller, bool *ok,
                                  const char *foundText, const std::function<Track *(int)> &lookUp)
{
    // When an id is missing, the map returned still holds the tracks before it, so callers must
    // test `ok` before they use it. An empty list of ids succeeds with an empty map.
    Processor::TrackMap map;
    if (ok)
        *ok = true;
    for (int id : ids) {
        Track *track = lookUp(id);
        if (!track) {
            qCDebug(lcDsp).noquote() << " Track id: " + QString::number(id) +
                                            " not found for processor: " + caller + ", aborting.";
            if (ok)
                *ok = false;
            return map;
        }
        // Null never gets into the map; clearOutputTracks() and finishOutputTracks() rely on that
        // and call each track untested.
        map.insert(id, track);
        qCDebug(lcDsp).noquote() << QString::fromLatin1(foundText).arg(id) + caller;
    }
    return map;
}

} // namespace

// The tracks are replaced one id at a time: when one fails, those before it have already been
// replaced.
Processor::TrackMap Processor::addOutputTracks(quint64 serial, const QList<int> &ids, const QString &caller,
                                               bool *ok)
{
    return collectTracks(ids, caller, ok, " Track id: %1 added in processor: ", [this, serial](int id) {
        return replaceTrack(serial, id);
    });
}

// In a staged run a track made by an earlier step is found before the stored one, so one step can
// read the results of another.
Processor::TrackMap Processor::getInputTracks(quint64 serial, const QList<int> &ids, const QString &caller,
                                              bool *ok)
{
    return collectTracks(ids, caller, ok, " Inut Track id: %1 found in processor: ", [this, serial](int id) {
        return findTrack(serial, id);
    });
}

void Processor::clearOutputTracks(const TrackMap &outputs)
{
    for (Track *track : outputs)
        track->clearSamples();
}

bool Processor::finishOutputTracks(const TrackMap &outputs)
{
    bool saved = true;
    // The save stands to the left of && so that it also runs after a failure: with the outcomes
    // true, false, true, all three tracks are tried and the result is false.
    for (Track *track : outputs)
        saved = SaveTally::note(track->saveAndReleaseAll()) && saved;
    return saved;
}

// The tracks must not be null. Each request needs a releaseTracksData() over the same range.
void Processor::requestTracksData(const QList<Track *> &tracks, quint32 first, quint32 last)
{
    for (Track *track : tracks)
        track->requestData(first, last);
}

void Processor::releaseTracksData(const QList<Track *> &tracks, quint32 first, quint32 last)
{
    for (Track *track : tracks)
        track->releaseData(first, last);
}

// Looks the tracks up anew on each call and skips missing ones. Callers here release through the
// map from getInputTracks(), which names the same tracks as long as none of the ids is replaced in
// between.
void Processor::requestDeviceTracksData(quint64 serial, const QList<int> &ids, quint32 first, quint32 last)
{
    for (int id : ids) {
        if (Track *track = findTrack(serial, id))
            track->requestData(first, last);
    }
}
