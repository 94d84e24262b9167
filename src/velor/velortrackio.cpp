/*
 * Moves samples between tracks and plain vectors. The scalar walk is the base: it streams one
 * chunk window at a time into a reused buffer and hands it to a visitor, and the whole-track read
 * is a visitor that collects what it sees. Reading a column of vector samples requests and
 * releases each range itself. A null track yields no samples and takes none.
 */
#include "velortrackio.h"

#include "track.h"
#include "trackwindows.h"

namespace VelorTrackIo {

void forEachWindow(Track *track, const std::function<bool(const Window &)> &visit)
{
    if (!track)
        return;
    Window window;
    for (const auto &range : TrackWindows::chunkWindows(track)) {
        // The same buffer is refilled for the next range, so a visitor must copy whatever it wants
        // to keep.
        window.stored.clear();
        window.values.clear();
        // Straight from the chunk files where the chunks are not in memory: nothing is loaded whole.
        track->streamScalarRange(range.first, range.second, window.stored, window.values);
        dropIdleChunks(track);
        window.numbers.assign(window.stored.begin(), window.stored.end());
        if (!visit(window))
            return;
    }
}

void dropIdleChunks(Track *track)
{
    if (track)
        track->releaseIdleChunks(0, 1, [] { return true; });
}

std::vector<VelorSample> readAll(Track *track)
{
    std::vector<VelorSample> samples;
    forEachWindow(track, [&samples](const Window &w) {
        for (size_t i = 0; i < w.size(); ++i)
            samples.push_back({w.numbers[i], w.values[i]});
        return true;
    });
    return samples;
}

std::vector<VelorSample> readColumn(Track *track, int column)
{
    if (column < 0)
        return readAll(track);
    std::vector<VelorSample> samples;
    if (!track)
        return samples;
    for (const auto &range : TrackWindows::chunkWindows(track)) {
        track->requestData(range.first, range.second);
        const auto pairs = track->getVectorSamplePairs(range.first, range.second);
        track->releaseData(range.first, range.second);
        for (int i = 0; i < pairs.first.size(); ++i) {
            const QList<double> &v = pairs.second.at(i);
            // A sample with too few columns keeps its number and gets 0.0, so column 2 of a
            // two-value sample reads as zero.
            samples.push_back({pairs.first.at(i), column < v.size() ? v.at(column) : 0.0});
        }
    }
    return samples;
}

void writeAll(Track *track, const std::vector<VelorSample> &samples)
{
    if (!track)
        return;
    // Bounds the temporary arrays and keeps the int count in range: 150000 samples go out as
    // 65536, 65536 and 18928.
    constexpr size_t kBatch = 65536;
    std::vector<quint32> numbers;
    std::vector<double> values;
    for (size_t start = 0; start < samples.size(); start += kBatch) {
        const size_t end = std::min(samples.size(), start + kBatch);
        numbers.clear();
        values.clear();
        for (size_t i = start; i < end; ++i) {
            numbers.push_back(quint32(samples[i].sampleNumber));
            values.push_back(samples[i].value);
        }
        track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
    }
    track->saveAndReleaseAll();
}

void split(const std::vector<VelorSample> &samples, std::vector<qint64> &numbers, std::vector<double> &values)
{
    numbers.resize(samples.size());
    values.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        numbers[i] = samples[i].sampleNumber;
        values[i] = samples[i].value;
    }
}

} // namespace VelorTrackIo
