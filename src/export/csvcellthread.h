#pragma once

#include "csvbuffer.h"
#include "csvformat.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// Formats the number cells of rows of aligned columns (one csv::FixedRowWriter call per row) on a
// thread of its own while the exporter writes the other cells of the rows: the numbers are most of
// an export's work, and on two cores they are shared out.
//
// The rows of a job are cut into chunks. The caller takes them from the front, in order; the helper
// takes them from the back until the two meet. A chunk the caller took it formats itself; one the
// helper took comes back as text (each row's number cells and its line end) to copy in. Neither side
// waits for the other to start, so a helper that gets no CPU time holds nothing up: the caller then
// takes every chunk.
//
// Only start(), take(), rowCells() and waitUntilIdle() are called, from one thread.
class CsvCellThread
{
public:
    static constexpr size_t kChunkRows = 128;
    static constexpr size_t kMaxChunks = 64;
    static constexpr size_t kMaxRows = kChunkRows * kMaxChunks;

    struct Job
    {
        csv::FixedRowWriter cells = nullptr;
        const double *const *columns = nullptr;
        size_t columnCount = 0;
        // The index into the columns of the job's first row.
        size_t firstIndex = 0;
        // At most kMaxRows.
        size_t rows = 0;
        int width = 0;
        char separator = '\t';
    };

    CsvCellThread();
    // Waits for the chunk being formatted.
    ~CsvCellThread();
    CsvCellThread(const CsvCellThread &) = delete;
    CsvCellThread &operator=(const CsvCellThread &) = delete;

    // The cores this process may run on (not all of the machine's, when it is pinned to some): a
    // helper is worth its hand-overs only with two or more.
    static int usableCores();

    static size_t chunkCount(size_t rows) { return (rows + kChunkRows - 1) / kChunkRows; }
    // Rows [chunk * kChunkRows, ...) of a job of `rows` rows.
    static size_t chunkEnd(size_t chunk, size_t rows) { return qMin(rows, (chunk + 1) * kChunkRows); }

    // Starts a job after every chunk of the last one was taken. The columns must stay as they are
    // until then.
    void start(const Job &job);
    // Takes the next chunk of the job: true when the caller formats its rows itself; false when the
    // helper has (this waits for it to finish) and rowCells() gives their text.
    bool take(size_t chunk);
    // The number cells and line end of row `row` of the job, in a chunk the helper formatted.
    const char *rowCells(size_t row, size_t *length) const;
    // Waits until the helper has let go of the job: every chunk it will take, it has formatted.
    void waitUntilIdle();

private:
    // A chunk's state, tagged with the job's number so that a helper still at an earlier job can
    // take nothing of a later one.
    enum State : quint64
    {
        Free = 0,
        Caller = 1,
        Helper = 2,
        Done = 3
    };
    static quint64 tagged(quint64 generation, State state) { return generation << 2 | state; }

    struct Chunk
    {
        CsvBuffer text;
        // Where each row's text ends in `text`.
        std::vector<quint32> ends;
    };

    void run();
    void format(const Job &job, size_t chunk);

    std::mutex m_mutex;
    std::condition_variable m_jobChanged;
    std::condition_variable m_chunkDone;
    Job m_job;
    quint64 m_generation = 0;
    quint64 m_idleGeneration = 0;
    // The last job number, for the helper to poll without the lock.
    std::atomic<quint64> m_posted{0};
    bool m_helperSleeping = false;
    bool m_stop = false;
    std::array<std::atomic<quint64>, kMaxChunks> m_states;
    std::array<Chunk, kMaxChunks> m_chunks;
    std::thread m_thread;
};
