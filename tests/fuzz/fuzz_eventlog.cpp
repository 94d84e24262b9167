// Event log pages.

#include "fuzzsupport.h"

#include "eventlogpage.h"

// Parses the input as one page, then formats each entry found, so both steps meet arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVector<EventLogEntry> entries = EventLogPage::parse(fuzz::bytes(data, size));
    for (const EventLogEntry &entry : entries)
        entry.logLine();
    return 0;
}
