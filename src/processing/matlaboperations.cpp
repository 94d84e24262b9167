// The per-device operations of MatlabProcessor: they read track windows into arrays, run the numeric
// routines on them and write the results back as derived tracks.

#include "matlabprocessor.h"

#include "calibrationdatamatrix.h"
#include "logcategories.h"
#include "measurement.h"
#include "numericroutines.h"
#include "track.h"
#include "tracklist.h"
#include "trackwindows.h"

#include <QDebug>

#include <cmath>
#include <map>

using namespace TrackWindows;

namespace {

QString deviceHex(quint64 value)
{
    return QString::number(value, 16);
}

// Scalar windows of several tracks joined on the sample numbers all of them hold, so routines that
// combine tracks element by element never pair samples of different instants.
struct AlignedWindow
{
    // Ascending sample numbers; values[t][i] is the value of the t-th requested track at
    // numbers[i], so all the vectors have the same length.
    std::vector<quint32> numbers;
    std::vector<numeric::Vector> values;
};

// Merges the windows by walking the first track's numbers and advancing one cursor per other
// track. It needs at least one track and ascending sample numbers in each. Tracks numbered 1 2 4
// and 2 3 4 give 2 and 4.
AlignedWindow readAligned(const QList<Track *> &tracks, quint32 first, quint32 last)
{
    AlignedWindow aligned;
    std::vector<ScalarWindow> windows;
    for (Track *track : tracks)
        windows.push_back(readScalars(track, first, last));
    aligned.values.resize(windows.size());
    // The cursors are never reset: the numbers ascend, so an entry that was passed cannot match a
    // later number, and the join takes a single pass over each window.
    std::vector<size_t> position(windows.size(), 0);
    for (size_t i = 0; i < windows[0].numbers.size(); ++i) {
        const quint32 number = windows[0].numbers[i];
        bool everywhere = true;
        for (size_t t = 1; t < windows.size(); ++t) {
            auto &p = position[t];
            while (p < windows[t].numbers.size() && windows[t].numbers[p] < number)
                ++p;
            // A cursor at the end of its window counts as a missing sample, so the bounds test has
            // to come before the element is read.
            everywhere = everywhere && p < windows[t].numbers.size() && windows[t].numbers[p] == number;
        }
        if (!everywhere)
            continue;
        aligned.numbers.push_back(number);
        aligned.values[0].push_back(windows[0].values[i]);
        for (size_t t = 1; t < windows.size(); ++t)
            aligned.values[t].push_back(windows[t].values[position[t]]);
    }
    return aligned;
}

// Draws an event as a one-sample pulse of 0, 10, 0, so that a plotted line returns to zero on both
// sides instead of sloping to the next event.
void addMarker(Track *track, quint32 at)
{
    // Sample 0 has no predecessor, and at - 1 would wrap to the largest quint32.
    if (at > 0)
        track->addScalarSample(at - 1, 0.0);
    track->addScalarSample(at, 10.0);
    track->addScalarSample(at + 1, 0.0);
}

} // namespace

// The frame the chunk-windowed operations share: outputs, inputs, then per chunk window of the first
// input the aligned values handed to `perWindow`.
#define KORVAN_OPERATION_FRAME(startText, abortText, outIds, inIds)                                          \
    const QString caller = QString::fromLatin1(Q_FUNC_INFO);                                                 \
    qCDebug(lcDsp).noquote() << QStringLiteral(startText) + deviceHex(deviceSerial);                         \
    bool ok = true;                                                                                          \
    const TrackMap outputs = addOutputTracks(deviceSerial, outIds, caller, &ok);                             \
    qCDebug(lcDsp) << "Created outputtracks: " << ok;                                                        \
    ok = true;                                                                                               \
    const TrackMap inputs = getInputTracks(deviceSerial, inIds, caller, &ok);                                \
    if (!ok) {                                                                                               \
        qCDebug(lcDsp).noquote() << QStringLiteral(abortText) + deviceHex(deviceSerial);                     \
        return false;                                                                                        \
    }                                                                                                        \
    clearOutputTracks(outputs);                                                                              \
    QList<Track *> inputList;                                                                                \
    for (int id : inIds)                                                                                     \
        inputList << inputs.value(id);

