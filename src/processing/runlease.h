#pragma once

#include "tracklease.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Measurement;
class Track;

// The claim of one processing run (a task of the thread pool) on the tracks it processes: one lease
// per device it touches, taken with its read at the first use, and both held until the run ends, so
// no release frees a track the run still reads. Runs on other devices do not disturb each other. A
// release of such a device (unload, replacement, the measurement going, a track replaced by someone
// else) withdraws the run: the window walks and checkAbort see it and the run ends early. The run's
// own replacement of its output tracks goes through its lease (TrackLease::OwnRelease): it withdraws
// no run and waits for none, and the replaced track goes when the last read of its list ends. The
// run's thread knows its claim (current()).
class RunLease
{
public:
    // Called in the releasing thread with the leases locked (see TrackLease): flags only.
    // closing: the measurement itself is going.
    using Withdrawn = std::function<void(Measurement *measurement, bool closing)>;

    explicit RunLease(Withdrawn onWithdrawn);
    ~RunLease();
    RunLease(const RunLease &) = delete;
    RunLease &operator=(const RunLease &) = delete;

    // The claim of the run this thread executes, or null outside a run.
    static RunLease *current();
    // The current run was withdrawn (false outside a run): what the window walks ask.
    static bool currentWithdrawn();

    // The device's list as the run's read holds it (null when it has none or the run was withdrawn).
    TrackList *list(Measurement *measurement, quint64 serial);
    // The device's list, made when it has none yet (null once the run was withdrawn).
    TrackList *listMade(Measurement *measurement, quint64 serial);
    // Replaces the track of that id in the device's list (which the run holds) through the run's
    // lease (see TrackLease::OwnRelease).
    Track *replaceTrack(Measurement *measurement, quint64 serial, Track *replacement);
    bool isWithdrawn() const { return m_withdrawn.load(std::memory_order_relaxed); }

private:
    struct Held
    {
        Measurement *measurement = nullptr;
        quint64 serial = 0;
        TrackLease lease;
        TrackLease::Read read; // ends before the lease is dropped
    };
    Held *held(Measurement *measurement, quint64 serial);

    Withdrawn m_onWithdrawn;
    // Before the leases: their withdrawal may set it until they are dropped.
    std::atomic<bool> m_withdrawn{false};
    std::vector<std::unique_ptr<Held>> m_held;
    RunLease *m_outer;
};
