#pragma once

#include <QHostAddress>
#include <QString>

// What the WiFi bridge receiver listens on and how much it accepts.
struct WifiReceiverConfig
{
    // Both servers listen on this address only; a null address means the
    // receiver is not configured and accepts nothing.
    QHostAddress listenAddress;
    quint16 dataPort = 23456;
    quint16 heartBeatPort = 23457;
    int heartBeatIntervalMs = 2000;
    // A bridge carries a handful of devices; more data connections from one
    // peer, or more bridges than this, are refused and closed.
    int maxDataConnectionsPerBridge = 8;
    int maxDataConnections = 64;
    int maxBridges = 16;
    // The ping program of the link-quality reporter.
    QString pingProgram = QStringLiteral("ping");

    // From "Network/WifiReceiverInterface" (an address, or the name of a
    // network interface whose first address is used), the bridge ports and
    // the heartbeat interval (scaled by the time scale).
    static WifiReceiverConfig fromSettings();
    // The address of an address text or of a network interface's name; null
    // when it names neither.
    static QHostAddress resolveListenAddress(const QString &text);
};
