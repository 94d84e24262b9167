/*
 * Builds tracks and lists in the calling thread, then pushes each to the stored thread, if any.
 */
#include "trackfactory.h"

#include "track.h"
#include "tracklist.h"

#include <QThread>

TrackFactory *TrackFactory::instance()
{
    static TrackFactory factory;
    return &factory;
}

void TrackFactory::setThread(QThread *thread, const QString &name)
{
    if (thread)
        thread->setObjectName(name);
    m_trackThread.store(thread);
}

Track *TrackFactory::createTrack(int trackType)
{
    // The cast keeps the low 16 bits: 65537 would arrive as 1.
    Track *track = Track::instantiateTrack(quint16(trackType));
    if (QThread *thread = instance()->trackThread())
        track->moveToThread(thread);
    return track;
}

TrackList *TrackFactory::createTrackList(quint64 deviceSerial, quint64 measurementId)
{
    auto *list = new TrackList(deviceSerial, measurementId);
    // Qt lets only an object's current thread push it elsewhere, so this happens before the
    // pointer is returned.
    if (QThread *thread = instance()->trackThread())
        list->moveToThread(thread);
    return list;
}
