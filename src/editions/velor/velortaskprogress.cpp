/*
 * Turns hub reports into the values the page binds to. Each report updates its numbers, announces
 * them and restarts its row's single-shot timer; a row counts as shown while that timer runs, so
 * no separate flag is kept. The overall share combines the page's own kit counts with the
 * percentages of the last state report.
 */
#include "velortaskprogress.h"

#include "notificationhub.h"
#include "processingstate.h"

#include <QVariantMap>

#include <cmath>

namespace {

constexpr int kDefaultHoldMs = 2000;

} // namespace

VelorTaskProgress::VelorTaskProgress(QObject *parent) : QObject(parent)
{
    for (QTimer *row : {&m_collectingTimer, &m_processingTimer}) {
        row->setSingleShot(true);
        row->setInterval(kDefaultHoldMs);
        // A single-shot timer is already inactive when it emits timeout, so bindings that read the
        // row again find it hidden.
        connect(row, &QTimer::timeout, this, &VelorTaskProgress::rowsChanged);
    }
    NotificationHub *hub = NotificationHub::instance();
    connect(hub, &NotificationHub::progressUpload, this, &VelorTaskProgress::uploadReport);
    connect(hub, &NotificationHub::progressProcess, this, &VelorTaskProgress::processingReport);
    connect(hub, &NotificationHub::newProcessingState, this, &VelorTaskProgress::processingState);
}

void VelorTaskProgress::setKitCount(int count)
{
    if (count == m_kitCount)
        return;
    m_kitCount = count;
    emit processingChanged();
}

void VelorTaskProgress::setKitsDone(int done)
{
    if (done == m_kitsDone)
        return;
    m_kitsDone = done;
    emit processingChanged();
}

void VelorTaskProgress::setHoldMs(int ms)
{
    if (ms == holdMs())
        return;
    // Both timers keep the same interval, as holdMs() reads it from the collecting one alone.
    m_collectingTimer.setInterval(ms);
    m_processingTimer.setInterval(ms);
    emit holdMsChanged();
}

int VelorTaskProgress::percentOfFraction(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    // The small addend offsets binary rounding: 0.29 * 100 comes out just below 29 and would
    // otherwise show as 28.
    return qBound(0, int(std::floor(fraction * 100.0 + 1e-9)), 100);
}

int VelorTaskProgress::percentOfText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return qBound(0, int(std::lround(value)), 100);
}

double VelorTaskProgress::processingValue() const
{
    // Kits already processed count whole, the ones being processed by their share.
    const int kits = m_kitCount > 0 ? m_kitCount : m_kitsTotal;
    if (kits <= 0)
        return 0;
    // With 4 kits, 1 done and one at 50 %, this is (100 + 50) / 400 = 0.375.
    const double value = (100.0 * m_kitsDone + m_runningPercentSum) / (100.0 * kits);
    return qBound(0.0, value, 1.0);
}

void VelorTaskProgress::restart(QTimer &row)
{
    // Both states are read before start(), which makes the row active and would hide the change.
    const bool wasShown = sheetOpen();
    const bool rowWasShown = row.isActive();
    row.start();
    if (!rowWasShown || !wasShown)
        emit rowsChanged();
}

void VelorTaskProgress::uploadReport(const QString &text, double progress, double speed)
{
    Q_UNUSED(text)
    // Negative values mark an end without data (-1 incomplete or cancelled, -2 nothing to upload).
    if (progress >= 0) {
        m_collectingValue = qBound(0.0, progress, 1.0);
        m_uploadPercent = percentOfFraction(progress);
        m_uploadSpeed = std::isfinite(speed) && speed > 0 ? speed : 0.0;
        emit uploadChanged();
    }
    // An end without data also restarts the hold, with the last values left standing.
    restart(m_collectingTimer);
}

void VelorTaskProgress::processingState(int kitsProcessed, int kitsTotal, const QList<QObject *> &kits)
{
    m_kitsProcessed = qMax(0, kitsProcessed);
    m_kitsTotal = qMax(0, kitsTotal);
    // Each report replaces the whole list, so a kit it no longer names disappears.
    m_kitRows.clear();
    m_runningPercentSum = 0;
    for (QObject *object : kits) {
        auto *state = qobject_cast<ProcessingState *>(object);
        if (!state)
            continue;
        const int percent = percentOfText(state->kitProcess());
        m_runningPercentSum += percent;
        m_kitRows.append(QVariantMap{{QStringLiteral("KitName"), state->kitName()},
                                     {QStringLiteral("KitProcess"), percent}});
    }
    emit processingChanged();
    restart(m_processingTimer);
}

void VelorTaskProgress::processingReport(const QString &text, double progress)
{
    Q_UNUSED(text)
    if (progress != 1.0 && progress != -1.0)
        return;
    // The run has ended: nothing is being processed any more. Only a run that finished did all it
    // was given; an aborted one keeps the count it reached.
    m_kitRows.clear();
    // Without this the share would still count kits that are no longer running.
    m_runningPercentSum = 0;
    if (progress == 1.0)
        m_kitsProcessed = m_kitsTotal;
    emit processingChanged();
    restart(m_processingTimer);
}
