#pragma once

#include "bridgeaddress.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>

#include <mutex>

class QTimer;
class ToolRunner;

// Pings every WiFi bridge the receiver hands it, one after another, and
// reports each one's mean round-trip time. Runs in a thread of its own;
// addHost and removeHost may be called from any thread.
class WiFiPingReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 1000;
    static constexpr int PingTimeoutMs = 30000;

    explicit WiFiPingReporter(const QString &program = QStringLiteral("ping"));
    ~WiFiPingReporter() override;

    // A host is pinged once per pass however often it was added; the changes
    // take effect at the start of the next pass, in the order they were made
    // (a bridge dropped and accepted again before then stays listed).
    void addHost(const QHostAddress &host);
    void removeHost(const QHostAddress &host);

    // The arguments of one ping: five requests 0.2 s apart, 1 s reply time-out.
    static QStringList pingArguments(const QHostAddress &host);
    // Mean of every "time=<ms> ms" in the output (decimals or not); 0 without any.
    static double meanRoundTripMs(const QString &output);

signals:
    void newPingTime(QHostAddress Host, double LinkQuality);
    // After each pass over the host list (for whoever waits on a pass).
    void passFinished();

public slots:
    void init();
    void run();
    void errorOccurred(QProcess::ProcessError error);

private:
    void pingNext();
    void hostAnswered(const QString &output);

    const QString m_program;
    ToolRunner *m_runner = nullptr;
    QTimer *m_timer = nullptr;
    QList<QHostAddress> m_hosts;
    QList<QHostAddress> m_passQueue;
    QHostAddress m_current;
    bool m_passRunning = false;
    std::mutex m_pendingLock;
    QList<QPair<QHostAddress, bool>> m_pendingChanges; // host, true: add
};
