#pragma once

#include "pagesinkguard.h"
#include "tracklease.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class TrackList;

// The fresh track list of one upload, which belongs to no measurement until it is swapped in, under
// leases of its own: the data-page reader stores each page inside a read of its lease, and the
// upload lets go of the list (to save it, or to drop it) only through release(), which withdraws
// that lease and waits for the page under way.
class StagingTrackLease : public PageSinkGuard
{
public:
    StagingTrackLease(quint64 serial, TrackList *list);

    bool hold(const std::function<void()> &store) override;
    // In the list's thread. Takes the list out of the reader's reach, waits (bounded) for a page
    // being stored, then runs free (if given). False when the store did not end in time: free then
    // runs when it ends, in the reader's thread; reportLate false leaves saying so to the caller.
    bool release(std::function<void()> free = {}, bool reportLate = true);
    bool isReleased() const;
    // The leases themselves (tests hold a page's store across a release with them).
    std::shared_ptr<TrackLeases> leases() const { return m_leases; }

private:
    const quint64 m_serial;
    struct Staged
    {
        TrackList *list = nullptr;
        bool reachable = true; // false once released: reads find nothing
    };
    // Read and written with the leases locked. A second release (a drop after a save that failed)
    // still names the list, so it waits for a store that outlasted the first.
    std::shared_ptr<Staged> m_staged;
    std::shared_ptr<TrackLeases> m_leases;
    TrackLease m_lease;
};
