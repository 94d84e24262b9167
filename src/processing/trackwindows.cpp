#include "trackwindows.h"

#include "track.h"
#include "trackchunk.h"

namespace TrackWindows {

QVector<QPair<quint32, quint32>> chunkWindows(Track *track)
{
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

ScalarWriter::ScalarWriter(Track *track) : m_track(track)
{
    m_track->setReleaseFullChunksOnceSaved(true);
}

ScalarWriter::~ScalarWriter()
{
    flush();
    m_track->setReleaseFullChunksOnceSaved(false);
}

void ScalarWriter::flush()
{
    if (m_numbers.empty())
        return;
    m_track->addScalarSamples(m_numbers.data(), m_values.data(), int(m_numbers.size()));
    m_numbers.clear();
    m_values.clear();
}

VectorWriter::VectorWriter(Track *track, int columns) : m_track(track), m_columns(columns)
{
    m_numbers.reserve(kBatch);
    m_values.reserve(kBatch * size_t(columns));
    m_track->setReleaseFullChunksOnceSaved(true);
}

VectorWriter::~VectorWriter()
{
    flush();
    m_track->setReleaseFullChunksOnceSaved(false);
}

void VectorWriter::flush()
{
    if (m_numbers.empty())
        return;
    m_track->addVectorSamples(m_numbers.data(), m_values.data(), m_columns, int(m_numbers.size()));
    m_numbers.clear();
    m_values.clear();
}

} // namespace TrackWindows
