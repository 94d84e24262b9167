// Kit files of the data-logger edition.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "nembakit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<NembaKit>(
            data, size, [] { return new NembaKit(0); }, mode);
    return 0;
}
