#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

class QNetworkReply;

// Ends the watched replies that move no byte for a whole interval: a share that
// stops answering ends the request instead of holding the run.
//
// The network layer's own transfer time-out restarts a timer through a queued
// call with every piece it sends (some 6400 for a 100 MB upload). Here a
// progress report only notes the time, and one timer wakes when the quietest
// reply could have run out.
class TransferWatchdog : public QObject
{
    Q_OBJECT
public:
    explicit TransferWatchdog(int timeoutMs, QObject *parent = nullptr);

    // Watches reply until it finishes or goes; the interval starts now.
    void watch(QNetworkReply *reply);
    int timeoutMs() const { return m_timeoutMs; }
    // Applies from the next check on, to the replies already watched too.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = qMax(timeoutMs, 1); }

private:
    void noteActivity(QObject *reply);
    void forget(QObject *reply);
    void check();

    int m_timeoutMs;
    QElapsedTimer m_clock;
    // Keyed by QObject so that a reply being destroyed can still be found.
    QHash<QObject *, qint64> m_lastActivity;
    QTimer m_timer;
};
