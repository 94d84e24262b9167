#pragma once

#include "devicepipe.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace devsim {

class SimDevice;

// One simulated device behind a pseudo-terminal in raw mode, as a USB serial
// port. The port is reached through a symbolic link whose path stays the
// same for the device's whole life: unplugging closes the terminal and
// removes the link, plugging in again makes a new terminal under the same
// path. Until the host has opened the port the front end keeps a handle of
// its own on the terminal's device side, since reads of the controlling side
// fail while nobody holds it.
class PtyPort : public QObject, public DevicePipe
{
    Q_OBJECT
public:
    // Bytes of answers kept while the host does not read; a host that lets
    // more pile up loses the oldest.
    static constexpr int MaxPendingOutput = 1024 * 1024;

    PtyPort(SimDevice *device, const QString &linkPath, QObject *parent = nullptr);
    ~PtyPort() override;

    bool plug();
    void unplug();
    bool isPlugged() const { return m_master >= 0; }
    // The stable path the host opens.
    QString linkPath() const { return m_linkPath; }
    // The terminal the link points to now (empty while unplugged).
    QString terminalPath() const { return m_terminalPath; }
    SimDevice *device() const { return m_device; }
    // The host has the port open (it has written to it, and not closed it since).
    bool hostHasOpened() const { return m_ownDeviceSide < 0 && isPlugged(); }
    QString errorString() const { return m_error; }

    void writeToHost(const QByteArray &bytes) override;

signals:
    void hostOpened();
    void hostClosed();
    void pluggedIn();
    void unplugged();

private:
    void readFromHost();
    void flushOutput();
    bool openOwnDeviceSide();
    void closeOwnDeviceSide();
    bool fail(const QString &what);

    SimDevice *m_device;
    const QString m_linkPath;
    QString m_terminalPath;
    int m_master = -1;
    int m_ownDeviceSide = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pendingOutput;
    QString m_error;
};

} // namespace devsim
