// The host-software index as the update server sends it.

#include "fuzzsupport.h"

#include "hostupdateindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const HostUpdateIndex index = HostUpdateIndex::parse(fuzz::bytes(data, size));
    // Whatever the index says, the file taken is a plain archive name.
    if (index.newestFile.contains(QLatin1Char('/')) || index.newestFile.contains(QLatin1String("..")))
        __builtin_trap();
    if (!index.valid && !index.entries.isEmpty())
        __builtin_trap();
    return 0;
}
