// Device records: what is known of one sensor device.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "pebblodevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<PebbloDevice>(
            data, size, [] { return new PebbloDevice(); }, mode);
    return 0;
}
