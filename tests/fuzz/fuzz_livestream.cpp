// A device's live stream as it arrives over a link: the measurement header, then packets of sample
// records. The first byte sets how the stream is cut into pieces (low 7 bits + 1 bytes each) and
// whether records carry a CRC (high bit); the rest is the stream. As the live controller does, the
// slot layout is taken from the header the header listener found.

#include "checkingsink.h"
#include "fuzzsupport.h"

#include "livestream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int piece = (data[0] & 0x7f) + 1;
    const bool withCrc = data[0] & 0x80;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    LiveStreamParseHeader header(0x1234);
    QVector<quint8> widths;
    QObject::connect(&header, &ParseHeader::DeviceTrackFound,
                     [&widths](quint64, quint64, quint16, quint8 width, quint16, quint8) {
                         if (width > 0)
                             widths.append(width);
                     });
    int at = 0;
    while (at < stream.size() && !header.isDone()) {
        header.tryToParseStream(stream.mid(at, piece));
        at += piece;
    }

    fuzz::CheckingSink sink;
    ParseLiveStream live(0x1234, 0x42);
    live.setSlotWidths(widths);
    live.setRecordsCarryCrc(withCrc);
    for (int slot = 0; slot < widths.size(); ++slot)
        live.setSlotSink(slot, &sink);
    // Everything, also what the header listener saw: a stream joined mid-way starts anywhere.
    for (int from = 0; from < stream.size(); from += piece)
        live.tryToParseStream(stream.mid(from, piece));
    if (live.packetsDecoded() < 0 || live.packetErrors() < 0)
        __builtin_trap();
    return 0;
}
