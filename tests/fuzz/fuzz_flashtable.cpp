// The measurement allocation table, page by page.

#include "fuzzsupport.h"

#include "allocationtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = fuzz::bytes(data, size);
    AllocationTable::Table table;
    AllocationTable::parsePage(page, table, 0x1234, 3);
    // A second page over the same table, as the reader walks them.
    AllocationTable::parsePage(page.mid(int(size / 3)), table, 0x1234, 4);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QString why;
        AllocationTable::checkRange(it.value().first, it.value().second, &why);
    }
    return 0;
}
