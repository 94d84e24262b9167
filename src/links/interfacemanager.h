#pragma once

#include "remoteinterface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <thread>

class Blueman;
class WifiReceiver;
class GetSerial;
class InterfaceModel;
class LinkThreadAnchor;
class LinkDeviceRegistry;
class QThread;
class QTimer;
template <typename T> class QFutureWatcher;

// Owns every device link: finds them, moves them to the link worker thread,
// connects them, identifies the device behind each by GetSerial, keeps the
// binding between links and serials, cuts each link's byte stream into frames
// for the registry and picks the link through which a device is written.
// Lives on the GUI thread; only the links run on the worker thread.
class InterfaceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString btScanStatus READ btScanStatus NOTIFY btScanStatusChanged)
public:
    static constexpr int FirstScanDelayMs = 1;
    static constexpr int ScanIntervalMs = 5000;
    static constexpr int BtConnectionSpacingMs = 2000;

    explicit InterfaceManager(QObject *parent = nullptr);
    ~InterfaceManager() override;

    void setDeviceManager(LinkDeviceRegistry *registry);
    LinkDeviceRegistry *deviceManager() const { return m_registry; }

    virtual void writeToDevice(quint64 serial, QByteArray frame);
    virtual void writeToInterface(QString identifier, QByteArray frame);
    virtual int numberOfConnectedInterfaces();
    virtual bool isBtScanning();
    virtual QString btScanStatus();

    void clearReceiveBuffersOfDevice(quint64 serial);
    bool isInterfaceConnected(QString identifier);
    void releaseAllConnectedInterfaces();
    bool hasInterface(QString identifier);

    // Takes the WiFi bridge receiver over (replacing one made before) and
    // registers every link it announces. The constructor attaches one made
    // from the settings when "Network/WifiReceiverActive" is set.
    void attachWifiReceiver(WifiReceiver *receiver);
    WifiReceiver *wifiReceiver() const { return m_wifiReceiver; }

    InterfaceModel *interfaceModel() const { return m_interfaceModel; }
    QThread *workerThread() const { return m_workerThread; }
    QTimer *scanTimer() const { return m_scanTimer; }
    // The link registered (connected or not) under the identifier, or null.
    RemoteInterface *interfaceFor(const QString &identifier) const;
    // Serial bound to the link registered under the identifier (0 when none).
    quint64 serialOfInterface(const QString &identifier) const;
    // Identifiers of the links bound to the serial, the one bound last first.
    QStringList interfacesOfDevice(quint64 serial) const;
    int pendingIdentificationCount() const { return m_pendingSerialQueries.size(); }
    // True once a port scan has linked the ports it found and each link it
    // made has connected and been identified, or failed to connect: what a
    // scan can find is then known. A busy machine takes longer to get there.
    bool scanSettled() const
    {
        return m_completedScans > 0 && m_connecting.isEmpty() && m_pendingSerialQueries.isEmpty();
    }
    // The identification query pending on that link, or null.
    GetSerial *pendingIdentification(const QString &identifier) const;
    int receiveBufferSize(const QString &identifier) const;

signals:
    void btScanStatusChanged();
    void numberOfConnectedInterfacesChanged();

public slots:
    virtual void startScan();
    void stopScan();
    void InterfaceDisconnected(QString identifier);
    void registerBluetoothDevice(quint64 BtAddress, quint64 DeviceSerial);
    void scanBluetoothInterfaces();
    void tryKnownBluetooth();
    void btInterfaceFound(QString name, quint64 address);
    void startPairing(QString BtAddress);
    void tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress, QString UsbPort);
    void tryConnectToDevice(QString DeviceSerialString, QString BluetoothAddress);
    void tryConnectToDevice(QString DeviceSerialString);
    void disconnectAllInterfacesOfDevice(QString DeviceSerialString);
    void tryConnectToDevice(quint64 DeviceSerial, QString BluetoothAddressStr, QString UsbPort);
    void tryConnectToDevice(quint64 DeviceSerial, QString BluetoothAddressStr);
    void tryConnectToDevice(quint64 DeviceSerial);
    bool registerNewInterface(RemoteInterface *theInterface);
    void interfaceConnected(QString Identifier);
    void InterfaceFailedToConnect(QString InterfaceIdentifier);
    bool transferDataFromInterface(QString InterfaceIdentifier, QByteArray Data);
    void connectAllInterfaces();
    void disconnectAllInterfaces();
    void queryConnectedInterface(QString Identifier);
    void releaseBtConnectionAttemptSemaphore();

