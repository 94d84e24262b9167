#pragma once

#include <QString>

#include <atomic>

class QThread;
class Track;
class TrackList;

// The one place where tracks and track lists are made, and handed at once to
// the thread "TrackThread" they live in.
class TrackFactory
{
public:
    static TrackFactory *instance();

    // Keeps the thread that created tracks and lists live in and names it.
    // Call before the first track is made; without it objects stay where made.
    void setThread(QThread *thread, const QString &name);
    QThread *trackThread() const { return m_trackThread.load(); }

    static Track *createTrack(int trackType);
    static TrackList *createTrackList(quint64 deviceSerial, quint64 measurementId);

private:
    TrackFactory() = default;

    std::atomic<QThread *> m_trackThread{nullptr};
};
