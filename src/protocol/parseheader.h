#pragma once

#include "measurementheader.h"
#include "message.h"

// Finds measurement headers in device data (a header page, the live stream) and reports each
// device header: its base frequency, its tracks and the end of its track list. The base of the
// header page reader and of the live-stream header listener; never sent by itself.
class ParseHeader : public Message
{
    Q_OBJECT
public:
    explicit ParseHeader(quint64 deviceSerial);

    // Searches every byte offset of buffer; reports each accepted header. True when one was.
    bool searchHeaders(const QByteArray &buffer);

signals:
    void BaseFrequencyFound(quint64 deviceSerial, quint64 MeasurementID, quint16 baseFrequency);
    void DeviceTrackFound(quint64 deviceSerial, quint64 MeasurementID, quint16 trackID, quint8 dataWidth,
                          quint16 downSampling, quint8 configIndex);
    void deviceTracksComplete(quint64 deviceSerial, quint64 MeasurementID);

protected:
    // Reports a found header; by default every device header in it. False: not taken.
    virtual bool reportHeader(const MeasurementHeader &header);
    void reportDevice(const MeasurementHeader &header, const DeviceHeader &device);
};
