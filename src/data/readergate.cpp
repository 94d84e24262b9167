#include "readergate.h"

ReaderGate::Use::Use(ReaderGate &gate, std::function<void()> stop) : m_gate(gate)
{
    std::lock_guard<std::mutex> lock(gate.m_mutex);
    if (gate.m_closed > 0)
        return;
    m_ticket = gate.m_nextTicket++;
    gate.m_readers.emplace(m_ticket, std::move(stop));
}

ReaderGate::Use::~Use()
{
    if (m_ticket == 0)
        return;
    // Told under the lock: the gate may go as soon as the closing thread sees the last one leave.
    std::lock_guard<std::mutex> lock(m_gate.m_mutex);
    m_gate.m_readers.erase(m_ticket);
    m_gate.m_left.notify_all();
}

void ReaderGate::close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_closed;
    for (auto &reader : m_readers)
        if (reader.second)
            reader.second();
    m_left.wait(lock, [this] { return m_readers.empty(); });
}

void ReaderGate::reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed > 0)
        --m_closed;
}

bool ReaderGate::isClosed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed > 0;
}
