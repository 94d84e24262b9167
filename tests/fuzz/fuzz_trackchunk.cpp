// Chunk files ("kqtc"): the samples of one piece of a track.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "trackchunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<TrackChunk>(
            data, size, [] { return new TrackChunk(nullptr, 0, 0, 0, 0, 0, 0, true, false); }, mode);
    return 0;
}
