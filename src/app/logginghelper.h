#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>

// The process-wide logging sink. Every message goes, as bare text followed by
// "\r\n", to the application log and, for a few categories, to a per-area log
// file in "ApplicationLog/" when "Logging/WriteApplicationLog" is set, and to
// standard output when "Logging/WriteLogToStdOut" is set.
class LoggingHelper : public QObject
{
    Q_OBJECT
public:
    LoggingHelper();
    ~LoggingHelper() override;

    static LoggingHelper *instance();

    // Installed as the message handler: forwards to the process-wide sink.
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Opens the log files once at start-up (nothing when the application log is off).
    void openLogFiles();
    // As above with a given start time; files of that minute that already
    // exist are kept and the new ones get a numeric suffix.
    void openLogFiles(const QDateTime &startTime);

    void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Paths of the files opened by openLogFiles, application log first.
    QStringList openedFiles() const;

private:
    struct LogFile
    {
        QFile file;
        QTextStream stream;
    };
    static void writeLine(LogFile &log, const QString &message);
    LogFile *fileForCategory(const char *category);

    QMutex m_mutex;
    LogFile m_application;
    LogFile m_timing;
    LogFile m_upload;
    LogFile m_dsp;
    LogFile m_processing;
    LogFile m_quendrel;
    LogFile m_chunk;
    LogFile m_lock;
    LogFile m_rest;
    LogFile m_update;
};
