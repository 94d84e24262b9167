/*
 * Turns command-line options into a running WifiBridge and later applies control lines to it. The
 * options are added to the parser before it parses; after that isSet tells whether a bridge was
 * asked for, and start reads the values, builds the bridge and either connects it or makes it
 * listen. handleControlLine is static and needs only the bridge that start returned.
 */
#include "bridgecli.h"

#include "wifibridge.h"

#include <QCommandLineParser>
#include <QHostAddress>

namespace devsim {

BridgeCli::BridgeCli()
    : m_host(QStringLiteral("wifi-bridge"),
             QStringLiteral("Carry the devices as a WiFi bridge to the host at this address, instead of on "
                            "pseudo-terminals."),
             QStringLiteral("ADDRESS")),
      m_listen(
          QStringLiteral("wifi-bridge-listen"),
          QStringLiteral("Carry the devices as a WiFi bridge to the first host whose announcement arrives on "
                         "this UDP port of 127.0.0.1."),
          QStringLiteral("PORT")),
      m_dataPort(QStringLiteral("bridge-data-port"), QStringLiteral("Host's data port (default 23456)."),
                 QStringLiteral("PORT"), QStringLiteral("23456")),
      m_heartBeatPort(QStringLiteral("bridge-heartbeat-port"),
                      QStringLiteral("Host's heartbeat port (default 23457)."), QStringLiteral("PORT"),
                      QStringLiteral("23457")),
      m_quality(QStringLiteral("bridge-quality"),
                QStringLiteral("Link quality the bridge reports (default 42)."), QStringLiteral("N"),
                QStringLiteral("42"))
{
}

void BridgeCli::addOptions(QCommandLineParser &parser) const
{
    parser.addOptions({m_host, m_listen, m_dataPort, m_heartBeatPort, m_quality});
}

// Only the two options that lead to a host ask for a bridge; a port or quality given alone does
// not.
bool BridgeCli::isSet(const QCommandLineParser &parser) const
{
    return parser.isSet(m_host) || parser.isSet(m_listen);
}

// On success the bridge belongs to parent. error is written without a null check, so the caller
// must pass a string.
WifiBridge *BridgeCli::start(const QCommandLineParser &parser, const QList<SimDevice *> &devices,
                             QObject *parent, QString *error) const
{
    bool dataOk = false;
    bool heartBeatOk = false;
    bool qualityOk = false;
    WifiBridge::Ports ports;
    // toUShort does the range check for the ports: 70000 does not fit and clears the flag. The
    // quality is read as an int so that its range can be tested before it is narrowed.
    ports.data = parser.value(m_dataPort).toUShort(&dataOk);
    ports.heartBeat = parser.value(m_heartBeatPort).toUShort(&heartBeatOk);
    const int quality = parser.value(m_quality).toInt(&qualityOk);
    if (!dataOk || !heartBeatOk || !qualityOk || quality < -128 || quality > 127) {
        *error = QStringLiteral("bridge ports take numbers up to 65535, the quality -128 to 127");
        return nullptr;
    }
    auto *bridge = new WifiBridge(parent);
    // Quality and devices are set before any connection is opened, so the first heartbeat answer
    // already carries the wanted quality.
    bridge->setQuality(qint8(quality));
    for (SimDevice *device : devices)
        bridge->addDevice(device);
    // A given address wins when both host options are set; the listening port is then not looked
    // at.
    if (parser.isSet(m_host)) {
        QHostAddress host;
        // Only a literal address is taken; host names are not looked up.
        if (!host.setAddress(parser.value(m_host))) {
            *error = QStringLiteral("--wifi-bridge takes an IP address");
            // Deleted here because the parent would otherwise keep the unused bridge alive for its
            // own lifetime.
            delete bridge;
            return nullptr;
        }
        // The sockets connect later, from the event loop, so a host that refuses is not reported
        // through error.
        bridge->connectToHost(host, ports);
        return bridge;
    }
    bool portOk = false;
    const quint16 port = parser.value(m_listen).toUShort(&portOk);
    if (!portOk || !bridge->listenForAnnouncements(QHostAddress::LocalHost, port, ports)) {
        *error = QStringLiteral("cannot listen for announcements on port ") + parser.value(m_listen);
        delete bridge;
        return nullptr;
    }
    return bridge;
}

bool BridgeCli::handleControlLine(const QStringList &words, WifiBridge *bridge, QString *reply)
{
    // False leaves reply untouched, so the caller can treat the line as not handled.
    if (!bridge || words.size() != 2)
        return false;
    if (words.at(0) == QLatin1String("heartbeat") &&
        (words.at(1) == QLatin1String("on") || words.at(1) == QLatin1String("off"))) {
        bridge->setHeartBeatAnswered(words.at(1) == QLatin1String("on"));
        *reply = QStringLiteral("heartbeat ") + words.at(1);
        return true;
    }
    bool ok = false;
    const int quality = words.at(1).toInt(&ok);
    // The range is checked before the cast, since 200 would otherwise turn into -56.
    if (words.at(0) == QLatin1String("quality") && ok && quality >= -128 && quality <= 127) {
        bridge->setQuality(qint8(quality));
        *reply = QStringLiteral("quality ") + words.at(1);
        return true;
    }
    return false;
}

} // namespace devsim
