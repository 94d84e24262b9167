#pragma once

#include "savebatch.h"

#include <QPair>
#include <QVector>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

class Track;
class TrackList;

// Window-by-window access to a track for the processing routines: a window's data is requested
// before it is read and released right after, so a long recording is never loaded whole.
namespace TrackWindows {

// Holds the data folder of the given tracks fixed while a routine walks them. Every chunk read and
// save builds its file path from that folder, and looking the session folder up in the settings
// each time costs more than decoding the chunk. Tracks that have a folder of their own keep it;
// the others follow the session again afterwards.
class DataRootPin
{
public:
    explicit DataRootPin(std::initializer_list<Track *> tracks);
    ~DataRootPin();
    DataRootPin(const DataRootPin &) = delete;
    DataRootPin &operator=(const DataRootPin &) = delete;
    void add(Track *track);
    // The list's folder, for its tracks and those added to it while pinned.
    void addList(TrackList *list);

private:
    std::vector<Track *> m_pinned;
    std::vector<TrackList *> m_pinnedLists;
};

// The sample-number ranges of the track's chunks, in order, taken after any change of the chunk list
// in progress has ended.
QVector<QPair<quint32, quint32>> chunkWindows(Track *track);

struct ScalarWindow
{
    std::vector<quint32> numbers;
    std::vector<double> values;
};

// The scalar samples of [first, last], read straight from the chunk files where the chunks are not
// in memory, so a walk over a long track keeps none of it loaded.
ScalarWindow readScalars(Track *track, quint32 first, quint32 last);
// The same into a window whose arrays are reused from one window to the next.
void readScalarsInto(Track *track, quint32 first, quint32 last, ScalarWindow &window);

// Reads a track's scalar samples in order, one chunk window at a time.
class ScalarReader
{
public:
    explicit ScalarReader(Track *track);
    // The next sample; false at the end.
    bool next(quint32 *number, double *value);

private:
    Track *m_track;
    QVector<QPair<quint32, quint32>> m_windows;
    int m_nextWindow = 0;
    ScalarWindow m_current;
    size_t m_position = 0;
};

// Collects output samples and adds them to the track in bulk. A full chunk of the output leaves
// memory once saved (the routines write outputs far longer than what they read back), so its
// arrays serve the next chunk. Full chunks are saved in batches (see SaveBatch): the routine waits
// for the disk once per batch rather than once per chunk.
class SampleWriter
{
public:
    // columns 0: scalar samples; otherwise vectors of that many values.
    SampleWriter(Track *track, int columns);
    ~SampleWriter();
    SampleWriter(const SampleWriter &) = delete;
    SampleWriter &operator=(const SampleWriter &) = delete;
    void flush();

protected:
    void added()
    {
        if (m_numbers.size() >= kBatch)
            flush();
    }

    static constexpr size_t kBatch = 65536;
    // Chunk bytes that wait for the disk at most: their arrays return to the mapping pool when the
    // batch commits, and this keeps them within it, so the next chunks reuse resident memory.
    static constexpr qint64 kPendingBytes = qint64(16) << 20;
    SaveBatch m_saves;
    Track *m_track;
    int m_columns;
    std::vector<quint32> m_numbers;
    std::vector<double> m_values;
};

class ScalarWriter : public SampleWriter
{
public:
    explicit ScalarWriter(Track *track) : SampleWriter(track, 0) {}
    void add(quint32 number, double value)
    {
        m_numbers.push_back(number);
        m_values.push_back(value);
        added();
    }
};

class VectorWriter : public SampleWriter
{
public:
    VectorWriter(Track *track, int columns) : SampleWriter(track, columns) {}
    void add(quint32 number, std::initializer_list<double> values)
    {
        Q_ASSERT(int(values.size()) == m_columns);
        m_numbers.push_back(number);
        m_values.insert(m_values.end(), values);
        added();
    }
};

} // namespace TrackWindows
