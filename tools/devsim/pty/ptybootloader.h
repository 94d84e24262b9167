#pragma once

#include <QObject>
#include <QString>

namespace devsim {

class PtyPort;
class SimBootloader;
class SimDevice;

// A device on a pseudo-terminal that can restart into its USB bootloader.
// On "<Reboot>" with mode 1 the device's port disappears and the bootloader
// appears on a port of its own; when the bootloader restarts the device with
// a new image, the bootloader's port goes and the device comes back on its
// own port reporting the image's revision. Pseudo-terminals carry no USB ids,
// so the bootloader's port is described by a file beside its link,
// "<link>.usbid", holding "10c4:8b43" (vendor and product id, hexadecimal).
class PtyBootloader : public QObject
{
    Q_OBJECT
public:
    PtyBootloader(SimDevice *device, PtyPort *devicePort, const QString &bootLinkPath,
                  QObject *parent = nullptr);
    ~PtyBootloader() override;

    SimBootloader *bootloader() const { return m_bootloader; }
    PtyPort *bootPort() const { return m_bootPort; }
    bool inBootloader() const;

    // What the reboot command does; public so a test can start with a device
    // that already waits in its bootloader.
    void enterBootloader();
    void leaveBootloader();

    static QString describingFile(const QString &linkPath) { return linkPath + QStringLiteral(".usbid"); }

signals:
    void enteredBootloader();
    void leftBootloader();

private:
    SimDevice *m_device;
    PtyPort *m_devicePort;
    PtyPort *m_bootPort;
    SimBootloader *m_bootloader;
};

} // namespace devsim
