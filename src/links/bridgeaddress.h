#pragma once

#include <QHostAddress>
#include <QMetaType>

// Bridge addresses travel in queued signals between the receiver, the ping
// reporter and the links.
Q_DECLARE_METATYPE(QHostAddress)

// Bridges are keyed by their peer address. A dual-stack socket reports an
// IPv4 peer as an IPv4-mapped IPv6 address; both forms must name one bridge.
inline QHostAddress normalizedBridgeAddress(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4);
    QHostAddress plain(address);
    plain.setScopeId(QString());
    return plain;
}
