/*
 * Measures round-trip times by running the ping program for one host at a time. Other threads
 * touch just m_pendingChanges, under its lock; the host list and the pass state belong to the
 * reporter's own thread, so init has to run there. A timer tick enters run, which applies the
 * waiting changes and starts a pass. pingNext and hostAnswered then call each other in turn until
 * the queue is empty.
 */
#include "wifipingreporter.h"

#include "bridgeaddress.h"
#include "timescale.h"
#include "toolrunner.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTimer>

WiFiPingReporter::WiFiPingReporter(const QString &program) : m_program(program) {}

WiFiPingReporter::~WiFiPingReporter()
{
    // The receiver's last changes came under the lock; taking it orders
    // them before the lists go.
    std::lock_guard<std::mutex> locker(m_pendingLock);
    m_pendingChanges.clear();
}

void WiFiPingReporter::addHost(const QHostAddress &host)
{
    std::lock_guard<std::mutex> locker(m_pendingLock);
    // Normalized here, so that an add and a later removal of the same bridge compare equal.
    m_pendingChanges.append({normalizedBridgeAddress(host), true});
}

void WiFiPingReporter::removeHost(const QHostAddress &host)
{
    std::lock_guard<std::mutex> locker(m_pendingLock);
    m_pendingChanges.append({normalizedBridgeAddress(host), false});
}

QStringList WiFiPingReporter::pingArguments(const QHostAddress &host)
{
    return {QStringLiteral("-c"),
            QStringLiteral("5"),
            QStringLiteral("-i"),
            QStringLiteral(".2"),
            QStringLiteral("-W"),
            QStringLiteral("1"),
            normalizedBridgeAddress(host).toString()};
}

// Lost replies print no "time=" and so do not lower the mean: "time=10 ms" and "time=20.5 ms" give
// 30.5 / 2 = 15.25, whatever the number of requests sent.
double WiFiPingReporter::meanRoundTripMs(const QString &output)
{
    static const QRegularExpression pattern(QStringLiteral("time=(\\d+(?:\\.\\d+)?)\\s*ms"));
    double sum = 0;
    int count = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(output);
    while (it.hasNext()) {
        bool ok = false;
        const double value = it.next().captured(1).toDouble(&ok);
        if (ok) {
            sum += value;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

void WiFiPingReporter::init()
{
    // A second call would start a second timer and runner.
    if (m_runner)
        return;
    m_runner = new ToolRunner(this);
    connect(m_runner, &ToolRunner::errorOccurred, this, &WiFiPingReporter::errorOccurred);
    connect(m_runner, &ToolRunner::finished, this, &WiFiPingReporter::hostAnswered);
    m_timer = new QTimer(this);
    m_timer->setInterval(TimeScale::scaled(PassIntervalMs));
    connect(m_timer, &QTimer::timeout, this, &WiFiPingReporter::run);
    m_timer->start();
}

void WiFiPingReporter::run()
{
    // A pass still under way delays the next one; ticks do not pile up.
    if (m_passRunning || !m_runner)
        return;
    {
        std::lock_guard<std::mutex> locker(m_pendingLock);
        for (const auto &change : qAsConst(m_pendingChanges)) {
            if (!change.second)
                m_hosts.removeAll(change.first);
            else if (!m_hosts.contains(change.first))
                m_hosts.append(change.first);
        }
        m_pendingChanges.clear();
    }
    // The pass works on a copy, so taking hosts off the queue leaves m_hosts whole for the next
    // pass. With no hosts, pingNext ends the pass at once.
    m_passQueue = m_hosts;
    m_passRunning = true;
    pingNext();
}

void WiFiPingReporter::pingNext()
{
    if (m_passQueue.isEmpty()) {
        // Cleared before the signal, so a slot that calls run() directly can start the next pass.
        m_passRunning = false;
        emit passFinished();
        return;
    }
    // Remembered because the program's output is reported without its host; this holds as long as
    // one ping runs at a time.
    m_current = m_passQueue.takeFirst();
    m_runner->start(m_program, pingArguments(m_current), PingTimeoutMs);
}

void WiFiPingReporter::hostAnswered(const QString &output)
{
    emit newPingTime(m_current, meanRoundTripMs(output));
    pingNext();
}

void WiFiPingReporter::errorOccurred(QProcess::ProcessError error)
{
    qDebug() << " error occured with wifi ping reporter process: "
             << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
}
