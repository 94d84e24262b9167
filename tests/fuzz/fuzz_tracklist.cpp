// Track list files ("kqt"), with the tracks older lists embed.
// Read as its header only and in full, as the product reads it both ways; a list read is released
// as a measurement releases one. What the reader migrates (embedded tracks get files of their own)
// is cleared after each input, so every input meets the same data folder.

#include "fuzzsupport.h"

#include "tracklist.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString root = TrackList(0, 0).dataRoot();
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<TrackList>(
            data, size, [] { return new TrackList(0, 0); }, mode,
            [](TrackList *list) { list->clearTracks(); });
    // The released tracks go by deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(root).removeRecursively();
    return 0;
}
