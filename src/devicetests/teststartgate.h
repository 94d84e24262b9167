#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Starts the device tests given on the command line once start-up is over:
// a fixed delay after start-up, and then not before the first port scan has
// settled (every port it found connected and identified, or failed), so a
// device that a busy machine is still identifying is not reported missing.
// A scan that has not settled MaxSettleWaitMs after the delay starts the
// tests anyway; their preconditions then say what is missing. Intervals are
// time-scaled.
class TestStartGate : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 100;
    static constexpr int MaxSettleWaitMs = 60000;

    // `settled` tells whether the port scan has settled; `start` starts the tests, once.
    TestStartGate(std::function<bool()> settled, std::function<void()> start, QObject *parent = nullptr);

    // Starts the tests `delayMs` (scaled) from now, or later while the scan has not settled.
    void arm(int delayMs);
    bool started() const { return m_started; }

private:
    void check();

    std::function<bool()> m_settled;
    std::function<void()> m_start;
    QTimer m_timer;
    QElapsedTimer m_waited;
    bool m_started = false;
};
