#pragma once

// For tests and benchmarks that link the data layer: the data layer's threads as the application's
// root object makes them, and one pass of the chunk registry run in its own thread.

#include "korvanfactory.h"
#include "trackchunkregistry.h"
#include "trackthread.h"

#include <QString>
#include <QThread>

// Tracks and track lists in "TrackThread", the chunk registry in "TrackChunkRegistry", for the
// object's life; then the registry is back in the creating thread and new tracks stay where made.
struct DataThreads
{
    QThread tracks;
    QThread registry;
    DataThreads()
    {
        KorvanFactory::instance()->setThread(&tracks, QStringLiteral("TrackThread"));
        tracks.start();
        TrackChunkRegistry::instance()->setThread(&registry, QStringLiteral("TrackChunkRegistry"));
        registry.start();
    }
    ~DataThreads()
    {
        TrackChunkRegistry::instance()->moveBackTo(QThread::currentThread());
        registry.quit();
        registry.wait();
        KorvanFactory::instance()->setThread(nullptr, QString());
        stopTrackThread(tracks);
    }
};

// One pass of the registry in its thread (a blocking call, so the pass is over on return).// Returns the name
// of the thread the pass ran in.
inline QString registryPassInItsThread()
{
    TrackChunkRegistry *registry = TrackChunkRegistry::instance();
    QString passThread;
    QMetaObject::invokeMethod(
        registry,
        [registry, &passThread]() {
            passThread = QThread::currentThread()->objectName();
            registry->checkLoadedChunks();
        },
        Qt::BlockingQueuedConnection);
    return passThread;
}
