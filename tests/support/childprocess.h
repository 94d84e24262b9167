#pragma once

// Programs of this build (the application, the simulator) run as child
// processes by end-to-end tests.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>

// bin/<name> of the build tree the test belongs to.
inline QString buildProgram(const QString &name)
{
    QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    return QDir(dir).absoluteFilePath(QStringLiteral("bin/") + name);
}

// Asks the process to end, and kills it when it does not within 5 s.
inline void stopProgram(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
