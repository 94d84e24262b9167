#pragma once

// Ending a track thread that a test started itself.

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Releases hand the deletion of tracks and lists to the application's thread (this one), which hands
// it on to the tracks' own thread after its current step. Runs those hand-overs now, lets the track
// thread delete what it was given, and only then ends it; what it did is ordered before this thread
// goes on in terms the race checker sees (Qt's own locks are hidden from it).
inline void stopTrackThread(QThread &thread)
{
    if (thread.isRunning()) {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        static std::mutex handOver;
        std::atomic<bool> drained{false};
        auto *anchor = new QObject;
        anchor->moveToThread(&thread);
        {
            std::lock_guard<std::mutex> made(handOver);
            QMetaObject::invokeMethod(
                anchor,
                [&drained, anchor] {
                    std::unique_lock<std::mutex> read(handOver);
                    std::atomic<bool> *const done = &drained;
                    QObject *const self = anchor;
                    read.unlock();
                    self->deleteLater();
                    done->store(true);
                },
                Qt::QueuedConnection);
        }
        // The track thread needs nothing of this one to get there; one the test left blocked ends
        // as it can.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!drained.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::lock_guard<std::mutex> seen(handOver);
    }
    thread.quit();
    thread.wait();
}
