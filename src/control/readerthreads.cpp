#include "readerthreads.h"

#include "logcategories.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Set by the thread itself when its event loop has ended, that is after its reader was destroyed.
// A plain mutex and condition variable: QThread::wait synchronises through Qt's own locks, which
// the thread checker does not see, so the join would not order the reader's last steps before
// what the joining thread does next.
struct ReaderThreads::EndLatch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;

    void set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    }
    bool waitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended; });
    }
};

namespace {

class LatchedReaderThread : public QThread
{
public:
    explicit LatchedReaderThread(std::shared_ptr<ReaderThreads::EndLatch> ended) : m_ended(std::move(ended))
    {
    }

protected:
    void run() override
    {
        exec();
        m_ended->set();
    }

private:
    const std::shared_ptr<ReaderThreads::EndLatch> m_ended;
};

} // namespace

ReaderThreads::~ReaderThreads()
{
    joinAll();
}

void ReaderThreads::start(QObject *reader, const QString &name)
{
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (!m_entries[i].thread)
            m_entries.removeAt(i); // ended and deleted itself
    }
    auto ended = std::make_shared<EndLatch>();
    auto *thread = new LatchedReaderThread(ended);
    thread->setObjectName(name);
    reader->moveToThread(thread);
    // The event loop ends once the reader's deletion there is complete.
    QObject::connect(reader, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    // Deleted here once ended; the latch orders its last steps before the deletion for the thread
    // checker (the finished signal comes through Qt's queue, which it does not see).
    QObject::connect(thread, &QThread::finished, thread, [thread, ended] {
        ended->waitFor(JoinTimeoutMs);
        thread->deleteLater();
    });
    m_entries.append({thread, ended});
    thread->start();
}

void ReaderThreads::joinAll()
{
    const QList<Entry> entries = m_entries;
    m_entries.clear();
    for (const Entry &entry : entries) {
        if (!entry.ended->waitFor(JoinTimeoutMs)) {
            // A reader that is never disposed of would hold its thread: better a leaked thread
            // than a program that cannot end.
            qCCritical(lcUpload).noquote()
                << "A data-page reader's thread did not end; its reader was not disposed of";
            continue;
        }
        if (QThread *thread = entry.thread.data()) {
            thread->wait();
            delete thread;
        }
    }
}
