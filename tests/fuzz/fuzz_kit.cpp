// Kit files of the edition's kit class.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "velorkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<VelorKit>(
            data, size, [] { return new VelorKit(0); }, mode);
    return 0;
}
