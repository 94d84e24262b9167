#pragma once

#include "remoteinterface.h"

#include <QSerialPort>
#include <mutex>

#include <atomic>
#include <vector>

class QTimer;

// Device link over the virtual serial port a sensor device offers on USB.
// A port name that is an absolute path (a simulator pseudo-terminal listed in
// KORVAN_EXTRA_SERIAL_PORTS) is checked by the existence of that path, every
// other one by the system's list of serial ports.
class USBinterface : public RemoteInterface
{
    Q_OBJECT
public:
    explicit USBinterface(const QString &portName, QObject *parent = nullptr);
    ~USBinterface() override;

    bool doConnect(bool connectBurst) override;
    void doDisconnect() override;
    void write(QByteArray Message) override;
    int writePriority() const override { return 3; }
    QString identifier() const override { return m_portName; }
    bool isConnected() const override { return m_open.load(); }
    int interfaceType() const override { return UsbInterfaceType; }
    void shutdownLink() override;
    qint64 bytesAvailable() const override;

    static constexpr int CheckIntervalMs = 1000;
    // At most this many bytes (or what the port had buffered) are gathered for one delivery.
    static constexpr int MaxBytesPerDelivery = 256 * 1024;

public slots:
    void error(QSerialPort::SerialPortError error);
    void checkPort();
    void readData();
    void init() override;

private:
    bool portStillPresent() const;
    // Reads what else is waiting on the port, up to room bytes; the count read.
    qint64 readWaitingBytes(char *into, qint64 room);

    QSerialPort *m_port = nullptr;
    std::vector<char> m_readBuffer; // one delivery is gathered here
    std::mutex m_readLock;
    QTimer *m_checkTimer = nullptr;
    const QString m_portName;
    std::atomic<bool> m_open{false};
    bool m_disconnected = false;
    bool m_canReadWaiting = false; // the open port's descriptor does not block
};
