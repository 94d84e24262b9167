#pragma once

#include "velorepochs.h"

#include <QtGlobal>

#include <functional>
#include <vector>

class Track;

// Track access of the kit pipeline. 64 Hz tracks are walked chunk by chunk, so a long recording is
// never loaded whole; the epoch and minute tracks (1/128 of the raw rate and less) are read whole.
namespace VelorTrackIo {

// One chunk window of a track: sample numbers widened to the stages' 64-bit clock.
struct Window
{
    std::vector<qint64> numbers;
    std::vector<double> values;
    std::vector<quint32> stored; // the numbers as the track stores them
    size_t size() const { return numbers.size(); }
};

// Calls visit for every chunk window of the track, in sample order; stops early when visit returns
// false. The window's data is requested before and released after the call.
void forEachWindow(Track *track, const std::function<bool(const Window &)> &visit);

// Unloads the track's chunks no reader uses any more, so a walk over a long recording holds about
// one chunk at a time even where no chunk registry sweeps (a processing run outside the program).
void dropIdleChunks(Track *track);

// Every scalar sample of the track (empty for null).
std::vector<VelorSample> readAll(Track *track);

// Column `column` of every vector sample (the scalar value for column -1).
std::vector<VelorSample> readColumn(Track *track, int column);

// Appends the samples in bulk, then saves the track and releases its chunks.
void writeAll(Track *track, const std::vector<VelorSample> &samples);

// Splits samples into plain arrays for the stages that take (numbers, values, n).
void split(const std::vector<VelorSample> &samples, std::vector<qint64> &numbers,
           std::vector<double> &values);

} // namespace VelorTrackIo
