/*
 * Receives Qt messages through a static handler and writes them to log files and standard output,
 * as two settings allow. The handler passes each message to the process-wide sink, which writes it
 * to the application log and, if the category has a route, to one area file as well. openLogFiles
 * must have run before lines reach a file, since streams without a device drop them. One mutex
 * guards the files and streams, and it is not recursive, so code that holds it must not log
 * through this handler.
 */
#include "logginghelper.h"

#include "korvanhelper.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Both globals are read or written around the sink's destruction, so they live outside the object.
std::atomic<LoggingHelper *> g_processSink{nullptr};
std::atomic_bool g_sinkDestroyed{false};
} // namespace

LoggingHelper::LoggingHelper() = default;

// Other instances can be constructed too; the comparison makes sure that only the end of the
// process-wide sink switches messageHandler to stderr.
LoggingHelper::~LoggingHelper()
{
    if (g_processSink.load() == this)
        g_sinkDestroyed = true;
}

// The static is built once, at the first call; later calls store the same address again.
LoggingHelper *LoggingHelper::instance()
{
    static LoggingHelper sink;
    g_processSink.store(&sink);
    return &sink;
}

void LoggingHelper::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages from static destructors after the sink is gone still reach the terminal.
    if (g_sinkDestroyed) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    instance()->handleMessage(type, context, message);
}

void LoggingHelper::openLogFiles()
{
    openLogFiles(QDateTime::currentDateTime());
}

// Picks one free stamp for the whole set of files, then opens them under the lock. Calling it
// again closes the earlier files first.
void LoggingHelper::openLogFiles(const QDateTime &startTime)
{
    if (!KorvanHelper::instance()->getSetting(QStringLiteral("Logging/WriteApplicationLog")).toBool())
        return;

    const QString folder = getLogPath();
    KorvanHelper::instance()->AssureDirectoryExists(folder);
    // Logged before the mutex is taken below, because handleMessage locks the same mutex.
    qDebug() << " Created directory: " << folder;

    struct Target
    {
        LogFile *log;
        const char *prefix;
    };
    const Target targets[] = {
        {&m_upload, "UploadLog_"}, {&m_dsp, "DspLog_"},   {&m_processing, "ProcessingLog_"},
        {&m_quendrel, "QuendrelLog_"}, {&m_chunk, "ChunkLog"}, {&m_lock, "LockLog"},
        {&m_rest, "RestLog"},     {&m_update, "UpdateLog"}, {&m_application, "ApplicationLog_"},
    };

    // A second start within the same minute must not truncate the first
    // one's files: keep the minute's names while they are free, else add a suffix.
    const QString minute = startTime.toString(QStringLiteral("yyyy_MM_dd_hh_mm"));
    QString stamp = minute;
    // The first pass tests the bare minute, and each later pass the suffix set before it: with the
    // minute taken the next stamp ends in _2, then _3. One existing file is enough to reject a
    // stamp, so files of one start share it. The search ends at _999.
    for (int attempt = 2;; ++attempt) {
        bool taken = false;
        for (const Target &target : targets)
            taken = taken || QFileInfo::exists(folder + QLatin1String(target.prefix) + stamp + QStringLiteral(".log"));
        if (!taken || attempt > 999)
            break;
        stamp = minute + QLatin1Char('_') + QString::number(attempt);
    }

    QMutexLocker lock(&m_mutex);
    auto open = [](LogFile &log, const QString &path) {
        // QFile needs to be closed before it can get a new name.
        log.file.close();
        log.file.setFileName(path);
        if (log.file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.stream.setDevice(&log.file);
        else
            log.stream.setDevice(nullptr);
    };
    // Timing.log lives in the working directory and is rewritten at every start.
    open(m_timing, QStringLiteral("Timing.log"));
    for (const Target &target : targets)
        open(*target.log, folder + QLatin1String(target.prefix) + stamp + QStringLiteral(".log"));
}

QStringList LoggingHelper::openedFiles() const
{
    QStringList result;
    for (const LogFile *log : {&m_application, &m_timing, &m_upload, &m_dsp, &m_processing, &m_quendrel, &m_chunk,
                               &m_lock, &m_rest, &m_update}) {
        if (log->file.isOpen())
            result << QFileInfo(log->file).absoluteFilePath();
    }
    return result;
}

// Returns nullptr for a missing or unlisted category, and the message then goes to the application
// log alone.
LoggingHelper::LogFile *LoggingHelper::fileForCategory(const char *category)
{
    if (!category)
        return nullptr;
    static const struct
    {
        const char *name;
        // A pointer to member lets one static table serve any instance; it is bound to this object
        // in the loop below.
        LogFile LoggingHelper::*log;
    } routes[] = {
        {"kv.Timing", &LoggingHelper::m_timing},         {"kv.Upload", &LoggingHelper::m_upload},
        {"kv.Dsp", &LoggingHelper::m_dsp},               {"kv.Processing", &LoggingHelper::m_processing},
        {"kv.Quendrel", &LoggingHelper::m_quendrel},     {"kv.Chunk", &LoggingHelper::m_chunk},
        {"kv.Lock", &LoggingHelper::m_lock},             {"kv.HospitalRest", &LoggingHelper::m_rest},
        {"kv.Update", &LoggingHelper::m_update},
    };
    for (const auto &route : routes) {
        if (std::strcmp(route.name, category) == 0)
            return &(this->*route.log);
    }
    return nullptr;
}

void LoggingHelper::writeLine(LogFile &log, const QString &message)
{
    // Streams of files that failed to open have no device: their lines are dropped.
    if (!log.stream.device())
        return;
    log.stream << message << "\r\n";
    // Flushing after each line hands it to the system at once, so earlier lines are not left in
    // the stream's buffer if the program crashes.
    log.stream.flush();
}

// The two settings are read for every message, so a change takes effect without a restart, though
// files must have been opened. The message type neither filters nor marks a line.
void LoggingHelper::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    KorvanHelper *helper = KorvanHelper::instance();
    if (helper->getSetting(QStringLiteral("Logging/WriteApplicationLog")).toBool()) {
        QMutexLocker lock(&m_mutex);
        writeLine(m_application, message);
        if (LogFile *area = fileForCategory(context.category))
            writeLine(*area, message);
    }
    if (helper->getSetting(QStringLiteral("Logging/WriteLogToStdOut")).toBool()) {
        QMutexLocker lock(&m_mutex);
        // Declared after the lock, so it is destroyed first and flushes its text while the mutex
        // is still held.
        QTextStream out(stdout);
        out << message << "\r\n";
    }
}
