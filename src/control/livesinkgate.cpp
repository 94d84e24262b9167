/*
 * Drops or forwards a stream's samples depending on a gate that the sink and the device table
 * share. Locks are taken in one order, the table's and then the gate's, so closing a gate through
 * the table holds up the other table calls until a write under way ends.
 */
#include "livesinkgate.h"

class GatedSampleSink : public SampleSink
{
public:
    GatedSampleSink(std::shared_ptr<LiveSinkGate> gate, SampleSink *target)
        : m_gate(std::move(gate)), m_target(target)
    {
    }

    void storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers, const int *offsets,
                      int count) override
    {
        // Held while the samples are stored: a stop and a release of the tracks wait for them.
        std::lock_guard<std::mutex> guard(m_gate->m_lock);
        if (!m_gate->m_open)
            return;
        // The read object lives until storeSamples returns, so the lease counts as in use for the
        // whole write; a withdrawn lease drops the samples.
        if (const TrackLease::Read read = m_gate->m_lease.read())
            m_target->storeSamples(data, width, sampleNumbers, offsets, count);
    }

private:
    std::shared_ptr<LiveSinkGate> m_gate;
    // Not owned: the target must outlive the writes made through this sink.
    SampleSink *m_target;
};

void LiveSinkGate::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
    // Given up here because sinks may keep the closed gate alive much longer.
    m_lease.reset();
}

std::unique_ptr<SampleSink> LiveSinkGate::guard(const std::shared_ptr<LiveSinkGate> &gate, SampleSink *target)
{
    return std::make_unique<GatedSampleSink>(gate, target);
}

void LiveSinkGates::open(quint64 serial, quint64 stream, TrackLease lease,
                         const std::function<void(const std::shared_ptr<LiveSinkGate> &)> &connect)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Entry &entry = m_gates[serial];
    if (entry.gate)
        entry.gate->close();
    entry.gate = std::make_shared<LiveSinkGate>(std::move(lease));
    entry.stream = stream;
    // connect must not call back into this table, whose mutex is not recursive.
    connect(entry.gate);
}

quint64 LiveSinkGates::close(quint64 serial)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_gates.find(serial);
    if (it == m_gates.end())
        return 0;
    // Closed under the table's lock, so a connect under way cannot hand out a gate that a release
    // has already passed.
    it->second.gate->close();
    // Read before the erase invalidates it; closing stream 7 twice returns 7, then 0.
    const quint64 stream = it->second.stream;
    m_gates.erase(it);
    return stream;
}

quint64 LiveSinkGates::streamOf(quint64 serial)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_gates.find(serial);
    return it == m_gates.end() ? 0 : it->second.stream;
}

void LiveSinkGates::closeAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto &entry : m_gates)
        entry.second.gate->close();
    m_gates.clear();
}
