#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;
class QUdpSocket;

// Listens for the UDP reports of Bluetooth beacon scanners (the anchors) and
// emits each observation as newRSSI: the anchor's address, the tag, the time
// the report arrived here (ms since the epoch) and the signal strength.
// Runs in a thread of its own; the socket is made when the thread starts.
class BeaconReceiver : public QObject
{
    Q_OBJECT
public:
    // Longest anchor or tag text taken, in UTF-16 code units; a tag address
    // takes 17.
    static constexpr int MaxTextLength = 64;
    static constexpr quint16 DefaultPort = 23458;

    // The port comes from "Network/BeaconScannerUdpPort" when init runs;
    // the socket listens on every address.
    BeaconReceiver();
    // Listens on the given address and port (0: any free port).
    BeaconReceiver(const QHostAddress &address, quint16 port);
    ~BeaconReceiver() override;

    // Names the thread, runs init when it starts and moves the receiver there.
    void moveToWorkerThread(QThread *thread, const QString &name);

    // The port bound (0 until init bound one). Safe from any thread.
    quint16 boundPort() const { return m_boundPort.load(); }

    // Reads one report: anchor text, signed 64-bit time, tag text, signed
    // 8-bit RSSI, as Qt's data stream writes them. False for a report that
    // is short, malformed or holds a text longer than MaxTextLength.
    static bool parseReport(const QByteArray &datagram, QString *tag, qint64 *timeStamp, qint8 *rssi);

signals:
    void newRSSI(QString MacAnchor, QString MacTag, quint64 timeStamp, qint8 RSSI);
    // The port could not be bound; nothing will be received.
    void listeningFailed(quint16 port, QString reason);

public slots:
    void readBeacon();
    void init();

private:
    const bool m_portFromSettings;
    const QHostAddress m_address;
    quint16 m_port = DefaultPort;
    QUdpSocket *m_socket = nullptr;
    std::atomic<quint16> m_boundPort{0};
    std::atomic<bool> m_released{false};
};
