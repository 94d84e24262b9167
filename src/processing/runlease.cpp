#include "runlease.h"

#include "measurement.h"
#include "track.h"
#include "tracklist.h"

namespace {

thread_local RunLease *t_current = nullptr;

} // namespace

RunLease::RunLease(Withdrawn onWithdrawn) : m_onWithdrawn(std::move(onWithdrawn)), m_outer(t_current)
{
    t_current = this;
}

RunLease::~RunLease()
{
    t_current = m_outer;
    // Reads end before their leases go (Held's order), the last one frees what a release left.
    m_held.clear();
}

RunLease *RunLease::current()
{
    return t_current;
}

bool RunLease::currentWithdrawn()
{
    const RunLease *run = t_current;
    return run && run->isWithdrawn();
}

RunLease::Held *RunLease::held(Measurement *measurement, quint64 serial)
{
    // A withdrawn run gets nothing more: the read it still holds keeps the released lists alive
    // until it ends, not for it to go on writing into them.
    if (isWithdrawn() || !measurement || serial == 0)
        return nullptr;
    for (const auto &entry : m_held) {
        if (entry->measurement == measurement && entry->serial == serial)
            return entry->read ? entry.get() : nullptr;
    }
    auto entry = std::make_unique<Held>();
    entry->measurement = measurement;
    entry->serial = serial;
    const std::shared_ptr<TrackLeases> leases = measurement->trackLeases();
    TrackLeases *const of = leases.get();
    const auto withdrawn = [this, measurement, of] {
        m_withdrawn.store(true);
        if (m_onWithdrawn)
            m_onWithdrawn(measurement, of->isClosing());
    };
    entry->lease = measurement->leaseTracks(serial, withdrawn);
    entry->read = entry->lease.read();
    Held *const taken = entry.get();
    m_held.push_back(std::move(entry));
    if (!taken->read) {
        // Withdrawn before the run got to it: the run's outcome is the same.
        withdrawn();
        return nullptr;
    }
    return taken;
}

TrackList *RunLease::list(Measurement *measurement, quint64 serial)
{
    Held *entry = held(measurement, serial);
    return entry ? entry->read.list(serial) : nullptr;
}

TrackList *RunLease::listMade(Measurement *measurement, quint64 serial)
{
    Held *entry = held(measurement, serial);
    if (!entry)
        return nullptr;
    if (TrackList *found = entry->read.list(serial))
        return found;
    // Made under the read; a fresh read covers it before the earlier one ends, so nothing the run
    // holds is ever without a read.
    measurement->getTrackList(serial);
    TrackLease::Read fresh = entry->lease.read();
    if (!fresh) {
        m_withdrawn.store(true);
        return nullptr;
    }
    entry->read = std::move(fresh);
    return entry->read.list(serial);
}

Track *RunLease::replaceTrack(Measurement *measurement, quint64 serial, Track *replacement)
{
    Held *entry = held(measurement, serial);
    TrackList *target = entry ? entry->read.list(serial) : nullptr;
    if (!target) {
        if (replacement)
            replacement->deleteLater();
        return nullptr;
    }
    const TrackLease::OwnRelease own(entry->lease);
    return target->AddTrack(replacement, true);
}
