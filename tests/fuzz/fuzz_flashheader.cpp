// Measurement headers in a header page or the live stream.

#include "fuzzsupport.h"

#include "measurementheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = fuzz::bytes(data, size);
    const QVector<MeasurementHeader> headers = MeasurementHeader::findAll(page);
    for (const MeasurementHeader &header : headers) {
        if (header.offset < 0 || header.offset + header.size > page.size())
            __builtin_trap(); // a header lies inside what was searched
        header.device(0x1234);
    }
    MeasurementHeader at;
    MeasurementHeader::decodeAt(page, 0, at);
    return 0;
}
