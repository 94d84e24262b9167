#pragma once

#include "velorepochs.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <vector>

class MarkLookup;
class Track;

// Track access of the kit pipeline. Every track is walked chunk by chunk and every output is
// written as it is made, so a long recording is never held whole: what a stage keeps is about one
// chunk window of each track it reads or writes, however many days the recording spans.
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

// The same for column `column` of a vector track (the scalar value for column -1); a row shorter
// than the column gives 0.
void forEachColumnWindow(Track *track, int column, const std::function<bool(const Window &)> &visit);

// Unloads the track's chunks no reader uses any more, so a walk over a long recording holds about
// one chunk at a time even where no chunk registry sweeps (a processing run outside the program).
void dropIdleChunks(Track *track);

// Unloads every chunk of the track no reader uses: for a track the stage is done with.
void dropAllIdleChunks(Track *track);

// Every scalar sample of the track (empty for null).
std::vector<VelorSample> readAll(Track *track);

// Column `column` of every vector sample (the scalar value for column -1).
std::vector<VelorSample> readColumn(Track *track, int column);

// Appends the samples in bulk, then saves the track and releases its chunks.
void writeAll(Track *track, const std::vector<VelorSample> &samples);

// Splits samples into plain arrays for the stages that take (numbers, values, n).
void split(const std::vector<VelorSample> &samples, std::vector<qint64> &numbers,
           std::vector<double> &values);

// A track read window by window on demand, for stages that pair several tracks by sample number:
// each lookup is fed just far enough for the marks asked next.
class Input
{
public:
    explicit Input(Track *track, int column = -1);
    // The next window; false once the track is done.
    bool next(Window &window);
    // Feeds lookup every sample up to mark (and the rest of the window that holds it).
    void feedUpTo(MarkLookup &lookup, qint64 mark);

private:
    bool readWindow();

    Track *m_track;
    int m_column;
    std::vector<std::pair<quint32, quint32>> m_ranges;
    size_t m_nextRange = 0;
    Window m_window;
    qint64 m_fedUpTo = -1;
    bool m_done = false;
};

// A stage's scalar output written as it is made: full chunks are saved and leave memory at once,
// and finish() saves the rest and unloads the track.
class Output
{
public:
    explicit Output(Track *track);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void add(qint64 sampleNumber, double value)
    {
        m_numbers.push_back(quint32(sampleNumber));
        m_values.push_back(value);
        if (m_numbers.size() >= kBatch)
            flush();
    }
    void add(const std::vector<VelorSample> &samples)
    {
        for (const VelorSample &s : samples)
            add(s.sampleNumber, s.value);
    }
    void finish();

private:
    static constexpr size_t kBatch = 65536;
    void flush();

    Track *m_track;
    std::vector<quint32> m_numbers;
    std::vector<double> m_values;
};

// The same for rows of a vector track.
class VectorOutput
{
public:
    explicit VectorOutput(Track *track);
    ~VectorOutput();
    VectorOutput(const VectorOutput &) = delete;
    VectorOutput &operator=(const VectorOutput &) = delete;

    void add(qint64 sampleNumber, const QList<double> &row);
    void finish();

private:
    Track *m_track;
};

} // namespace VelorTrackIo
