// Heart-rate belt records.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "heartratebelt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<HrBeltDevice>(
            data, size, [] { return new HrBeltDevice(); }, mode);
    return 0;
}
