#pragma once

#include <atomic>
#include <thread>

// Qt's event queue orders a queued call after everything its caller did,
// through locks ThreadSanitizer cannot see (Qt 5's mutexes are bare futexes).
// In a build under that checker this states the same order with atomics the
// checker does see; otherwise it compiles to nothing.
//
// The caller brackets a queued post with begin()/end(), or calls publish()
// before a blocking call; the receiving object calls arrive() before it
// handles any event, and finished() at the end of a slot a blocking caller
// waits for, which the caller then takes up with returned().
class HandOverMark
{
public:
#if defined(__SANITIZE_THREAD__)
    void begin() { m_pending.fetch_add(1, std::memory_order_acq_rel); }
    void end() { m_pending.fetch_sub(1, std::memory_order_release); }
    void publish() { m_published.fetch_add(1, std::memory_order_release); }
    void arrive() const
    {
        // A post's event may be handled while its caller is still inside the
        // posting call; wait (briefly) until every caller has left it.
        while (m_pending.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
        m_published.load(std::memory_order_acquire);
    }
    void finished() { m_returned.fetch_add(1, std::memory_order_release); }
    void returned() const { m_returned.load(std::memory_order_acquire); }

private:
    std::atomic<unsigned> m_pending{0};
    std::atomic<unsigned> m_published{0};
    std::atomic<unsigned> m_returned{0};
#else
    void begin() {}
    void end() {}
    void publish() {}
    void arrive() const {}
    void finished() {}
    void returned() const {}
#endif
};
