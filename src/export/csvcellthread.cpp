#include "csvcellthread.h"

#include <QThread>

#include <chrono>

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace {

// How long either side polls for the other before it sleeps: a sleeping thread took a tenth of a
// millisecond and more to wake, a good part of what a window of rows takes to format, while the gaps
// between windows and the waits for a chunk are mostly shorter. Polling yields the core, so a thread
// that needs it (the file writer) gets it.
constexpr std::chrono::microseconds kPollTime{200};

// Polls `ready` until it is true or the poll time is over; returns its last value.
template <class Ready> bool pollFor(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + kPollTime;
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
}

} // namespace

int CsvCellThread::usableCores()
{
#if defined(Q_OS_LINUX)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return QThread::idealThreadCount();
}

CsvCellThread::CsvCellThread()
{
    for (std::atomic<quint64> &state : m_states)
        state.store(tagged(0, Done), std::memory_order_relaxed);
    for (Chunk &chunk : m_chunks)
        chunk.ends.reserve(kChunkRows);
    m_thread = std::thread([this] { run(); });
}

CsvCellThread::~CsvCellThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_jobChanged.notify_all();
    m_thread.join();
}

void CsvCellThread::start(const Job &job)
{
    Q_ASSERT(job.rows <= kMaxRows);
    bool sleeping = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = job;
        ++m_generation;
        for (size_t chunk = 0, count = chunkCount(job.rows); chunk < count; ++chunk)
            m_states[chunk].store(tagged(m_generation, Free), std::memory_order_relaxed);
        m_posted.store(m_generation, std::memory_order_release);
        sleeping = m_helperSleeping;
    }
    if (sleeping)
        m_jobChanged.notify_one();
}

bool CsvCellThread::take(size_t chunk)
{
    // Only this thread changes the job number.
    const quint64 generation = m_generation;
    quint64 state = tagged(generation, Free);
    if (m_states[chunk].compare_exchange_strong(state, tagged(generation, Caller), std::memory_order_acq_rel))
        return true;
    // The helper is at it: it was the last one it took, so the wait is a part of a chunk at most.
    const auto done = [&] {
        return m_states[chunk].load(std::memory_order_acquire) == tagged(generation, Done);
    };
    if (!done() && !pollFor(done)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_chunkDone.wait(lock, done);
    }
    return false;
}

const char *CsvCellThread::rowCells(size_t row, size_t *length) const
{
    const Chunk &chunk = m_chunks[row / kChunkRows];
    const size_t index = row % kChunkRows;
    const size_t begin = index ? chunk.ends[index - 1] : 0;
    *length = chunk.ends[index] - begin;
    return chunk.text.data() + begin;
}

void CsvCellThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_chunkDone.wait(lock, [this] { return m_idleGeneration == m_generation; });
}

void CsvCellThread::run()
{
    quint64 seen = 0;
    for (;;) {
        if (!pollFor([&] { return m_posted.load(std::memory_order_acquire) != seen; })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_helperSleeping = true;
            m_jobChanged.wait(lock, [this] { return m_stop || m_idleGeneration != m_generation; });
            m_helperSleeping = false;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        const quint64 generation = m_generation;
        const Job job = m_job;
        seen = generation;
        lock.unlock();
        for (size_t chunk = chunkCount(job.rows); chunk-- > 0;) {
            quint64 state = tagged(generation, Free);
            // Taken by the caller: so is every chunk in front of it.
            if (!m_states[chunk].compare_exchange_strong(state, tagged(generation, Helper),
                                                         std::memory_order_acq_rel))
                break;
            format(job, chunk);
            m_states[chunk].store(tagged(generation, Done), std::memory_order_release);
            // The caller may be waiting for this chunk: it checks the state under the lock.
            {
                std::lock_guard<std::mutex> barrier(m_mutex);
            }
            m_chunkDone.notify_one();
        }
        lock.lock();
        m_idleGeneration = generation;
        lock.unlock();
        m_chunkDone.notify_all();
    }
}

void CsvCellThread::format(const Job &job, size_t chunk)
{
    Chunk &out = m_chunks[chunk];
    out.text.clear();
    out.ends.clear();
    const size_t room = job.columnCount * (csv::kFixedRoom + 1) + 1;
    for (size_t row = chunk * kChunkRows, end = chunkEnd(chunk, job.rows); row < end; ++row) {
        char *p = job.cells(out.text.room(room), job.columns, job.columnCount, job.firstIndex + row,
                            job.width, job.separator);
        *p++ = '\n';
        out.text.setEnd(p);
        out.ends.push_back(quint32(out.text.size()));
    }
}
