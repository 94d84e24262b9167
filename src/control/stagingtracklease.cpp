/*
 * Keeps a track list and a flag for its reach in one shared record, which the lease's lookup reads
 * and a release changes.
 */
#include "stagingtracklease.h"

StagingTrackLease::StagingTrackLease(quint64 serial, TrackList *list)
    : m_serial(serial), m_staged(std::make_shared<Staged>())
{
    m_staged->list = list;
    // The lookup captures the shared record and not this object, so it can still answer when the
    // object is gone.
    const std::shared_ptr<Staged> staged = m_staged;
    m_leases = std::make_shared<TrackLeases>([staged](quint64) {
        QList<TrackList *> lists;
        if (staged->reachable)
            lists << staged->list;
        return lists;
    });
    // The reader is stopped by whoever releases the list, not by the withdrawal.
    m_lease = m_leases->lease(serial);
}

bool StagingTrackLease::hold(const std::function<void()> &store)
{
    const TrackLease::Read read = m_lease.read();
    if (!read || read.lists().isEmpty())
        return false;
    store();
    return true;
}

bool StagingTrackLease::release(std::function<void()> free, bool reportLate)
{
    const std::shared_ptr<Staged> staged = m_staged;
    return m_leases->release(
        m_serial,
        [staged] {
            // From here the lookup yields no list, so a later hold() returns false without calling
            // store.
            staged->reachable = false;
            return staged->list;
        },
        std::move(free), reportLate);
}

bool StagingTrackLease::isReleased() const
{
    return m_lease.isWithdrawn();
}
