/*
 * A recursive lock built on one atomic, m_owner, which holds the owning thread's token or 0 when
 * free. tryLock gives up at once if another thread owns it, while lockContended spins, then
 * yields, then sleeps until it succeeds.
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
    // A thread can find its own token here only if it took the lock itself, so relaxed order is
    // enough.
    if (m_owner.load(std::memory_order_relaxed) == me) {
        ++m_depth;
        noteHolder(operation);
        return true;
    }
    quintptr expected = 0;
    if (!m_owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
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
    static thread_local QThread *thread = QThread::currentThread();
    m_holderThread.store(thread, std::memory_order_relaxed);
}

// Takes ownership only: m_depth and the holder notes are not set here. A caller that already owns
// the lock would wait forever.
void ChunkListMutex::lockContended(quintptr me)
{
    auto tryTake = [this, me] {
        // The plain load keeps waiting threads from fighting over the cache line with writes while
        // the lock is held.
        if (m_owner.load(std::memory_order_relaxed) != 0)
            return false;
        quintptr expected = 0;
        return m_owner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed);
    };
    for (int i = 0; i < 128; ++i) {
        if (tryTake())
            return;
        KORVAN_CPU_RELAX();
    }
    for (int i = 0; i < 64; ++i) {
        if (tryTake())
            return;
        std::this_thread::yield();
    }
    // Long holders (a full chunk load, a range read over several chunks):
    // poll in short sleeps that grow up to 1 ms.
    auto pause = std::chrono::microseconds(20);
    // The sleeps run 20, 40, 80 and so on to 1280 microseconds: 640 is still below 1000 and
    // doubles once more.
    while (!tryTake()) {
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::microseconds(1000))
            pause *= 2;
    }
}
