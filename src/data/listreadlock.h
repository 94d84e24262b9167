#pragma once

#include "measurement.h"
#include "track.h"
#include "tracklist.h"

// A device's (or kit's) track list held for reading by a screen. A processing
// run holds the list for a whole stage group; the screens then get no data
// instead of a GUI thread that waits for the run.
class ListReadLock
{
public:
    ListReadLock(Measurement *measurement, quint64 serial)
        : m_list(measurement && serial ? measurement->findTrackList(serial) : nullptr)
    {
        m_locked = m_list && m_list->tryLock();
    }
    ~ListReadLock()
    {
        if (m_locked)
            m_list->unlock();
    }
    ListReadLock(const ListReadLock &) = delete;
    ListReadLock &operator=(const ListReadLock &) = delete;

    Track *track(quint16 trackId) const { return m_locked ? m_list->getTrack(trackId, false) : nullptr; }

private:
    TrackList *m_list;
    bool m_locked = false;
};
