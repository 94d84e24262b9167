#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

class QThread;

// The recursive lock of a track's chunk list, shared by the track's chunks
// for their samples (so the lock order track -> chunk holds by construction).
//
// Appending a sample takes it once per sample, so the uncontended path is one
// compare-and-swap to lock and one release store to unlock. Contended callers
// spin briefly, then yield, then sleep in short steps. A caller that has
// waited longer than 2 ms gets the next turn (nobody else may take the free
// lock before it), so neither a writer appending a live stream nor a reader
// of long ranges starves when the other keeps coming back.
//
// The last holder (thread and operation name) is kept for diagnostics.
class ChunkListMutex
{
public:
    ChunkListMutex() = default;
    ChunkListMutex(const ChunkListMutex &) = delete;
    ChunkListMutex &operator=(const ChunkListMutex &) = delete;

    // operation: a string literal naming the caller (kept, not copied).
    void lock(const char *operation = nullptr)
    {
        const quintptr me = currentThreadToken();
        if (m_owner.load(std::memory_order_relaxed) == me) {
            ++m_depth;
            noteHolder(operation);
            return;
        }
        quintptr expected = 0;
        if (m_priority.load(std::memory_order_relaxed) != 0
            || !m_owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended(me);
        m_depth = 1;
        noteHolder(operation);
        noteThread();
    }

    bool tryLock(const char *operation = nullptr);

    void unlock()
    {
        if (--m_depth == 0)
            m_owner.store(0, std::memory_order_release);
    }

    bool isHeldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == currentThreadToken();
    }

    // The thread and operation that last took the lock (they stay after the unlock).
    QThread *holderThread() const { return m_holderThread.load(std::memory_order_relaxed); }
    QString holderName() const;

private:
    static quintptr currentThreadToken()
    {
        static thread_local char token;
        return reinterpret_cast<quintptr>(&token);
    }
    void noteHolder(const char *operation)
    {
        if (operation)
            m_holderName.store(operation, std::memory_order_relaxed);
    }
    void noteThread();
    void lockContended(quintptr me);

    std::atomic<quintptr> m_owner{0};
    // The caller that has waited too long and takes the lock next (0: none).
    std::atomic<quintptr> m_priority{0};
    int m_depth = 0; // touched only by the owner
    std::atomic<const char *> m_holderName{nullptr};
    std::atomic<QThread *> m_holderThread{nullptr};
};

// Scoped lock of a ChunkListMutex.
class ChunkListLocker
{
public:
    explicit ChunkListLocker(ChunkListMutex &mutex, const char *operation = nullptr) : m_mutex(mutex)
    {
        m_mutex.lock(operation);
    }
    ~ChunkListLocker() { m_mutex.unlock(); }
    ChunkListLocker(const ChunkListLocker &) = delete;
    ChunkListLocker &operator=(const ChunkListLocker &) = delete;

private:
    ChunkListMutex &m_mutex;
};