// Joins the three acceleration axes and the angle track for each window, lets groundContactTimes
// find the events, and writes them to three tracks: pulses for toe-off and impact, and the
// duration as a plain value at the toe-off sample. Nothing is carried from one window to the next
// here.
bool MatlabProcessor::calculateGCT(quint64 deviceSerial)
{
    const QList<int> outIds = {Track::DSP_GROUND_CONTACT_TOE_OFF, Track::DSP_GROUND_CONTACT_IMPACT,
                               Track::DSP_GROUND_CONTACT_TIME};
    const QList<int> inIds = {Track::ACC_X_EARTH_REF, Track::ACC_Y_EARTH_REF, Track::ACC_Z_EARTH_REF,
                              Track::DSP_GONIO_Y};
    KORVAN_OPERATION_FRAME(" Start calculate GCT for device: ", " aborted gct processing for device ", outIds,
                           inIds)
    Track *toeOff = outputs.value(Track::DSP_GROUND_CONTACT_TOE_OFF);
    Track *impact = outputs.value(Track::DSP_GROUND_CONTACT_IMPACT);
    Track *contactTime = outputs.value(Track::DSP_GROUND_CONTACT_TIME);
    for (const auto &window : chunkWindows(inputList.first())) {
        const AlignedWindow data = readAligned(inputList, window.first, window.second);
        // The sample numbers are passed as doubles, which hold every quint32 exactly, so the event
        // times can be cast back to sample numbers below.
        const numeric::Vector s(data.numbers.begin(), data.numbers.end());
        numeric::Vector first, second, duration;
        // The order of data.values follows inIds: x, y and z acceleration, then the angle.
        // Reordering that list would silently swap the arguments.
        numeric::groundContactTimes(s, data.values[0], data.values[1], data.values[2], data.values[3], &first,
                                    &second, &duration);
        // first and duration are parallel, so duration must hold at least as many entries as
        // first.
        for (size_t i = 0; i < first.size(); ++i) {
            const quint32 at = quint32(first[i]);
            qDebug() << " sample: " << at << " gct: " << duration[i];
            addMarker(toeOff, at);
            contactTime->addScalarSample(at, duration[i]);
        }
        // Impacts have a loop of their own, so their number need not match that of the toe-offs.
        for (double t : second)
            addMarker(impact, quint32(t));
    }
    const bool saved = finishOutputTracks(outputs);
    qCDebug(lcDsp).noquote() << QStringLiteral(" Done gct calculation for device: ") +
                                    deviceHex(deviceSerial);
    return saved;
}

// Takes the first two components of each position as x and y, computes the speeds per window, and
// writes each one at the sample number of the position with the same index.
bool MatlabProcessor::calculateSpeedDeca(quint64 deviceSerial)
{
    const QList<int> outIds = {Track::DW1000_SPEED};
    const QList<int> inIds = {Track::DW1000_3DPOSITION_MEDIAN_REF2};
    KORVAN_OPERATION_FRAME(" Start calculateSpeedDeca for device: ", " aborted Speed processing for device ",
                           outIds, inIds)
    Track *speedTrack = outputs.value(Track::DW1000_SPEED);
    Track *positions = inputList.first();
    for (const auto &window : chunkWindows(positions)) {
        // The data is requested before the read and released straight after it; the loop below
        // works on the lists held in pairs.
        positions->requestData(window.first, window.second);
        const auto pairs = positions->getVectorSamplePairs(window.first, window.second);
        positions->releaseData(window.first, window.second);
        numeric::Vector x, y;
        QList<quint32> numbers;
        for (int i = 0; i < pairs.first.size(); ++i) {
            const QList<double> &v = pairs.second.at(i);
            // A position without both coordinates is left out together with its sample number, so
            // numbers, x and y keep matching indices.
            if (v.size() < 2)
                continue;
            numbers << pairs.first.at(i);
            x.push_back(v.at(0));
            y.push_back(v.at(1));
        }
        const numeric::Vector speed = numeric::speedFromPositions(x, y, 20.0);
        // Relies on the routine returning no more speeds than positions, since numbers is indexed
        // with the speed's index.
        for (size_t i = 0; i < speed.size(); ++i)
            speedTrack->addScalarSample(numbers.at(int(i)), speed[i]);
    }
    const bool saved = finishOutputTracks(outputs);
    qCDebug(lcDsp).noquote() << QStringLiteral(" Done speed calculation for device: ") +
                                    deviceHex(deviceSerial);
    return saved;
}

