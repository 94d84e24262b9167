#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QObject;
class QThread;

// The threads an upload controller's data-page readers run in, one thread per reader, ending with
// its reader. The controller joins them before it goes: a reader finishing in its thread still
// reports to the controller and lets go of its connections to it, so it must never outlive it.
class ReaderThreads
{
public:
    ReaderThreads() = default;
    ReaderThreads(const ReaderThreads &) = delete;
    ReaderThreads &operator=(const ReaderThreads &) = delete;
    ~ReaderThreads();

    static constexpr int JoinTimeoutMs = 30000;

    // Moves the reader (no parent) into a new thread of that name and starts it. The thread ends
    // once the reader is destroyed there, and then deletes itself.
    void start(QObject *reader, const QString &name);
    // Waits until every thread started here has ended, its reader destroyed, and deletes the
    // threads. Every reader must have been disposed of (its deletion asked for) before.
    void joinAll();
    struct EndLatch;

private:
    struct Entry
    {
        QPointer<QThread> thread;
        std::shared_ptr<EndLatch> ended;
    };
    QList<Entry> m_entries;
};
