#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

class QTimer;

// Runs one operating-system tool at a time without blocking its thread and
// hands back what it printed (standard output, then standard error). A run
// that outlasts its time-out is killed and read as far as it got; one that
// cannot start reports its error and yields empty text.
class ToolRunner : public QObject
{
    Q_OBJECT
public:
    explicit ToolRunner(QObject *parent = nullptr);
    ~ToolRunner() override;

    // False while a run is under way.
    bool start(const QString &program, const QStringList &arguments, int timeoutMs);
    bool isRunning() const { return m_running; }

signals:
    void finished(QString output);
    void errorOccurred(QProcess::ProcessError error);

private:
    void complete();

    QProcess *m_process = nullptr;
    QTimer *m_timeout = nullptr;
    bool m_running = false;
};
