// The beacon white list file of the session ("BeaconWhiteList.json"): edited by hand or copied in
// from another machine.

#include "fuzzsupport.h"

#include "beaconwhitelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz::writeFile(BeaconWhiteList::filePath(), data, size))
        __builtin_trap();
    BeaconWhiteList list;
    const bool read = list.load();
    const QStringList entries = list.entries();
    if (!read && !entries.isEmpty())
        __builtin_trap();
    if (entries.size() > BeaconWhiteList::MaxEntries)
        __builtin_trap();
    for (const QString &entry : entries) {
        if (entry.size() > BeaconWhiteList::MaxEntryLength)
            __builtin_trap();
    }
    return 0;
}
