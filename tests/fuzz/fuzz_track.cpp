// Track files ("kqst"): a track's description and columns.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<Track>(
            data, size, [] { return new Track(); }, mode);
    return 0;
}
