// Chunk files ("kqtc"): the samples of one piece of a track.
// Read as its header only and in full, as the product reads it both ways, and window by window as
// exports read stored scalar and vector chunks.

#include "fuzzsupport.h"

#include "chunkwindowreader.h"
#include "trackchunk.h"

#include <vector>

namespace {

// The windowed reader checks the file against the chunk its header scan found: that chunk is taken
// from the input's own header, so the fuzzer reaches the samples without guessing it.
void readInWindows(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QDataStream stream(input);
    Storable::prepareStream(stream);
    qint64 version = 0, measurementId = 0, deviceSerial = 0;
    qint32 trackId = 0, chunkIndex = 0, lowest = 0, highest = 0, count = 0;
    double lowestValue = 0.0, highestValue = 0.0;
    qint8 kind = 0;
    stream >> version >> measurementId >> deviceSerial >> trackId >> chunkIndex >> lowest >> highest >>
        lowestValue >> highestValue >> count >> kind;
    ChunkWindowReader::Header header;
    header.measurementId = quint64(measurementId);
    header.deviceSerial = quint64(deviceSerial);
    header.trackId = quint16(trackId);
    header.chunkIndex = chunkIndex;
    header.lowest = quint32(lowest);
    header.highest = quint32(highest);
    header.count = quint32(count);
    header.kind = kind;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(input);
    buffer->open(QIODevice::ReadOnly);
    ChunkWindowReader reader;
    if (reader.open(std::move(buffer), QStringLiteral("input"), header) != ChunkWindowReader::Ok)
        return;
    std::vector<quint32> numbers;
    std::vector<double> values;
    // Windows as wide as the header's range allows, then one going back.
    const quint64 span = quint64(header.highest) - quint64(qMin(header.lowest, header.highest)) + 1;
    const quint64 width = qMax<quint64>(1, span / 7);
    for (quint64 from = header.lowest; from <= header.highest; from += width) {
        numbers.clear();
        values.clear();
        if (reader.read(quint32(from), quint32(qMin<quint64>(from + width - 1, 0xFFFFFFFFu)), numbers,
                        values) != ChunkWindowReader::Ok)
            return;
    }
    reader.read(0, 0xFFFFFFFFu, numbers, values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int mode : {Storable::HeaderOnly, Storable::FullData})
        fuzz::readStored<TrackChunk>(
            data, size, [] { return new TrackChunk(nullptr, 0, 0, 0, 0, 0, 0, true, false); }, mode);
    readInWindows(data, size);
    return 0;
}
