#pragma once

#include "filestamp.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Writes to one settings file, applied in the order they were made by a thread of
// its own. Writing the file takes its lock file, rewrites it and syncs it to disk;
// under load that is hundreds of milliseconds, which no caller (the GUI thread above
// all) may wait for. A value waits here until it is on disk and reads see it at once
// (pendingValue), from every thread. Writes that arrive while the file is being
// written go into the next rewrite together.
class SettingsWriter
{
public:
    // A value as it is stored (scrambled ones already scrambled). A default is
    // written only when the file does not hold its key (case-sensitive test).
    struct Write
    {
        QString name;
        QVariant value;
        bool onlyIfAbsent = false;
    };

    // How a batch reaches the file; tests put a step of their own in front of writeFile.
    using Apply = std::function<void(const QString &filePath, const QVector<Write> &batch)>;
    // Reads every value of the file back, as the readers of the store see them.
    using Values = QHash<QString, QVariant>;
    using ReadBack = std::function<Values()>;
    // The values read back, and the file they were read from.
    struct Snapshot
    {
        Values values;
        FileStamp stamp;
    };

    // With readBack, the writer reads the file's values once at its start and after each
    // rewrite (snapshot()), so that readers need not open the file while it is written.
    explicit SettingsWriter(const QString &filePath, Apply apply = &SettingsWriter::writeFile,
                            ReadBack readBack = {});
    // Writes what is still waiting, then ends the thread.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // The writer of a file, shared by everything in the process that writes it; the first
    // caller's readBack is the one used.
    static std::shared_ptr<SettingsWriter> forFile(const QString &filePath, const ReadBack &readBack = {});
    // Waits until every write made so far, to any file, is on disk.
    static void flushAll();

    // Writes a batch into the file in one rewrite, owner-only; a failure is logged.
    static void writeFile(const QString &filePath, const QVector<Write> &batch);

    QString filePath() const { return m_path; }
    void enqueue(const QVector<Write> &writes);
    // True, with the value, while a write of name waits for the file.
    bool pendingValue(const QString &name, QVariant *value) const;
    // Waits until every write made before the call is on disk.
    void flush();
    // Counts the rewrites of the file by this writer (and the first read back); it is
    // raised after snapshot() is replaced and before the written values leave the pending
    // ones, so a reader that no longer finds a value pending and sees an unchanged count
    // read nothing older than the file.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }
    // The file's values as last read back; null before the first read back or without readBack.
    std::shared_ptr<const Snapshot> snapshot() const;

private:
    struct Queued
    {
        Write write;
        quint64 sequence = 0;
    };
    struct Pending
    {
        QVariant value;
        quint64 sequence = 0;
    };

    void run();
    void readBack();
    // Writes what waits and ends the thread; later writes are made by their caller.
    void stop();
    static void stopAll();

    const QString m_path;
    const Apply m_apply;
    const ReadBack m_readBack;
    std::shared_ptr<const Snapshot> m_snapshot;
    mutable std::mutex m_mutex; // a standard one, which the thread checker sees
    std::condition_variable m_wake;
    std::condition_variable m_written;
    QVector<Queued> m_queue;
    QHash<QString, Pending> m_pending;
    quint64 m_lastQueued = 0;
    quint64 m_lastWritten = 0;
    bool m_stopping = false;
    bool m_stopped = false;
    std::mutex m_stopMutex; // one stop() joins the thread
    std::atomic<quint64> m_generation{0};
    std::thread m_thread;
};
