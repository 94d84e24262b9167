/*
 * Runs an external program and reports its output once, whichever way the run ends. A normal exit,
 * a crash, a time-out kill and a failed start all lead to complete(), which m_running lets through
 * once per run.
 */
#include "toolrunner.h"

#include <QTimer>

ToolRunner::ToolRunner(QObject *parent)
    : QObject(parent), m_process(new QProcess(this)), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    // The time-out only kills; the process then sends finished, which leads to complete().
    connect(m_timeout, &QTimer::timeout, m_process, &QProcess::kill);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ToolRunner::complete);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        emit errorOccurred(error);
        // A tool that never started sends no finished signal.
        if (error == QProcess::FailedToStart)
            complete();
    });
}

ToolRunner::~ToolRunner()
{
    // Silenced first, so that killing the tool cannot call back into an object being destroyed.
    m_process->blockSignals(true);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool ToolRunner::start(const QString &program, const QStringList &arguments, int timeoutMs)
{
    if (m_running)
        return false;
    // Set before the process starts, because a failed start may be reported from within start(),
    // and complete() ignores calls while this is false.
    m_running = true;
    m_timeout->start(timeoutMs);
    m_process->start(program, arguments, QIODevice::ReadOnly);
    return true;
}

void ToolRunner::complete()
{
    if (!m_running)
        return;
    m_running = false;
    m_timeout->stop();
    // The output is read and m_running cleared before the signal, so a slot may start the next run
    // at once without losing this text.
    const QString output = QString::fromLocal8Bit(m_process->readAllStandardOutput()) +
                           QString::fromLocal8Bit(m_process->readAllStandardError());
    emit finished(output);
}
