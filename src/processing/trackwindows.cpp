#include "trackwindows.h"

#include "track.h"
#include "trackchunk.h"
#include "tracklist.h"

#include "processor.h"

#include <algorithm>

namespace TrackWindows {

namespace {

// Tracks and lists alike: each keeps a root of its own, and is pinned once.
template <typename Stored> void pinOnce(Stored *item, std::vector<Stored *> &pinned)
{
    if (!item || !item->explicitDataRoot().isEmpty() ||
        std::find(pinned.begin(), pinned.end(), item) != pinned.end())
        return;
    item->setDataRoot(item->dataRoot());
    pinned.push_back(item);
}

} // namespace

DataRootPin::DataRootPin(std::initializer_list<Track *> tracks)
{
    for (Track *track : tracks)
        add(track);
}

void DataRootPin::add(Track *track)
{
    pinOnce(track, m_pinned);
}

void DataRootPin::addList(TrackList *list)
{
    pinOnce(list, m_pinnedLists);
}

DataRootPin::~DataRootPin()
{
    for (Track *track : m_pinned)
        track->setDataRoot(QString());
    for (TrackList *list : m_pinnedLists)
        list->setDataRoot(QString());
}

QVector<QPair<quint32, quint32>> chunkWindows(Track *track)
{
    // A run whose data is being released, or whose abort ends its reads, walks no further: it ends
    // soon, and the release with it.
    if (Processor::readsStopped())
        return {};
    ChunkListMutex *mutex = track->getChunkListMutex();
    mutex->lock("processing chunk walk");
    mutex->unlock();
    QVector<QPair<quint32, quint32>> windows;
    const QList<TrackChunk *> chunks = track->getTrackChunks();
    windows.reserve(chunks.size());
    for (TrackChunk *chunk : chunks)
        windows.append(qMakePair(chunk->getMinSample(), chunk->getMaxSample()));
    return windows;
}

ScalarWindow readScalars(Track *track, quint32 first, quint32 last)
{
    ScalarWindow window;
    readScalarsInto(track, first, last, window);
    return window;
}

void readScalarsInto(Track *track, quint32 first, quint32 last, ScalarWindow &window)
{
    window.numbers.clear();
    window.values.clear();
    if (Processor::readsStopped())
        return;
    track->streamScalarRange(first, last, window.numbers, window.values);
}

ScalarReader::ScalarReader(Track *track) : m_track(track), m_windows(chunkWindows(track)) {}

bool ScalarReader::next(quint32 *number, double *value)
{
    while (m_position >= m_current.numbers.size()) {
        if (m_nextWindow >= m_windows.size())
            return false;
        const QPair<quint32, quint32> window = m_windows.at(m_nextWindow++);
        readScalarsInto(m_track, window.first, window.second, m_current);
        m_position = 0;
    }
    *number = m_current.numbers[m_position];
    *value = m_current.values[m_position];
    ++m_position;
    return true;
}

SampleWriter::SampleWriter(Track *track, int columns) : m_track(track), m_columns(columns)
{
    m_track->setReleaseFullChunksOnceSaved(true);
    m_track->setSaveBatch(&m_saves);
    m_numbers.reserve(kBatch);
    m_values.reserve(kBatch * size_t(qMax(columns, 1)));
}

SampleWriter::~SampleWriter()
{
    flush();
    // A failed commit leaves its chunks unsaved in memory; the track's own save tries them again
    // and reports the failure.
    m_track->commitSaveBatch();
    m_track->setSaveBatch(nullptr);
    m_track->setReleaseFullChunksOnceSaved(false);
}

void SampleWriter::flush()
{
    if (m_numbers.empty())
        return;
    // A run whose data is being released writes nothing more into it.
    if (RunLease::currentWithdrawn()) {
        m_numbers.clear();
        m_values.clear();
        return;
    }
    const int count = int(m_numbers.size());
    if (m_columns == 0)
        m_track->addScalarSamples(m_numbers.data(), m_values.data(), count);
    else
        m_track->addVectorSamples(m_numbers.data(), m_values.data(), m_columns, count);
    m_numbers.clear();
    m_values.clear();
    m_track->commitSaveBatch(kPendingBytes);
}

} // namespace TrackWindows
