#pragma once

#include "btsocket.h"
#include "interfacemanager.h"
#include "linkdeviceregistry.h"
#include "remoteinterface.h"

#include <QBluetoothServiceInfo>
#include <QHash>
#include <QList>
#include <QStringList>
#include <mutex>

#include <atomic>

// A link whose channel is a script: it connects when asked, records what is
// written to it and delivers bytes a test injects, all on its worker thread.
class FakeLink : public RemoteInterface
{
    Q_OBJECT
public:
    FakeLink(const QString &identifier, int type, int priority, bool failConnect = false);
    ~FakeLink() override;

    bool doConnect(bool connectBurst) override;
    void doDisconnect() override;
    void write(QByteArray Message) override;
    int writePriority() const override { return m_priority; }
    QString identifier() const override { return m_identifier; }
    bool isConnected() const override { return m_connected.load(); }
    int interfaceType() const override { return m_type; }
    void shutdownLink() override { m_shutdown.store(true); }
    qint64 bytesAvailable() const override { return 0; }

    // Thread-safe test side.
    void inject(const QByteArray &bytes);
    // Reports the loss twice, as a port check and an error handler could.
    void disconnectTwice();
    QList<QByteArray> written() const;
    int connectCalls() const { return m_connectCalls.load(); }
    int disconnectCalls() const { return m_disconnectCalls.load(); }
    bool wasShutdown() const { return m_shutdown.load(); }

    static std::atomic<int> destroyedCount;

    Q_INVOKABLE void deliver(QByteArray bytes) { deliverReceivedBytes(bytes); }
    Q_INVOKABLE void reportDisconnectTwice();

public slots:
    void init() override;

private:
    const QString m_identifier;
    const int m_type;
    const int m_priority;
    const bool m_failConnect;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_shutdown{false};
    std::atomic<int> m_connectCalls{0};
    std::atomic<int> m_disconnectCalls{0};
    mutable std::mutex m_lock;
    QList<QByteArray> m_written;
};

// A Bluetooth socket driven by the test: every connect attempt is counted
// and goes through the states a real socket reports; whether it ends
// connected is up to the script.
class FakeBtSocket : public BtSocket
{
    Q_OBJECT
public:
    explicit FakeBtSocket(QObject *parent = nullptr);
    ~FakeBtSocket() override;

    int state() const override { return m_state; }
    void connectToService(const QBluetoothServiceInfo &service) override;
    void disconnectFromService() override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override { return m_incoming.size(); }
    QString peerAddressText() const override { return QStringLiteral("00:00:00:00:00:00"); }

    // Process-wide script of every fake socket (set from the test thread).
    static std::atomic<bool> reachable;
    static std::atomic<int> attempts;
    static FakeBtSocket *last();

    // On the socket's thread.
    void goTo(int state);
    void receive(const QByteArray &bytes);
    QList<QByteArray> written() const;

private:
    int m_state = UnconnectedState;
    QByteArray m_incoming;
    mutable std::mutex m_lock;
    QList<QByteArray> m_written;
};

// A registry that records what the link manager asks of it.
class FakeRegistry : public LinkDeviceRegistry
{
    Q_OBJECT
public:
    struct Record
    {
        quint64 serial = 0;
        QString btAddress;
        bool online = false;
        QHash<int, bool> linkFlags;
    };

    QStringList calls;
    QList<Record> records;

    Record *find(quint64 serial);

    bool hasDevice(quint64 serial) const override;
    bool isDeviceOnline(quint64 serial) const override;
    QList<quint64> getConnectedDeviceSerials() const override;
    QString deviceFirmware(quint64) const override { return QString(); }
    bool deviceIsCharging(quint64) const override { return false; }
    void writeToDevice(quint64, const QByteArray &) override {}
    void clearReceiveBuffersOfDevice(quint64) override {}

    bool addDeviceByBluetoothAddress(const QString &btAddress) override;
    bool addDeviceBySerial(quint64 serial, const QString &btAddress) override;
    void setDeviceOnline(quint64 serial, bool online) override;
    void setDeviceLinkConnected(quint64 serial, int interfaceType, bool connected) override;
    void setDeviceBtAddress(quint64 serial, const QString &btAddress) override;
    void connectLinkReports(quint64 serial, RemoteInterface *link) override;

public slots:
    void updateDeviceMemoryLevel(quint64, uint) override {}
    void updateIsCharging(quint64, bool) override {}
    void updateDeviceState(quint64, DeviceStates::DeviceState) override {}
    void updateDeviceBatVoltage(quint64, quint16) override {}
    void updateChargingCurrent(quint64, quint8) override {}
    void updateDeviceFeatures(quint64, quint64) override {}
    void updateDeviceFirmware(quint64, QString) override {}
    void updateDeviceBtAddress(quint64, quint64) override {}
    void updateDecaEUI(quint64, quint64) override {}
    void updateDecaNID(quint64, quint64) override {}
};

// A link manager that does not scan, wired to a recording registry.
struct LinkHarness
{
    FakeRegistry registry;
    InterfaceManager manager;
    LinkHarness()
    {
        manager.stopScan();
        manager.setDeviceManager(&registry);
    }
};

// Frames as a device writes them, built here from the documented layout.
namespace TestFrames {
QByteArray frame(quint8 number, const QByteArray &tagAndPayload);
QByteArray serialAnswer(quint64 serial);
// "<msg>", 00, "<GetSerial>", "</msg>\r\n": 25 bytes.
QByteArray getSerialRequest();
} // namespace TestFrames
