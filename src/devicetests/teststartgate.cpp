/*
 * Polls a condition on a single-shot timer and runs the start callback once per arming, when the
 * condition holds or the wait runs out. arm() resets the state and starts the delay; each timeout
 * enters check(), which either restarts the timer or calls back.
 */
#include "teststartgate.h"

#include "timescale.h"

#include <QDebug>

TestStartGate::TestStartGate(std::function<bool()> settled, std::function<void()> start, QObject *parent)
    : QObject(parent), m_settled(std::move(settled)), m_start(std::move(start))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TestStartGate::check);
}

void TestStartGate::arm(int delayMs)
{
    m_started = false;
    m_waited.invalidate();
    m_timer.start(TimeScale::scaled(delayMs));
}

void TestStartGate::check()
{
    if (m_started)
        return;
    // The wait counts from the first check, not from arm(), so the delay uses up none of
    // MaxSettleWaitMs.
    if (!m_waited.isValid())
        m_waited.start();
    const bool settled = m_settled();
    if (!settled && m_waited.elapsed() < TimeScale::scaled(MaxSettleWaitMs)) {
        m_timer.start(TimeScale::scaled(PollIntervalMs));
        return;
    }
    if (!settled)
        qWarning() << "The port scan has not settled after" << m_waited.elapsed()
                   << "ms; the tests start anyway.";
    else if (m_waited.elapsed() > 0)
        qDebug() << "Tests start after waiting" << m_waited.elapsed() << "ms for the port scan to settle.";
    // Set before the callback, so code it runs already sees started() as true.
    m_started = true;
    m_start();
}
