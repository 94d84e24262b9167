#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QBluetoothServiceInfo;

// The few socket operations the Bluetooth link needs. The link's retry state
// machine runs against this, so it can be driven by a scripted socket where
// no Bluetooth adapter exists; the real one wraps QBluetoothSocket.
// States are those of QBluetoothSocket::SocketState (0 unconnected,
// 1 service lookup, 2 connecting, 3 connected, 4 bound, 5 listening, 6 closing).
class BtSocket : public QObject
{
    Q_OBJECT
public:
    enum State {
        UnconnectedState = 0,
        ServiceLookupState = 1,
        ConnectingState = 2,
        ConnectedState = 3,
        BoundState = 4,
        ListeningState = 5,
        ClosingState = 6
    };

    explicit BtSocket(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~BtSocket() override = default;

    virtual int state() const = 0;
    virtual void connectToService(const QBluetoothServiceInfo &service) = 0;
    virtual void disconnectFromService() = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QString peerAddressText() const = 0;

    using Factory = std::function<BtSocket *()>;
    // Creates the socket every Bluetooth link uses; a test may replace it.
    static BtSocket *create();
    static void setFactory(Factory factory);

signals:
    void stateChanged(int state);
    void readyRead();
};
