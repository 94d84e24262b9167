/*
 * Turns measurement headers found in raw device bytes into signals. searchHeaders passes each
 * header to reportHeader, which a subclass may override to refuse it, and reportDevice emits the
 * signals for one device header.
 */
#include "parseheader.h"

#include "logcategories.h"
#include "utils.h"

ParseHeader::ParseHeader(quint64 deviceSerial) : Message(deviceSerial)
{
    m_commandTag = QByteArrayLiteral("<NeverNeededAsItIsAListenerMesssage>");
}

bool ParseHeader::searchHeaders(const QByteArray &buffer)
{
    bool found = false;
    for (const MeasurementHeader &header : MeasurementHeader::findAll(buffer)) {
        // Called for each header, even after one was accepted, because the call itself emits the
        // signals.
        if (reportHeader(header))
            found = true;
    }
    return found;
}

bool ParseHeader::reportHeader(const MeasurementHeader &header)
{
    // A header without device headers names no device to report for.
    for (const DeviceHeader &device : header.devices)
        reportDevice(header, device);
    return !header.devices.isEmpty();
}

// Signals carry the device id from the header, not this message's own serial, as one header can
// list several devices. Receivers can rely on the order: base frequency, tracks, then completion.
void ParseHeader::reportDevice(const MeasurementHeader &header, const DeviceHeader &device)
{
    emit BaseFrequencyFound(device.deviceId, header.measurementId, header.baseFrequency);
    for (const HeaderTrack &t : device.tracks) {
        qCDebug(lcUpload).noquote() << "Track: " + QString::number(t.trackId, 16) +
                                           " downSampling: " + QString::number(t.downSampling) +
                                           " dataWidth: " + QString::number(t.dataWidth) +
                                           " configIndex: " + QString::number(t.configIndex);
        emit DeviceTrackFound(device.deviceId, header.measurementId, t.trackId, t.dataWidth, t.downSampling,
                              t.configIndex);
    }
    emit deviceTracksComplete(device.deviceId, header.measurementId);
}
