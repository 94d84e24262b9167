#pragma once

// Programs of this build (the application, the simulator) run as child
// processes by end-to-end tests.
#include "testtimeout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// bin/<name> of the build tree the test belongs to.
inline QString buildProgram(const QString &name)
{
    QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    return QDir(dir).absoluteFilePath(QStringLiteral("bin/") + name);
}

// Asks the process to end, and kills it when it does not within 5 s (scaled).
inline void stopProgram(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(korvanTestTimeout(5000))) {
        process.kill();
        process.waitForFinished(korvanTestTimeout(5000));
    }
}

// Starts the simulator program with `arguments` and reads the "<serial> <port>"
// line of each of its `devices` devices. The serials and ports come back in
// the simulator's order; fewer than `devices` when it did not start or did not
// report them all within a generous bound.
struct SimulatedDevices
{
    QStringList serials;
    QStringList ports;
};
inline SimulatedDevices startSimulator(QProcess &devsim, const QStringList &arguments, int devices)
{
    SimulatedDevices found;
    devsim.start(buildProgram(QStringLiteral("devsim")), arguments);
    if (!devsim.waitForStarted(korvanTestTimeout(30000)))
        return found;
    const QDeadlineTimer deadline = korvanTestDeadline(60000);
    while (found.ports.size() < devices && !deadline.hasExpired() && devsim.state() == QProcess::Running) {
        if (!devsim.canReadLine() && !devsim.waitForReadyRead(200))
            continue;
        while (devsim.canReadLine() && found.ports.size() < devices) {
            const QStringList words =
                QString::fromLocal8Bit(devsim.readLine()).simplified().split(QLatin1Char(' '));
            if (words.size() == 2) {
                found.serials << words.at(0);
                found.ports << words.at(1);
            }
        }
    }
    return found;
}

// The environment of the application started by a test: its home, settings and
// runtime folders below `root`, the offscreen platform, and the simulator's
// pseudo-terminals as serial ports.
inline QProcessEnvironment applicationEnvironment(const QString &root, const QStringList &ports)
{
    const QString home = root + QStringLiteral("/home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVAN_EXTRA_SERIAL_PORTS"), ports.join(QLatin1Char(':')));
    return environment;
}