protected:
    void reportProgress(const QString &text, double value);
    // A scan has linked every port it found.
    void noteScanCompleted() { ++m_completedScans; }

private:
    struct PendingQuery
    {
        GetSerial *message = nullptr;
        RemoteInterface *link = nullptr;
    };

    // True while this very link (not a later one under the same
    // identifier) is registered.
    bool isCurrent(RemoteInterface *link, quint64 token) const;
    void handleLinkLost(RemoteInterface *link, const QString &identifier);
    void matchSerialAnswers(const QString &identifier, RemoteInterface *link, const QByteArray &bytes);
    void identificationTimedOut(GetSerial *message);
    void identificationFailed(GetSerial *message);
    void dropPendingQueries(RemoteInterface *link);
    void bindLinkToDevice(RemoteInterface *link, quint64 serial);
    void unbindLink(RemoteInterface *link);
    void checkDeviceStillConnected(quint64 serial);
    void disposeLink(RemoteInterface *link);
    void invokeOnLink(RemoteInterface *link, const char *method, bool withBurstArgument = false);
    void shutDownWorkerThread();

    QThread *m_workerThread = nullptr;
    LinkThreadAnchor *m_workerAnchor = nullptr; // lives on the worker thread, for calls into it
    QPointer<LinkDeviceRegistry> m_registry;
    QMap<QString, RemoteInterface *> m_unconnectedInterfaces;
    QMap<QString, RemoteInterface *> m_connectedInterfaces;
    QMultiMap<quint64, RemoteInterface *> m_linksBySerial;
    QHash<RemoteInterface *, quint64> m_serialByLink;
    QHash<RemoteInterface *, quint64> m_linkTokens;
    quint64 m_nextLinkToken = 1;
    QList<PendingQuery> m_pendingSerialQueries;
    // Scan-found links whose connection attempt has not ended yet, and the scans done.
    QSet<QString> m_connecting;
    int m_completedScans = 0;
    QTimer *m_scanTimer = nullptr;
    QHash<QString, QByteArray> m_receiveBuffers;
    bool m_writeCommLog = true;
    bool m_writeInCommLog = true;
    bool m_writeOutCommLog = true;
    Blueman *m_blueman = nullptr;
    WifiReceiver *m_wifiReceiver = nullptr;
    std::mutex m_receiveLock;
    InterfaceModel *m_interfaceModel = nullptr;
    QSemaphore m_btConnectionPermit{1};
};

// The desktop manager: its periodic scan looks for the devices' USB serial
// ports (and for the paths listed in KORVAN_EXTRA_SERIAL_PORTS).
class InterfaceManagerPC : public InterfaceManager
{
    Q_OBJECT
public:
    static constexpr quint16 DeviceVendorId = 0x10C4;
    static constexpr quint16 DeviceProductId = 0x8AE8;

    explicit InterfaceManagerPC(QObject *parent = nullptr);
    ~InterfaceManagerPC() override;

    // Ports a scan would link to: the system's device ports in its order,
    // then the listed extra paths that exist.
    static QStringList candidatePorts();

public slots:
    // Enumerates and links on the calling thread.
    void scanUSB();
    // The periodic scan: the port enumeration (tens of milliseconds of udev
    // queries) runs in a short-lived thread; linking stays on this object's thread.
    void startScan() override;

private slots:
    void portScanDone();

private:
    void linkPorts(const QStringList &ports);

    std::thread m_portScanThread;
    std::mutex m_portScanMutex; // guards m_portScanResult, handed over from that thread
    QStringList m_portScanResult;
    bool m_portScanRunning = false; // an enumeration is under way
};
