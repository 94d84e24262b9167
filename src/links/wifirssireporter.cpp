/*
 * Reports the wireless signal level by running command-line tools at a fixed interval. init starts
 * a lookup of the interface name with "ip link show" and then the timer, whose ticks call iwconfig
 * for that name. Both tools answer through the same finished handler, and m_lookingUp tells it
 * whether the text holds a name or a level.
 */
#include "wifirssireporter.h"

#include "timescale.h"
#include "toolrunner.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTimer>

WiFiRssiReporter::WiFiRssiReporter(QObject *parent) : QObject(parent) {}

// "Signal level=55/70" gives 55 / 70, about 0.79. A level printed in another form, such as "-50
// dBm", does not match and gives 0; a denominator of 0 returns the numerator undivided.
double WiFiRssiReporter::parseSignalLevel(const QString &output)
{
    static const QRegularExpression pattern(QStringLiteral("Signal level=((\\d{1,})\\/(\\d{1,}))"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return 0;
    const double numerator = match.captured(2).toDouble();
    const double denominator = match.captured(3).toDouble();
    return denominator > 0 ? numerator / denominator : numerator;
}

QString WiFiRssiReporter::parseInterfaceName(const QString &output)
{
    // Whole names: "wlp2s0" as well as "wlan0" (a name cut after its first
    // digits names no interface).
    static const QRegularExpression pattern(QStringLiteral("\\b(wl[a-z]+\\d[a-z0-9]*)"));
    // The first match in the output wins, and without one the result is empty. In "wlp2s0" the
    // pattern takes "wlp", the digit 2, then "s0".
    return pattern.match(output).captured(1);
}

void WiFiRssiReporter::init()
{
    if (m_runner)
        return;
    m_runner = new ToolRunner(this);
    connect(m_runner, &ToolRunner::errorOccurred, this, &WiFiRssiReporter::errorOccurred);
    connect(m_runner, &ToolRunner::finished, this, [this](const QString &output) {
        // The first answer after a started lookup is the interface list; it must not be parsed as
        // a level.
        if (m_lookingUp) {
            m_lookingUp = false;
            m_interfaceName = parseInterfaceName(output);
            if (m_interfaceName.isEmpty())
                qDebug() << "could not find interface name.";
            else
                qDebug() << "found interface name: " << m_interfaceName;
            return;
        }
        emit newLinkQuality(parseSignalLevel(output));
    });
    if (m_interfaceName.isEmpty())
        findWlanInterfaceName();
    m_timer = new QTimer(this);
    m_timer->setInterval(TimeScale::scaled(PassIntervalMs));
    connect(m_timer, &QTimer::timeout, this, &WiFiRssiReporter::run);
    m_timer->start();
}

void WiFiRssiReporter::findWlanInterfaceName()
{
    // The flag is set just when the tool was started, or the next level output would be taken for
    // a list of names.
    if (m_runner && m_runner->start(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("show")},
                                    LookupTimeoutMs))
        m_lookingUp = true;
}

void WiFiRssiReporter::run()
{
    // Until a name is known, also while the lookup is still running, each tick reports 0.
    if (!m_runner)
        return;
    // Without a wireless interface there is no level to read.
    if (m_interfaceName.isEmpty())
        emit newLinkQuality(0);
    else
        m_runner->start(QStringLiteral("iwconfig"), {m_interfaceName}, LevelTimeoutMs);
}

void WiFiRssiReporter::errorOccurred(QProcess::ProcessError error)
{
    qDebug() << " error occured with wifi rssi reporter process: "
             << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
}
