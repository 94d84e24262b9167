// Track list files ("kqt"), with the tracks older lists embed.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "tracklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<TrackList>(
            data, size, [] { return new TrackList(0, 0); }, mode);
    return 0;
}
