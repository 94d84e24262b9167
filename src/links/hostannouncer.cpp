/*
 * Sends a fixed datagram to a list of addresses, once on construction and then on a timer. The
 * list is fixed when the object is made.
 */
#include "hostannouncer.h"

#include "logcategories.h"
#include "settingvalue.h"
#include "timescale.h"

#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

HostAnnouncer::HostAnnouncer(QObject *parent) : HostAnnouncer(broadcastAddresses(), parent) {}

HostAnnouncer::HostAnnouncer(const QList<QHostAddress> &addresses, QObject *parent)
    : QObject(parent), m_addresses(addresses)
{
    start();
}

QList<QHostAddress> HostAnnouncer::broadcastAddresses()
{
    // Entries without a broadcast address (IPv6) give a null address, to
    // which sending fails without effect.
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            addresses.append(entry.broadcast());
    }
    return addresses;
}

void HostAnnouncer::start()
{
    m_timer = new QTimer(this);
    m_socket = new QUdpSocket(this);
    connect(m_timer, &QTimer::timeout, this, &HostAnnouncer::announceHost);
    // The interval is read once, here, while announceHost() reads the port on every round, so a
    // changed port takes effect without a restart.
    m_timer->start(TimeScale::scaled(int(intSettingOr("Network/HostAnnouncerInterval", DefaultIntervalMs))));
    qCInfo(lcNetwork) << " Start to announce host";
    // The timer first fires after a whole interval, so the first announcement is made directly.
    announceHost();
}

void HostAnnouncer::announceHost()
{
    for (const QHostAddress &address : qAsConst(m_addresses)) {
        qCInfo(lcNetwork) << "Announcing Host in network on address: " << address.toString();
        const qint64 port = intSettingOr("Network/WifiBridgeUdpPort", DefaultPort);
        // The range is checked on the wide value because the cast to quint16 would wrap: 70000
        // would become port 4464.
        if (address.isNull() || port <= 0 || port > 0xFFFF)
            continue;
        m_socket->writeDatagram(announcement(), address, quint16(port));
    }
}
