#pragma once

#include <QByteArray>
#include <QVector>

// The measurement header a device writes at the start of a recording (header page and live
// stream). Big-endian, CRC-16/ARC stored right after the bytes it covers:
//   static header (20): magic 0xDD88, device count, base frequency, measurement id, a 32-bit field,
//                       CRC over its first 18 bytes;
//   per device (10 + 6n): device id (8), track count n (2), per track: id (2), data width (1),
//                         down-sampling (2), configuration index (1);
//   CRC over all device headers together (2).

struct HeaderTrack
{
    quint16 trackId = 0;
    quint8 dataWidth = 0; // bytes per sample; 0: a track the host does not create
    quint16 downSampling = 0;
    quint8 configIndex = 0;

    bool operator==(const HeaderTrack &o) const
    {
        return trackId == o.trackId && dataWidth == o.dataWidth && downSampling == o.downSampling &&
               configIndex == o.configIndex;
    }
};

struct DeviceHeader
{
    quint64 deviceId = 0;
    QVector<HeaderTrack> tracks;
};

struct MeasurementHeader
{
    static constexpr quint16 kMagic = 0xDD88;
    static constexpr int kStaticSize = 20;

    quint16 baseFrequency = 0;
    quint64 measurementId = 0;
    quint32 reserved = 0; // written by the device, not interpreted by the host
    QVector<DeviceHeader> devices;
    int offset = -1; // where the header starts in the searched buffer
    int size = 0;    // bytes from the magic to the end of the device-header CRC

    // The device header of one device, or nullptr.
    const DeviceHeader *device(quint64 deviceId) const;

    // Decodes a header at offset of data. Every count is checked against the bytes present, so a
    // damaged header can neither read past the buffer nor make us allocate from its counts.
    static bool decodeAt(const QByteArray &data, int offset, MeasurementHeader &out);

    // Every header found in data, tried at every byte offset (a buffer of 16 bytes or fewer is not
    // searched), in the order of their offsets.
    static QVector<MeasurementHeader> findAll(const QByteArray &data);
};
