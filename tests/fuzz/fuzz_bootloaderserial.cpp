// The USB bootloader's answer to the serial request: whatever the port delivered after the request.

#include "fuzzsupport.h"

#include "bootloaderserialquery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const quint64 serial = BootloaderSerialQuery::serialFromAnswer(fuzz::bytes(data, size));
    // The serial's bytes, most significant first; nothing for no answer or one longer than a serial.
    quint64 expected = 0;
    if (size >= 1 && size <= 8) {
        for (size_t i = 0; i < size; ++i)
            expected = expected << 8 | data[i];
    }
    if (serial != expected)
        __builtin_trap();
    return 0;
}
