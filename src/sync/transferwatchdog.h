#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class QNetworkReply;

// Ends the watched replies that move no byte for a whole interval, or that move
// so slowly that they would hold the run for hours: a share that stops
// answering, or trickles, ends the request instead of holding the run.
//
// The network layer's own transfer time-out restarts a timer through a queued
// call with every piece it sends (some 6400 for a 100 MB upload). Here a
// progress report only notes the time and the bytes, and one timer wakes when
// the first reply could have run out.
class TransferWatchdog : public QObject
{
    Q_OBJECT
public:
    // Below this average a transfer would take over two hours for the 64 MB archive of a long
    // recording; the slowest mobile links still manage it.
    static constexpr double kFloorBytesPerSecond = 8 * 1024;
    // Before the floor applies a reply has this many intervals: handshakes, redirects to a
    // slow disk, a share that answers after storing the whole upload.
    static constexpr int kGraceIntervals = 5;
    // Set on a reply this ends: why, in words for the user.
    static constexpr const char *kEndedBecause = "korvanEndedBecause";

    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // clock: read instead of the watchdog's own (a test advances one of its own and calls check()).
    explicit TransferWatchdog(int timeoutMs, QObject *parent = nullptr, Clock clock = Clock());

    // Watches reply until it finishes or goes; the interval starts now.
    void watch(QNetworkReply *reply);
    int timeoutMs() const { return m_timeoutMs; }
    // Applies from the next check on, to the replies already watched too.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = qMax(timeoutMs, 1); }
    // The average, since its start, that a reply must keep once its grace is over.
    void setFloorBytesPerSecond(double bytesPerSecond) { m_floor = qMax(bytesPerSecond, 1.0); }
    double floorBytesPerSecond() const { return m_floor; }

    // Ends the replies whose time has run out and sets the timer for the next that can; the timer
    // calls it.
    void check();

private:
    struct Watch
    {
        qint64 started = 0;
        qint64 lastActivity = 0;
        qint64 sent = 0;
        qint64 received = 0;
    };

    void noteActivity(QObject *reply, qint64 sent = -1, qint64 received = -1);
    void forget(QObject *reply);
    qint64 now() const { return m_now ? m_now() : m_clock.elapsed(); }
    // When the reply runs out of time at its average so far.
    qint64 slowDeadline(const Watch &watch) const;

    int m_timeoutMs;
    double m_floor = kFloorBytesPerSecond;
    QElapsedTimer m_clock;
    Clock m_now;
    // Keyed by QObject so that a reply being destroyed can still be found.
    QHash<QObject *, Watch> m_watches;
    QTimer m_timer;
};
