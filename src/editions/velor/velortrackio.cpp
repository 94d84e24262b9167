#include "velortrackio.h"

#include "processor.h"

#include "marklookup.h"
#include "savetally.h"
#include "track.h"
#include "trackwindows.h"

namespace VelorTrackIo {

namespace {

// Column `column` of the vector samples of one chunk window, appended to window.
void readVectorColumn(Track *track, quint32 first, quint32 last, int column, Window &window)
{
    track->requestData(first, last);
    const auto pairs = track->getVectorSamplePairs(first, last);
    track->releaseData(first, last);
    for (int i = 0; i < pairs.first.size(); ++i) {
        const QList<double> &row = pairs.second.at(i);
        window.stored.push_back(pairs.first.at(i));
        window.values.push_back(column < row.size() ? row.at(column) : 0.0);
    }
}

// One chunk window of the track (column -1: the scalar values) into window.
void readWindow(Track *track, int column, quint32 first, quint32 last, Window &window)
{
    window.stored.clear();
    window.values.clear();
    if (column < 0) {
        // Straight from the chunk files where the chunks are not in memory: nothing is loaded whole.
        track->streamScalarRange(first, last, window.stored, window.values);
        dropIdleChunks(track);
    } else {
        readVectorColumn(track, first, last, column, window);
        dropAllIdleChunks(track);
    }
    window.numbers.assign(window.stored.begin(), window.stored.end());
}

// Saves a written track and lets go of all of it.
void finishTrack(Track *track)
{
    if (!track)
        return;
    SaveTally::note(track->saveAndReleaseAll());
    track->setReleaseFullChunksOnceSaved(false);
    dropAllIdleChunks(track);
}

} // namespace

void forEachWindow(Track *track, const std::function<bool(const Window &)> &visit)
{
    forEachColumnWindow(track, -1, visit);
}

void forEachColumnWindow(Track *track, int column, const std::function<bool(const Window &)> &visit)
{
    Input input(track, column);
    Window window;
    while (input.next(window)) {
        if (!visit(window))
            return;
    }
}

void dropIdleChunks(Track *track)
{
    if (track)
        track->releaseIdleChunks(0, 1, [] { return true; });
}

void dropAllIdleChunks(Track *track)
{
    if (track)
        track->releaseIdleChunks(0, 0, [] { return true; });
}

std::vector<VelorSample> readAll(Track *track)
{
    return readColumn(track, -1);
}

std::vector<VelorSample> readColumn(Track *track, int column)
{
    std::vector<VelorSample> samples;
    forEachColumnWindow(track, column, [&samples](const Window &w) {
        for (size_t i = 0; i < w.size(); ++i)
            samples.push_back({w.numbers[i], w.values[i]});
        return true;
    });
    return samples;
}

void writeAll(Track *track, const std::vector<VelorSample> &samples)
{
    Output output(track);
    output.add(samples);
    output.finish();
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

Input::Input(Track *track, int column) : m_track(track), m_column(column)
{
    if (!m_track) {
        m_done = true;
        return;
    }
    for (const auto &range : TrackWindows::chunkWindows(m_track))
        m_ranges.emplace_back(range.first, range.second);
}

bool Input::next(Window &window)
{
    if (!readWindow())
        return false;
    std::swap(window, m_window);
    m_window.numbers.clear();
    return true;
}

bool Input::readWindow()
{
    // A run whose data is being released, or that was aborted, reads no further: it ends soon, and
    // the release with it.
    if (m_nextRange >= m_ranges.size() || Processor::readsStopped()) {
        if (!m_done) {
            m_done = true;
            dropAllIdleChunks(m_track); // the walk is over: its last chunk goes too
        }
        return false;
    }
    const auto range = m_ranges[m_nextRange++];
    VelorTrackIo::readWindow(m_track, m_column, range.first, range.second, m_window);
    if (!m_window.numbers.empty())
        m_fedUpTo = m_window.numbers.back();
    return true;
}

void Input::feedUpTo(MarkLookup &lookup, qint64 mark)
{
    while (m_fedUpTo < mark && readWindow())
        lookup.append(m_window.numbers.data(), m_window.values.data(), m_window.size());
}

Output::Output(Track *track) : m_track(track)
{
    // Written once and not read back meanwhile: full chunks leave memory once saved.
    if (m_track)
        m_track->setReleaseFullChunksOnceSaved(true);
}

Output::~Output()
{
    finish();
}

void Output::flush()
{
    if (m_track && !m_numbers.empty())
        m_track->addScalarSamples(m_numbers.data(), m_values.data(), int(m_numbers.size()));
    m_numbers.clear();
    m_values.clear();
}

void Output::finish()
{
    if (!m_track)
        return;
    flush();
    finishTrack(m_track);
    m_track = nullptr;
}

VectorOutput::VectorOutput(Track *track) : m_track(track)
{
    if (m_track)
        m_track->setReleaseFullChunksOnceSaved(true);
}

VectorOutput::~VectorOutput()
{
    finish();
}

void VectorOutput::add(qint64 sampleNumber, const QList<double> &row)
{
    if (m_track)
        m_track->addVectorSample(quint32(sampleNumber), row);
}

void VectorOutput::finish()
{
    finishTrack(m_track);
    m_track = nullptr;
}

} // namespace VelorTrackIo
