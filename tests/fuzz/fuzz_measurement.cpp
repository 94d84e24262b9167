// Measurement files: the record of one recording.
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<Measurement>(
            data, size, [] { return new Measurement(nullptr, 0); }, mode);
    return 0;
}
