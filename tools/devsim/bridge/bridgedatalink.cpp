#include "bridgedatalink.h"

#include "simdevice.h"

#include <QDebug>
#include <QTcpSocket>

namespace devsim {

BridgeDataLink::BridgeDataLink(SimDevice *device, QTcpSocket *socket, QObject *parent)
    : QObject(parent), m_device(device), m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &BridgeDataLink::readFromHost);
}

BridgeDataLink::~BridgeDataLink()
{
    if (m_device->pipe() == this)
        m_device->setPipe(nullptr);
    m_socket->disconnect(this);
    m_socket->abort();
}

void BridgeDataLink::readFromHost()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_bytesFromHost += bytes.size();
    // The device answers on the link the request came in on, then goes
    // back to the link it had (its USB port, if plugged); without one it
    // keeps this link for what it sends unasked.
    DevicePipe *previous = m_device->pipe();
    m_device->setPipe(this);
    m_device->receiveFromHost(bytes);
    if (m_device->pipe() == this && previous)
        m_device->setPipe(previous);
}

void BridgeDataLink::writeToHost(const QByteArray &bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_socket->bytesToWrite() > MaxPendingOutput) {
        qWarning() << "devsim: host does not read the bridge link, dropping output";
        return;
    }
    m_socket->write(bytes);
}

} // namespace devsim
