/*
 * Aborts network replies that go silent or stay too slow on average. watch() enters a reply in a
 * table and connects its signals: progress and metadata refresh the entry, finishing or
 * destruction removes it. One single-shot timer leads to check(), which ends the expired replies
 * and sets the timer for the earliest deadline left.
 */
#include "transferwatchdog.h"

#include "logcategories.h"

#include <QNetworkReply>
#include <QPointer>

#include <limits>

TransferWatchdog::TransferWatchdog(int timeoutMs, QObject *parent, Clock clock)
    : QObject(parent), m_timeoutMs(qMax(timeoutMs, 1)), m_now(std::move(clock)), m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransferWatchdog::check);
}

void TransferWatchdog::watch(QNetworkReply *reply)
{
    // A finished reply emits no further finished(), so nothing would take its entry out before it
    // expired or was destroyed.
    if (!reply || reply->isFinished())
        return;
    Watch watch;
    watch.started = watch.lastActivity = now();
    m_watches.insert(reply, watch);
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, reply](qint64 sent) { noteActivity(reply, sent, -1); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received) { noteActivity(reply, -1, received); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() { noteActivity(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { forget(reply); });
    connect(reply, &QObject::destroyed, this, [this](QObject *gone) { forget(gone); });
    // A timer already running wakes before this reply can run out.
    if (!m_timer.isActive())
        m_timer.start(m_timeoutMs + 1);
}

void TransferWatchdog::noteActivity(QObject *reply, qint64 sent, qint64 received)
{
    auto it = m_watches.find(reply);
    if (it == m_watches.end())
        return;
    it->lastActivity = now();
    // -1 stands for a direction not reported; the maximum leaves that count alone.
    it->sent = qMax(it->sent, sent);
    it->received = qMax(it->received, received);
}

void TransferWatchdog::forget(QObject *reply)
{
    m_watches.remove(reply);
    if (m_watches.isEmpty())
        m_timer.stop();
}

qint64 TransferWatchdog::slowDeadline(const Watch &watch) const
{
    const double moved = double(watch.sent + watch.received);
    // With a 30000 ms interval and a floor of 8192 bytes/s, 1 MiB moved allows 5 * 30000 + 128000
    // = 278000 ms from the start.
    const double allowed = double(kGraceIntervals) * m_timeoutMs + moved * 1000.0 / m_floor;
    // Half the range leaves room to add the start time and, in check(), one more.
    return watch.started + qint64(qMin(allowed, double(std::numeric_limits<qint64>::max() / 2)));
}

void TransferWatchdog::check()
{
    const qint64 time = now();
    QList<QPair<QPointer<QNetworkReply>, QString>> expired;
    // The clock counts whole milliseconds: a difference of one more than the interval is a whole
    // interval however the two readings were cut.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        auto *reply = static_cast<QNetworkReply *>(it.key());
        if (time - it->lastActivity > m_timeoutMs)
            expired.append({reply, tr("no byte moved for %1 s").arg(m_timeoutMs / 1000.0, 0, 'g', 3)});
        else if (time > slowDeadline(*it))
            expired.append({reply, tr("slower than %1 KB/s on average").arg(m_floor / 1024.0, 0, 'g', 3)});
    }
    // Aborting finishes a reply at once, which takes it out of the table.
    for (const auto &end : qAsConst(expired)) {
        QNetworkReply *reply = end.first.data();
        // A slot run by an earlier abort() may have deleted this reply.
        if (!reply)
            continue;
        m_watches.remove(reply);
        qCWarning(lcCloud).noquote() << "Request ended," << end.second + QLatin1Char(':')
                                     << reply->url().path();
        // Set before abort(), because finished() handlers run inside that call and may read it.
        reply->setProperty(kEndedBecause, end.second);
        reply->abort();
    }
    // Worked out after the aborts, whose handlers may add or remove replies. With a 30000 ms
    // interval, a reply last active at 12000 gives 42001; at 30001 the timer gets 12000 ms.
    qint64 nextDeadline = std::numeric_limits<qint64>::max();
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        nextDeadline = qMin(nextDeadline, qMin(it->lastActivity + m_timeoutMs, slowDeadline(*it)) + 1);
    if (!m_watches.isEmpty())
        m_timer.start(int(qBound<qint64>(1, nextDeadline - now(), m_timeoutMs + 1)));
}
