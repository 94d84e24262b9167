#pragma once

#include "devicepipe.h"

#include <QObject>

class QTcpSocket;

namespace devsim {

class SimDevice;

// One device's data connection through a WiFi bridge. A device may be on
// another link too (its USB port): what the host sends here is answered here.
class BridgeDataLink : public QObject, public DevicePipe
{
    Q_OBJECT
public:
    static constexpr qint64 MaxPendingOutput = 1024 * 1024;

    BridgeDataLink(SimDevice *device, QTcpSocket *socket, QObject *parent = nullptr);
    ~BridgeDataLink() override;

    SimDevice *device() const { return m_device; }
    QTcpSocket *socket() const { return m_socket; }
    qint64 bytesFromHost() const { return m_bytesFromHost; }

    void writeToHost(const QByteArray &bytes) override;

private:
    void readFromHost();

    SimDevice *m_device;
    QTcpSocket *m_socket;
    qint64 m_bytesFromHost = 0;
};

} // namespace devsim
