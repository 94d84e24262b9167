#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

class QTimer;
class ToolRunner;

// Reads the signal level of the host's own wireless interface every few
// seconds from the system's wireless tools.
class WiFiRssiReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 5000;
    static constexpr int LevelTimeoutMs = 2500;
    static constexpr int LookupTimeoutMs = 30000;

    explicit WiFiRssiReporter(QObject *parent = nullptr);

    QString interfaceName() const { return m_interfaceName; }

    // "Signal level=N/D" as N/D (N alone when D is 0 or less); 0 without one.
    static double parseSignalLevel(const QString &output);
    // The first wireless interface ("wl...") named in a link listing; empty when none.
    static QString parseInterfaceName(const QString &output);

signals:
    void newLinkQuality(double LinkQuality);

public slots:
    void init();
    void run();
    void errorOccurred(QProcess::ProcessError error);
    void findWlanInterfaceName();

private:
    ToolRunner *m_runner = nullptr;
    QTimer *m_timer = nullptr;
    QString m_interfaceName;
    bool m_lookingUp = false;
};
