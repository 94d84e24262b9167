#pragma once

#include "deviceflash.h"

#include <QObject>
#include <QSet>

namespace devsim {

class SimDevice;

// Gives a simulated device its flash and the commands that read and erase it:
//   "<GetFlashPage>" + address (4)            -> "<SndFlashPage>" + 2048 bytes;
//   "<GetFlashPages>" + first (4) + last (4)  -> one "<SndFlashPage>" frame per page, first to last,
//                                                numbered on from the request's number;
//   "<DeleteBlock>" + address (4)             -> erases that block, "<OK>".
// An address outside the flash, or a range whose last page lies before its first, is refused with
// "<NOK>" and ERROR_FLASH_ADDRESS. The flash outlives unplugging: it belongs to the device.
class SimFlash : public QObject
{
    Q_OBJECT
public:
    static constexpr qint8 ErrorFlashAddress = -12;
    // Most pages one "<GetFlashPages>" request may ask for.
    static constexpr int MaxPagesPerRequest = 256;

    // Installs the flash commands on device (once; a second call returns the same flash).
    static SimFlash *install(SimDevice *device);
    // The flash installed on device, or nullptr.
    static SimFlash *of(const SimDevice *device);

    DeviceFlash &flash() { return m_flash; }
    const DeviceFlash &flash() const { return m_flash; }

    // Records spec into the flash; whether records carry their CRC follows the device's firmware
    // revision (above 170704000000). Updates the device's last address.
    RecordingInfo addRecording(RecordingSpec spec);

    // Fault: a device whose firmware does not check addresses answers a request for a page outside the
    // flash, or for a range that runs backwards, with one erased page instead of refusing it.
    void setAcceptsInvalidAddresses(bool accept) { m_acceptsInvalid = accept; }
    bool acceptsInvalidAddresses() const { return m_acceptsInvalid; }

    // Fault: the page at this address is left out of the next answer that would carry it (once).
    void dropPageOnce(quint32 packed) { m_dropOnce.insert(packed); }
    qint64 pagesServed() const { return m_pagesServed; }

    static bool firmwareWritesRecordCrc(const QByteArray &firmwareRevision);

signals:
    // A page went into an answer (before the answer is written).
    void pageServed(quint32 packedAddress, qint64 totalServed);

private:
    explicit SimFlash(SimDevice *device);

    SimDevice *m_device;
    DeviceFlash m_flash;
    QSet<quint32> m_dropOnce;
    qint64 m_pagesServed = 0;
    bool m_acceptsInvalid = false;
};

} // namespace devsim
