#pragma once

#include "remoteinterface.h"

#include <QBluetoothServiceInfo>
#include <QBluetoothSocket>

#include <atomic>

class Blueman;
class BtSocket;

// Device link over an RFCOMM connection to a device's serial port service.
// A connect burst makes up to four attempts (the first and three retries)
// before the link reports failedToConnect. Bluetooth links are kept for the
// life of the manager and connected again and again.
class BTinterface : public RemoteInterface
{
    Q_OBJECT
public:
    BTinterface(quint64 address, Blueman *discovery, QObject *parent = nullptr);
    ~BTinterface() override;

    Q_INVOKABLE bool doConnect(bool connectBurst) override;
    Q_INVOKABLE bool doConnect() { return doConnect(false); }
    void doDisconnect() override;
    void write(QByteArray Message) override;
    int writePriority() const override { return 2; }
    QString identifier() const override;
    Q_INVOKABLE bool isConnected() const override;
    int interfaceType() const override { return BluetoothInterfaceType; }
    void shutdownLink() override;
    qint64 bytesAvailable() const override;

    Q_INVOKABLE bool isPaired() const;
    quint64 address() const { return m_address; }
    quint8 retryCount() const { return m_retryCount; }

    static constexpr quint8 RetryLimit = 3;

public slots:
    void init() override;
    void readData();
    void portReadyRead();
    void btSocketStateChanged(QBluetoothSocket::SocketState socketState);

private:
    void fillServiceInfo();

    const quint8 m_retryLimit = RetryLimit;
    int m_stateBeforeLast = 0;
    int m_lastState = 0;
    BtSocket *m_socket = nullptr;
    QBluetoothServiceInfo m_serviceInfo;
    const quint64 m_address;
    Blueman *m_discovery;
    quint8 m_retryCount = 0;
    bool m_connecting = false;
    // The socket state as last reported, for callers on other threads.
    std::atomic<int> m_socketState{0};
};