// Works on the DW1000_SPEED track that calculateSpeedDeca writes, so that operation has to come
// first. Each window is searched by itself, and the positions in a result count from the start of
// that window.
bool MatlabProcessor::detectSprints(quint64 deviceSerial)
{
    const QList<int> outIds = {Track::DW1000_SPRINTS};
    const QList<int> inIds = {Track::DW1000_SPEED};
    KORVAN_OPERATION_FRAME(" Start sprints detection for device: ", " aborted sprints for device ", outIds,
                           inIds)
    Track *sprintTrack = outputs.value(Track::DW1000_SPRINTS);
    for (const auto &window : chunkWindows(inputList.first())) {
        const ScalarWindow data = readScalars(inputList.first(), window.first, window.second);
        const auto sprints = numeric::detectSprintIntervals(data.values, 15.0, 1.0, 20.0);
        for (const numeric::Sprint &sprint : sprints) {
            // sprint.start is a 1-based position in the window, hence the - 1. In a window whose
            // numbers run from 5000 without gaps, a start of 11 puts the sample at 5010, while the
            // stored start value remains 11 and is not a sample number.
            sprintTrack->addVectorSample(data.numbers[size_t(sprint.start - 1)],
                                         {double(sprint.start), double(sprint.end), sprint.topSpeed,
                                          sprint.meanSpeed, sprint.duration});
        }
    }
    const bool saved = finishOutputTracks(outputs);
    qCDebug(lcDsp).noquote() << QStringLiteral(" Done sprints detection for device: ") +
                                    deviceHex(deviceSerial);
    return saved;
}

// Joins the three raw axes on common sample numbers, so that each magnitude is built from one
// instant, and writes the compensated axes back at those same numbers.
bool MatlabProcessor::magnetoMeterCompensationDynamic(quint64 deviceSerial)
{
    const QList<int> outIds = {Track::MAG_X_COMP, Track::MAG_Y_COMP, Track::MAG_Z_COMP};
    const QList<int> inIds = {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW};
    KORVAN_OPERATION_FRAME(" Start magnetoMeterCompensationDynamic for device: ",
                           " aborted Football processing for device ", outIds, inIds)
    QList<Track *> outputList;
    // Puts the outputs into the order of outIds, so that index 0, 1 and 2 mean x, y and z in the
    // loop over the axes.
    for (int id : outIds)
        outputList << outputs.value(id);
    for (const auto &window : chunkWindows(inputList.first())) {
        const AlignedWindow data = readAligned(inputList, window.first, window.second);
        numeric::Vector out[3];
        numeric::compensateMagnetometerDynamic(data.values[0], data.values[1], data.values[2], &out[0],
                                               &out[1], &out[2]);
        for (int axis = 0; axis < 3; ++axis) {
            // The compensation leaves its outputs empty when no segment could be fitted; the
            // window then adds no samples. The size test also matters because one count is passed
            // for both raw arrays.
            if (out[axis].size() == data.numbers.size() && !out[axis].empty())
                outputList.at(axis)->addScalarSamples(data.numbers.data(), out[axis].data(),
                                                      int(data.numbers.size()));
        }
    }
    const bool saved = finishOutputTracks(outputs);
    qCDebug(lcDsp).noquote() << QStringLiteral(" Done magnetoMeterCompensation for device: ") +
                                    deviceHex(deviceSerial);
    return saved;
}

