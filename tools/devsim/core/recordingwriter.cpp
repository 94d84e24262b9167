#include "recordingwriter.h"

#include "pitchwalk.h"
#include "seedmix.h"
#include "simcardioshirt.h"

namespace devsim {

namespace {

// Recorded tracks: those with a non-zero width, in header order (their slot order).
QVector<int> recordedTracks(const QVector<RecordedTrack> &tracks)
{
    QVector<int> indexes;
    for (int i = 0; i < tracks.size() && indexes.size() < 16; ++i) {
        if (tracks[i].width > 0)
            indexes.append(i);
    }
    return indexes;
}

} // namespace

QByteArray RecordingWriter::sampleBytes(quint64 seed, quint16 trackId, quint32 sampleNumber, int width)
{
    QByteArray out;
    out.reserve(width);
    const quint64 key = seed ^ (quint64(trackId) << 40) ^ sampleNumber;
    // A shirt's ECG channels carry a heartbeat, not noise.
    if (SimCardioShirt::isEcgTrack(trackId) && width == SimCardioShirt::SampleWidth)
        return SimCardioShirt::ecgBytes(seed, trackId, sampleNumber);
    if (trackId == StepsPerEpochTrack) {
        // The firmware's own step count of a 2-s epoch: a wearer who walks takes a few steps, so
        // the value stays within what legs do instead of spanning the whole field.
        const quint64 steps = splitMix64(key) % (MaxStepsPerEpoch + 1);
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            out.append(char(shift < 64 ? (steps >> shift) & 0xFF : 0));
        return out;
    }
    for (quint64 chunk = 0; out.size() < width; ++chunk) {
        const quint64 bits = splitMix64(key + chunk * 0x632BE59BD9B4E019ULL);
        for (int b = 0; b < 8 && out.size() < width; ++b)
            out.append(char((bits >> (8 * b)) & 0xFF));
    }
    return out;
}

quint16 RecordingWriter::flagsAt(const QVector<RecordedTrack> &tracks, quint32 sampleNumber)
{
    quint16 flags = 0;
    const QVector<int> recorded = recordedTracks(tracks);
    for (int slot = 0; slot < recorded.size(); ++slot) {
        const RecordedTrack &t = tracks[recorded[slot]];
        if (t.downSampling <= 1 || sampleNumber % t.downSampling == 0)
            flags |= quint16(1u << slot);
    }
    return flags;
}

QByteArray RecordingWriter::headerBytes(const RecordingSpec &spec, quint64 deviceSerial)
{
    if (spec.garbageHeader) {
        QByteArray junk;
        for (int i = 0; junk.size() < FlashImage::kPageSize; ++i)
            appendBigEndian(junk, splitMix64(spec.seed * 31 + quint64(i)), 8);
        return junk;
    }
    QByteArray fixed;
    appendBigEndian(fixed, 0xDD88, 2);
    appendBigEndian(fixed, 1, 2); // one device header: this device
    appendBigEndian(fixed, spec.baseFrequency, 2);
    appendBigEndian(fixed, spec.measurementId, 8);
    appendBigEndian(fixed, quint32(spec.seed), 4);
    appendBigEndian(fixed, deviceCrc16(fixed), 2);

    QByteArray dynamic;
    appendBigEndian(dynamic, deviceSerial, 8);
    appendBigEndian(dynamic, quint64(spec.tracks.size()), 2);
    for (const RecordedTrack &t : spec.tracks) {
        appendBigEndian(dynamic, t.trackId, 2);
        appendBigEndian(dynamic, t.width, 1);
        appendBigEndian(dynamic, t.downSampling, 2);
        appendBigEndian(dynamic, t.configIndex, 1);
    }
    appendBigEndian(dynamic, deviceCrc16(dynamic), 2);
    return fixed + dynamic;
}

QByteArray RecordingWriter::recordBytes(const RecordingSpec &spec, quint32 sampleNumber)
{
    const quint16 flags = flagsAt(spec.tracks, sampleNumber);
    QByteArray flagBytes;
    appendBigEndian(flagBytes, flags, 2);
    QByteArray body;
    appendBigEndian(body, sampleNumber, 4);
    const QVector<int> recorded = recordedTracks(spec.tracks);
    for (int slot = 0; slot < recorded.size(); ++slot) {
        if (flags & (1u << slot)) {
            const RecordedTrack &t = spec.tracks[recorded[slot]];
            // Positions and anchor statistics follow a player on the pitch; other widths stay noise.
            const QByteArray walk =
                PitchWalk::bytes(spec.seed, t.trackId, sampleNumber, spec.baseFrequency, t.width);
            if (spec.magnetometer.active && SimMagnetometer::plays(t.trackId))
                body +=
                    spec.magnetometer.bytes(spec.seed, t.trackId, sampleNumber, spec.baseFrequency, t.width);
            else if (!walk.isEmpty())
                body += walk;
            else
                body += sampleBytes(spec.seed, t.trackId, sampleNumber, t.width);
        }
    }
    QByteArray out = flagBytes;
    quint16 flagsCrc = deviceCrc16(flagBytes);
    if (spec.badHeadSamples.contains(sampleNumber))
        flagsCrc = quint16(~flagsCrc);
    appendBigEndian(out, flagsCrc, 2);
    out += body;
    if (spec.recordCrc) {
        quint16 crc = deviceCrc16(body);
        if (spec.badCrcSamples.contains(sampleNumber))
            crc = quint16(~crc);
        appendBigEndian(out, crc, 2);
    }
    return out;
}

RecordingInfo RecordingWriter::write(FlashImage &flash, quint32 headerPage, quint64 deviceSerial,
                                     const RecordingSpec &spec)
{
    RecordingInfo info;
    info.measurementId = spec.measurementId;
    info.headerPage = headerPage;
    info.stopPage = headerPage;
    info.firstSample = spec.firstSampleNumber;
    info.lastSample = spec.firstSampleNumber;
    info.samplesPerTrack.fill(0, spec.tracks.size());
    if (!FlashImage::isValid(headerPage)) {
        info.error = QStringLiteral("header page outside the flash");
        return info;
    }
    const QVector<int> recorded = recordedTracks(spec.tracks);
    int maxRecord = 10;
    for (int index : recorded)
        maxRecord += spec.tracks[index].width;
    if (maxRecord > FlashImage::kPageSize) {
        info.error = QStringLiteral("a record of %1 bytes does not fit in a page").arg(maxRecord);
        return info;
    }
    flash.program(headerPage, 0, headerBytes(spec, deviceSerial).left(FlashImage::kPageSize));
    const bool bySamples = spec.sampleCount > 0;
    if ((!bySamples && spec.dataPages <= 0) || recorded.isEmpty()) {
        info.ok = true;
        return info;
    }

    quint32 page = headerPage;
    QByteArray buffer;
    QVector<quint32> bufferSamples;
    quint32 sampleNumber = spec.firstSampleNumber;
    bool any = false;
    const quint64 endSample = quint64(spec.firstSampleNumber) + spec.sampleCount;
    while (bySamples ? (sampleNumber < endSample || !buffer.isEmpty()) : info.dataPages < spec.dataPages) {
        if (bySamples && sampleNumber >= endSample) {
            // The recording stopped: its last page is written partly filled.
            page = FlashImage::nextPage(page);
            flash.program(page, 0, buffer);
            ++info.dataPages;
            buffer.clear();
            break;
        }
        const quint16 flags = flagsAt(spec.tracks, sampleNumber);
        if (flags == 0) {
            ++sampleNumber;
            continue;
        }
        const QByteArray record = recordBytes(spec, sampleNumber);
        if (buffer.size() + record.size() > FlashImage::kPageSize) {
            page = FlashImage::nextPage(page);
            if (spec.damagedPages.contains(info.dataPages)) {
                // A page gone bad: it reads back inverted, its padding included.
                QByteArray bad = buffer + QByteArray(FlashImage::kPageSize - buffer.size(), char(0xFF));
                for (char &c : bad)
                    c = char(~c);
                flash.program(page, 0, bad);
                int readable = bad.size();
                while (readable > 0 && quint8(bad.at(readable - 1)) == 0xFF)
                    --readable;
                info.damagedBytes += readable;
                for (quint32 lost : qAsConst(bufferSamples))
                    info.lostSamples.insert(lost);
            } else {
                flash.program(page, 0, buffer); // the rest of the page stays erased (0xFF)
            }
            ++info.dataPages;
            buffer.clear();
            bufferSamples.clear();
            continue; // the record goes to the next page, if there is one
        }
        if (spec.badHeadSamples.contains(sampleNumber)) {
            info.lostSamples.insert(sampleNumber);
            info.damagedBytes += record.size();
        }
        bufferSamples.append(sampleNumber);
        buffer += record;
        for (int slot = 0; slot < recorded.size(); ++slot) {
            if (flags & (1u << slot))
                ++info.samplesPerTrack[recorded[slot]];
        }
        if (!any)
            info.firstSample = sampleNumber;
        any = true;
        info.lastSample = sampleNumber;
        ++info.records;
        ++sampleNumber;
    }
    info.stopPage = page;
    info.ok = true;
    return info;
}

} // namespace devsim
