// Kit files of the running edition.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "tempakit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<TempaKit>(
            data, size, [] { return new TempaKit(0); }, mode);
    return 0;
}