// Turns each tag map into one text and counts equal texts. It reads the track's whole range at
// once instead of by windows, because the counts apply to the full recording.
bool MatlabProcessor::countTagTypes(quint64 deviceSerial)
{
    const QList<int> outIds = {Track::USER_TAG_ONE_STAT};
    const QList<int> inIds = {Track::USER_TAG_ONE};
    KORVAN_OPERATION_FRAME(" Start counting Tag Types for device: ", " aborted counting tags for device ",
                           outIds, inIds)
    Track *tags = inputList.first();
    const quint32 first = tags->getMinSampleNumber();
    const quint32 last = tags->getMaxSampleNumber();
    tags->requestData(first, last);
    const auto samples = tags->getVariantMapSamplePairs(first, last);
    tags->releaseData(first, last);
    std::map<QString, int> counts;
    for (const QVariantMap &tag : samples.second) {
        qDebug() << " Tag: " << tag;
        QString text;
        // QVariantMap iterates in key order, so maps with equal content give the same text however
        // they were filled. A value that QVariant cannot convert to a string adds only its key.
        for (auto it = tag.cbegin(); it != tag.cend(); ++it)
            text += it.key() + QStringLiteral(": ") + it.value().toString() + QLatin1Char(' ');
        // operator[] creates a missing entry with 0, so the first occurrence counts as 1.
        ++counts[text];
    }
    QVariantMap statistics;
    // The tag text, including its trailing space, becomes the key. Two tags with type a and one
    // with type b give "type: a " with 2 and "type: b " with 1.
    for (const auto &count : counts)
        statistics.insert(count.first, count.second);
    // The totals belong to no particular instant, so they are stored as a single sample at number
    // 0.
    outputs.value(Track::USER_TAG_ONE_STAT)->AddVariantMapSample(0, statistics);
    const bool saved = finishOutputTracks(outputs);
    qCDebug(lcDsp).noquote() << QStringLiteral(" Done counting tags for device: ") + deviceHex(deviceSerial);
    return saved;
}

// Does not use the shared frame, because its result is a file and not a track. The checks run from
// cheap to costly: tracks present, data present, enough common samples, and after the fit, usable
// radii. Each failure returns before anything is saved.
bool MatlabProcessor::magnetoMeterCalibration(quint64 deviceSerial)
{
    Measurement *m = measurement();
    // Without a measurement the list is null and so are all three axes, which ends the method at
    // the check below. That check is what makes the later use of m valid.
    TrackList *list = m ? trackList(deviceSerial, true) : nullptr;
    QList<Track *> axes;
    for (int id : {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW})
        axes << (list ? list->getTrack(quint16(id), false) : nullptr);
    if (axes.contains(nullptr)) {
        qDebug() << " input track of magnetoMeterCalibration not found, aborting.";
        return false;
    }
    // Looks at the x axis alone. An empty y or z axis leaves no common samples and is caught by
    // the count after the join.
    if (axes.first()->getNumberOfSamples() == 0) {
        qDebug() << " input track of magnetoMeterCalibration empty, aborting.";
        return false;
    }
    // The whole recording is fitted: a guided calibration records only 30 to 60 seconds.
    const AlignedWindow data =
        readAligned(axes, axes.first()->getMinSampleNumber(), axes.first()->getMaxSampleNumber());
    // Counts samples present on all three axes, so gaps in one axis reduce the total even when the
    // recording itself is long enough.
    if (data.numbers.size() < kMinCalibrationSamples) {
        qCritical() << " we need at least 30 seconds of data at 100Hz for the magnetometer calibration";
        return false;
    }
    numericInitNonFinite();
    const numeric::EllipsoidFit fit =
        numeric::fitMagnetometerEllipsoid(data.values[0], data.values[1], data.values[2]);
    for (double radius : fit.radii) {
        // The finite test is needed besides the sign test, since NaN <= 0.0 is false and a NaN
        // radius would otherwise pass.
        if (!std::isfinite(radius) || radius <= 0.0) {
            qCritical() << " calibration went wrong...";
            return false;
        }
    }
    CalibrationDataMatrix matrix(m->getId(), deviceSerial, fit);
    matrix.logMatrix();
    // The result of the save is passed on, so a good fit alone does not make the method return
    // true.
    return matrix.saveToDisk();
}
