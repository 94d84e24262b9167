#include "transferwatchdog.h"

#include "logcategories.h"

#include <QNetworkReply>
#include <QPointer>

#include <limits>

TransferWatchdog::TransferWatchdog(int timeoutMs, QObject *parent)
    : QObject(parent), m_timeoutMs(qMax(timeoutMs, 1)), m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransferWatchdog::check);
}

void TransferWatchdog::watch(QNetworkReply *reply)
{
    if (!reply || reply->isFinished())
        return;
    m_lastActivity.insert(reply, m_clock.elapsed());
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply]() { noteActivity(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply]() { noteActivity(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() { noteActivity(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { forget(reply); });
    connect(reply, &QObject::destroyed, this, &TransferWatchdog::forget);
    // A timer already running wakes before this reply can run out.
    if (!m_timer.isActive())
        m_timer.start(m_timeoutMs + 1);
}

void TransferWatchdog::noteActivity(QObject *reply)
{
    auto it = m_lastActivity.find(reply);
    if (it != m_lastActivity.end())
        it.value() = m_clock.elapsed();
}

void TransferWatchdog::forget(QObject *reply)
{
    m_lastActivity.remove(reply);
    if (m_lastActivity.isEmpty())
        m_timer.stop();
}

void TransferWatchdog::check()
{
    const qint64 now = m_clock.elapsed();
    QList<QPointer<QNetworkReply>> expired;
    // The clock counts whole milliseconds: a difference of one more than the interval is a whole
    // interval however the two readings were cut.
    for (auto it = m_lastActivity.cbegin(); it != m_lastActivity.cend(); ++it) {
        if (now - it.value() > m_timeoutMs)
            expired << static_cast<QNetworkReply *>(it.key());
    }
    // Aborting finishes a reply at once, which takes it out of the table.
    for (const QPointer<QNetworkReply> &reply : qAsConst(expired)) {
        if (!reply)
            continue;
        m_lastActivity.remove(reply.data());
        qCWarning(lcCloud) << "No transfer for" << m_timeoutMs << "ms, request ended:" << reply->url().path();
        reply->abort();
    }
    qint64 nextDeadline = std::numeric_limits<qint64>::max();
    for (auto it = m_lastActivity.cbegin(); it != m_lastActivity.cend(); ++it)
        nextDeadline = qMin(nextDeadline, it.value() + m_timeoutMs + 1);
    if (!m_lastActivity.isEmpty())
        m_timer.start(int(qMax<qint64>(nextDeadline - m_clock.elapsed(), 1)));
}
