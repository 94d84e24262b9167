#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpSocket;
class QUdpSocket;

namespace devsim {

class SimDevice;
class BridgeDataLink;

// A WiFi bridge box carrying simulated devices to the host over TCP, as a
// real bridge does: once it knows the host (given, or from the host's UDP
// announcement) it opens one heartbeat connection and one data connection
// per device, and answers every "HEARTBEAT" with "HEARTBEAT" and its link
// quality byte. It can be told to stop answering, as a bridge out of range.
class WifiBridge : public QObject
{
    Q_OBJECT
public:
    struct Ports
    {
        quint16 data = 23456;
        quint16 heartBeat = 23457;
    };

    explicit WifiBridge(QObject *parent = nullptr);
    ~WifiBridge() override;

    // Devices are connected when the bridge connects (or at once when it is connected).
    void addDevice(SimDevice *device);
    // Opens the connections to the host.
    void connectToHost(const QHostAddress &host, Ports ports);
    // Waits for "Announcing Host" on the port of the given address and then
    // connects to its sender; false when the port cannot be bound.
    bool listenForAnnouncements(const QHostAddress &address, quint16 port, Ports ports);
    quint16 announcementPort() const;
    // Closes every connection.
    void disconnectFromHost();

    void setQuality(qint8 quality) { m_quality = quality; }
    void setHeartBeatAnswered(bool answered) { m_answerHeartBeats = answered; }
    int heartBeatsReceived() const { return m_heartBeatsReceived; }
    bool isConnected() const;
    // Bytes the host wrote to a device through this bridge.
    qint64 bytesFromHost(SimDevice *device) const;
    QHostAddress host() const { return m_host; }

signals:
    void heartBeatReceived();
    void announcementReceived(QHostAddress host);

private:
    void readHeartBeats();
    void readAnnouncements();
    void connectDevice(SimDevice *device);

    QList<SimDevice *> m_devices;
    QList<BridgeDataLink *> m_links;
    QTcpSocket *m_heartBeat = nullptr;
    QUdpSocket *m_announcements = nullptr;
    QHostAddress m_host;
    Ports m_ports;
    QByteArray m_heartBeatInput;
    qint8 m_quality = 42;
    bool m_answerHeartBeats = true;
    int m_heartBeatsReceived = 0;
};

} // namespace devsim
