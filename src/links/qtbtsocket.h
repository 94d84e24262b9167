/*
 * Declares the BtSocket adapter that create() falls back to when no factory is installed.
 */
#pragma once

#include "btsocket.h"

#include <QBluetoothSocket>

// BtSocket over an RFCOMM QBluetoothSocket.
class QtBtSocket : public BtSocket
{
    Q_OBJECT
public:
    explicit QtBtSocket(QObject *parent = nullptr);
    ~QtBtSocket() override;

    int state() const override;
    void connectToService(const QBluetoothServiceInfo &service) override;
    void disconnectFromService() override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    QString peerAddressText() const override;

private:
    // A child of this object, so QObject deletes it and it follows a move to another thread.
    QBluetoothSocket *m_socket;
};
