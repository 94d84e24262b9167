#pragma once

#include "samplerecordparser.h"
#include "tracklease.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Stands between a live stream's parser and the tracks it writes into. The parser writes in the
// thread that receives the stream, under the stream's lease on the device's tracks: a release of
// the tracks withdraws the lease and waits for a write under way. Closing the gate (the stream
// stops or starts afresh) waits for a write under way too and lets none through after it.
class LiveSinkGate
{
public:
    explicit LiveSinkGate(TrackLease lease) : m_lease(std::move(lease)) {}
    void close();
    // A sink that hands the samples on to target while the gate is open and its lease holds, and
    // drops them after.
    static std::unique_ptr<SampleSink> guard(const std::shared_ptr<LiveSinkGate> &gate, SampleSink *target);

private:
    friend class GatedSampleSink;
    std::mutex m_lock;
    bool m_open = true;
    TrackLease m_lease; // under m_lock
};

// The open gates of the devices that stream, one per device. Changed by the live controller; read
// by release announcements, which come in any thread.
class LiveSinkGates
{
public:
    // Gives the device a fresh open gate for its stream (an id the caller tells its streams apart
    // by; not 0) that writes under lease, closing its earlier one, and runs connect with it, all
    // under the table's lock: a release announced meanwhile waits and then closes the new gate.
    void open(quint64 serial, quint64 stream, TrackLease lease,
              const std::function<void(const std::shared_ptr<LiveSinkGate> &)> &connect);
    // Closes and forgets the device's gate; the stream it was opened for, 0 when it had none.
    quint64 close(quint64 serial);
    // The stream the device's gate was opened for, 0 when it has none.
    quint64 streamOf(quint64 serial);
    void closeAll();

private:
    struct Entry
    {
        std::shared_ptr<LiveSinkGate> gate;
        quint64 stream = 0;
    };
    std::mutex m_lock;
    std::map<quint64, Entry> m_gates;
};
