/*
 * Finds and decodes measurement headers inside a larger block of bytes. findAll tries one offset
 * after another, and decodeAt accepts one only if the magic, both CRCs and the counts hold. A
 * position runs forward through the device headers and their tracks, and each count is checked
 * against the bytes left before storage is reserved for it. The result is built in a local header,
 * so the caller's changes only on success.
 */
#include "measurementheader.h"

#include "logcategories.h"
#include "utils.h"

#include <QtEndian>

// The pointer leads into devices and is valid only while that vector stays unchanged. If an id
// occurs twice, the first entry wins.
const DeviceHeader *MeasurementHeader::device(quint64 deviceId) const
{
    for (const DeviceHeader &d : devices) {
        if (d.deviceId == deviceId)
            return &d;
    }
    return nullptr;
}

bool MeasurementHeader::decodeAt(const QByteArray &data, int offset, MeasurementHeader &out)
{
    const int size = data.size();
    // Subtracting on the right keeps a large offset from overflowing; with fewer than 20 bytes the
    // right side is negative and every offset is refused.
    if (offset < 0 || offset > size - kStaticSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    if (qFromBigEndian<quint16>(p) != kMagic ||
        crc16(reinterpret_cast<const char *>(p), 18) != qFromBigEndian<quint16>(p + 18))
        return false;

    MeasurementHeader h;
    const int deviceCount = qFromBigEndian<quint16>(p + 2);
    h.baseFrequency = qFromBigEndian<quint16>(p + 4);
    h.measurementId = qFromBigEndian<quint64>(p + 6);
    h.reserved = qFromBigEndian<quint32>(p + 14);
    h.offset = offset;
    qCDebug(lcUpload()).noquote() << "Parsed static header. measurementID: " +
                                         idToHexString(h.measurementId) +
                                         " baseFrequency:  " + QString::number(h.baseFrequency) +
                                         " number of devices: " + QString::number(deviceCount);

    // Each device header takes at least 10 bytes and the closing CRC 2 more.
    const int dynamicStart = offset + kStaticSize;
    int pos = dynamicStart;
    // (Checked before dividing: a negative room would truncate to 0 and let a header without
    // device headers take its CRC from behind the buffer.)
    if (size - pos < 2 || deviceCount > (size - pos - 2) / 10)
        return false;
    h.devices.reserve(deviceCount);
    for (int d = 0; d < deviceCount; ++d) {
        // Checked again for each device, since the tracks of earlier ones have used room that the
        // first check counted as free.
        if (pos + 10 + 2 > size)
            return false;
        const auto *q = reinterpret_cast<const uchar *>(data.constData()) + pos;
        DeviceHeader device;
        device.deviceId = qFromBigEndian<quint64>(q);
        const int trackCount = qFromBigEndian<quint16>(q + 8);
        pos += 10;
        qCDebug(lcUpload()).noquote() << "Dynamic header. DeviceID: " + idToHexString(device.deviceId) +
                                             " Number of Tracks: " + QString::number(trackCount);
        // Two bytes are set aside for the closing CRC: with 20 left, (20 - 2) / 6 allows 3 tracks,
        // and a count of 4 is refused.
        if (trackCount > (size - pos - 2) / 6)
            return false;
        device.tracks.reserve(trackCount);
        for (int t = 0; t < trackCount; ++t, pos += 6) {
            const auto *r = reinterpret_cast<const uchar *>(data.constData()) + pos;
            HeaderTrack track;
            track.trackId = qFromBigEndian<quint16>(r);
            track.dataWidth = r[2];
            track.downSampling = qFromBigEndian<quint16>(r + 3);
            track.configIndex = r[5];
            device.tracks.append(track);
        }
        qCDebug(lcUpload()).noquote()
            << "Dynamic header. parsed number of tracks: " + QString::number(trackCount);
        h.devices.append(device);
    }
    if (pos + 2 > size)
        return false;
    const auto *base = reinterpret_cast<const uchar *>(data.constData());
    const bool ok =
        crc16(data.constData() + dynamicStart, pos - dynamicStart) == qFromBigEndian<quint16>(base + pos);
    qCDebug(lcUpload()).noquote() << "Nr of dynamic headers parsed: " + QString::number(quint8(deviceCount)) +
                                         " Headers ok?: " + (ok ? "true" : "false");
    if (!ok)
        return false;
    // Two devices with 3 and 1 tracks give 20 + 28 + 16 + 2 = 66 bytes.
    h.size = pos + 2 - offset;
    out = h;
    return true;
}

QVector<MeasurementHeader> MeasurementHeader::findAll(const QByteArray &data)
{
    QVector<MeasurementHeader> found;
    const int size = data.size();
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    // The bound also keeps p[i + 1] inside the data; decodeAt refuses starts with fewer than 20
    // bytes left.
    for (int i = 0; i < size - 16; ++i) {
        // Cheap test first: almost every offset fails on the magic.
        if (p[i] != 0xDD || p[i + 1] != 0x88)
            continue;
        MeasurementHeader h;
        if (decodeAt(data, i, h))
            found.append(h);
    }
    return found;
}
