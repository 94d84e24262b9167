/*
 * Holds the slower paths of a recursive lock whose owner is a per-thread token, 0 when free.
 * lock() tries one exchange itself and calls lockContended() when it cannot take the lock;
 * tryLock() gives up instead. A caller that has waited too long puts its token in m_priority,
 * which the others test before taking a free lock.
 */
#include "chunklistmutex.h"

#include <QThread>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVAN_CPU_RELAX() _mm_pause()
#else
#define KORVAN_CPU_RELAX() std::this_thread::yield()
#endif

bool ChunkListMutex::tryLock(const char *operation)
{
    const quintptr me = currentThreadToken();
    // Relaxed is enough: only this thread stores its own token, so a match means it already holds
    // the lock.
    if (m_owner.load(std::memory_order_relaxed) == me) {
        ++m_depth;
        noteHolder(operation);
        return true;
    }
    quintptr expected = 0;
    // A caller that waited too long goes first.
    if (m_priority.load(std::memory_order_relaxed) != 0
        || !m_owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_depth = 1;
    noteHolder(operation);
    noteThread();
    return true;
}

QString ChunkListMutex::holderName() const
{
    const char *name = m_holderName.load(std::memory_order_relaxed);
    return name ? QString::fromLatin1(name) : QString();
}

void ChunkListMutex::noteThread()
{
    // Constant-initialised, so reaching it costs no guard on every lock.
    static thread_local QThread *thread = nullptr;
    if (!thread)
        thread = QThread::currentThread();
    m_holderThread.store(thread, std::memory_order_relaxed);
}

void ChunkListMutex::lockContended(quintptr me)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    bool priority = false;
    int round = 0;
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        const quintptr first = m_priority.load(std::memory_order_relaxed);
        if ((first == 0 || first == me) && m_owner.load(std::memory_order_relaxed) == 0) {
            quintptr expected = 0;
            // Acquire pairs with the release store in unlock(). The weak form may fail though the
            // lock is free; the loop then tries again.
            if (m_owner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
                if (priority)
                    m_priority.store(0, std::memory_order_relaxed);
                return;
            }
        }
        if (round < 128) {
            KORVAN_CPU_RELAX();
        } else if (round < 192) {
            std::this_thread::yield();
        } else {
            if (!priority && Clock::now() - start > std::chrono::milliseconds(2)) {
                // There is one slot for all waiters: while another holds it the exchange fails,
                // and the next round tries again.
                quintptr none = 0;
                priority = m_priority.compare_exchange_strong(none, me, std::memory_order_relaxed);
            }
            // Long holders (a full chunk load, a range read over several chunks):
            // short sleeps, shortest for the caller whose turn is next.
            std::this_thread::sleep_for(priority ? std::chrono::microseconds(20) : pause);
            // Tested before doubling, so the steps go 20, 40, 80, 160, 320 us and stay at 320.
            if (pause < std::chrono::microseconds(200))
                pause *= 2;
        }
        ++round;
    }
}
