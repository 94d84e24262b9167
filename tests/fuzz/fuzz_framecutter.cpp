// Frame cutter: a link's receive buffer filled with whatever a peer sends,
// in pieces whose sizes come from the input.

#include "framecutter.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray buffer;
    size_t at = 0;
    while (at < size) {
        // First byte of each piece: its length.
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        buffer.append(reinterpret_cast<const char *>(data + at + 1), int(length));
        at += 1 + length;
        const QList<QByteArray> frames = FrameCutter::cut(buffer);
        for (const QByteArray &frame : frames) {
            if (!frame.contains("</msg>\r\n"))
                __builtin_trap(); // a piece always ends at an end marker
        }
        FrameCutter::trim(buffer);
        if (buffer.size() > FrameCutter::MaxBufferedBytes)
            __builtin_trap();
    }
    return 0;
}
