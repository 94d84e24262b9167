#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;
class QObject;

namespace devsim {

class SimDevice;
class WifiBridge;

// The command-line side of the WiFi-bridge mode: its options, the bridge it
// starts and its control lines.
class BridgeCli
{
public:
    BridgeCli();

    void addOptions(QCommandLineParser &parser) const;
    bool isSet(const QCommandLineParser &parser) const;
    // The bridge carrying the devices, connecting to the given host or
    // waiting for its announcement; null with the reason in error.
    WifiBridge *start(const QCommandLineParser &parser, const QList<SimDevice *> &devices, QObject *parent,
                      QString *error) const;
    // "heartbeat on|off", "quality <n>"; false for a line that is not the bridge's.
    static bool handleControlLine(const QStringList &words, WifiBridge *bridge, QString *reply);

private:
    QCommandLineOption m_host;
    QCommandLineOption m_listen;
    QCommandLineOption m_dataPort;
    QCommandLineOption m_heartBeatPort;
    QCommandLineOption m_quality;
};

} // namespace devsim
