// Remembered interface records (paired Bluetooth adapters).
// Read as its header only and in full, as the product reads it both ways.

#include "fuzzsupport.h"

#include "interfacemodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<InterfaceItem>(
            data, size, [] { return new InterfaceItem(0, QString(), nullptr); }, mode);
    return 0;
}
