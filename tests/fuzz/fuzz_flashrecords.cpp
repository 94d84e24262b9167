// Sample records of the data pages and the live stream. The first bytes set
// the slot layout (as a header would), the rest are the records.

#include "checkingsink.h"
#include "fuzzsupport.h"

#include "samplerecordparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int slotCount = data[0] % (SampleRecordParser::kSlotCount + 2);
    const bool withCrc = data[1] & 1;
    size_t at = 2;
    QVector<quint8> widths;
    for (int i = 0; i < slotCount && at < size; ++i, ++at)
        widths.append(quint8(data[at] % 16));
    fuzz::CheckingSink sink;
    SampleRecordParser parser;
    parser.setSlotWidths(widths);
    parser.setRecordsCarryCrc(withCrc);
    for (int slot = 0; slot < SampleRecordParser::kSlotCount; slot += 2)
        parser.setSink(slot, &sink);
    const QByteArray records = fuzz::bytes(data + at, size - at);
    parser.parse(records, 0, records.size());
    // Ranges that do not cover the whole buffer.
    if (records.size() > 8)
        parser.parse(records, 3, records.size() - 5);
    return 0;
}
