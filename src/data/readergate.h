#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

// The readers of a measurement's loaded data that run in threads of their own (the exports). An
// unload asks each to stop and waits until all have let go before it deletes what they read, and
// refuses new ones meanwhile.
class ReaderGate
{
public:
    // A reader for as long as it lives; false (test with operator bool) when the data is being
    // unloaded and must not be read. `stop` may be called from the unloading thread.
    class Use
    {
    public:
        Use(ReaderGate &gate, std::function<void()> stop);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        explicit operator bool() const { return m_ticket != 0; }

    private:
        ReaderGate &m_gate;
        unsigned long long m_ticket = 0;
    };

    // Stops every reader, waits until each has let go, and keeps new readers out until reopen().
    void close();
    void reopen();
    // An unload is stopping the readers or has kept them out since.
    bool isClosed();

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    std::map<unsigned long long, std::function<void()>> m_readers;
    unsigned long long m_nextTicket = 1;
    int m_closed = 0;
};
