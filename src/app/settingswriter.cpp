/*
 * Saves settings to an INI file from a background thread owned by each writer. enqueue() numbers
 * each write and puts it both in m_queue, which run() drains in batches, and in m_pending, which
 * answers pendingValue() until the batch has been applied. After a batch, run() refreshes
 * m_snapshot through readBack(), raises m_generation, clears the matching pending entries and
 * wakes flush(), in that order. m_mutex guards the queues, sequences, flags and snapshot, and is
 * released during file work. Writers made by forFile() share one registry, which an exit handler
 * stops.
 */
#include "settingswriter.h"
#include "workerstop.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The settings file holds scrambled secrets: create it readable by its owner
// only before the library writes it (its atomic save keeps the permissions of
// the existing file), and tighten a file that an earlier run left open.
void restrictToOwner(const QString &path)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef Q_OS_UNIX
        // O_EXCL makes mode 0600 hold from the moment the file exists; if another process created
        // it first, open fails and the permission check below handles that file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
#else
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
#endif
    }
    QFile file(path);
    // Qt also reports the current user's own rights in the User bits, so they are masked out. A
    // 0644 file still shows read for group and others and is reset to 0600.
    if (file.exists() && (file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)))
        file.setPermissions(ownerOnly);
}

struct Registry
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<SettingsWriter>> writers;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Copies the shared pointers so that the registry lock is free while callers wait on slow writers,
// and forFile() can go on meanwhile.
QVector<std::shared_ptr<SettingsWriter>> allWriters()
{
    Registry &shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    QVector<std::shared_ptr<SettingsWriter>> writers;
    for (const auto &writer : qAsConst(shared.writers))
        writers.append(writer);
    return writers;
}

} // namespace

SettingsWriter::SettingsWriter(const QString &filePath, Apply apply, ReadBack readBack)
    : m_path(filePath), m_apply(std::move(apply)), m_readBack(std::move(readBack))
{
    m_thread = std::thread([this] { run(); });
}

SettingsWriter::~SettingsWriter()
{
    stop();
}

void SettingsWriter::stop()
{
    stopWorker(m_stopMutex, m_mutex, m_stopping, m_wake, m_thread);
}

// At the end of the process the threads end before the library's own statics go (they were
// made before the first writer), and nothing written is lost.
void SettingsWriter::stopAll()
{
    for (const auto &writer : allWriters())
        writer->stop();
}

std::shared_ptr<SettingsWriter> SettingsWriter::forFile(const QString &filePath, const ReadBack &readBack)
{
    Registry &shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Registered once, and after registry() has built its static: exit handlers and static
    // destructors run in reverse order, so stopAll() still finds the registry alive.
    static const bool stopAtExit = std::atexit(&SettingsWriter::stopAll) == 0;
    Q_UNUSED(stopAtExit)
    std::shared_ptr<SettingsWriter> &writer = shared.writers[filePath];
    if (!writer)
        writer = std::make_shared<SettingsWriter>(filePath, &SettingsWriter::writeFile, readBack);
    return writer;
}

void SettingsWriter::flushAll()
{
    for (const auto &writer : allWriters())
        writer->flush();
}

void SettingsWriter::enqueue(const QVector<Write> &writes)
{
    if (writes.isEmpty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stopped) {
            // The thread has ended, so the caller writes the batch itself, with the mutex released
            // during the file work.
            lock.unlock();
            m_apply(m_path, writes);
            return;
        }
        for (const Write &write : writes) {
            const quint64 sequence = ++m_lastQueued;
            m_queue.append({write, sequence});
            m_pending.insert(write.name, {write.value, sequence});
        }
    }
    m_wake.notify_one();
}

bool SettingsWriter::pendingValue(const QString &name, QVariant *value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pending.constFind(name);
    if (found == m_pending.cend())
        return false;
    *value = found->value;
    return true;
}

void SettingsWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Taken once, so writes queued later by other threads cannot prolong the wait: with 7 queued,
    // it ends when m_lastWritten reaches 7.
    const quint64 target = m_lastQueued;
    m_written.wait(lock, [&] { return m_lastWritten >= target; });
}

std::shared_ptr<const SettingsWriter::Snapshot> SettingsWriter::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_snapshot;
}

void SettingsWriter::readBack()
{
    if (!m_readBack)
        return;
    // The stamp before the values: a change in between makes it look older, never newer.
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->stamp = FileStamp::of(m_path);
    snapshot->values = m_readBack();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

void SettingsWriter::run()
{
    readBack();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.isEmpty(); });
        // Stopping alone does not end the loop; a queue still filled is written first. m_stopped
        // changes under the mutex that enqueue() checks it with, so a write is either taken here
        // or made by its caller.
        if (m_queue.isEmpty()) {
            m_stopped = true;
            return;
        }
        QVector<Queued> batch;
        batch.swap(m_queue);
        lock.unlock();
        QVector<Write> writes;
        writes.reserve(batch.size());
        for (const Queued &queued : qAsConst(batch))
            writes.append(queued.write);
        m_apply(m_path, writes);
        readBack();
        m_generation.fetch_add(1, std::memory_order_acq_rel);
        lock.lock();
        // If a=1 (sequence 1) is in this batch and a=2 (sequence 2) arrived during the write, the
        // pending entry holds sequence 2, does not match, and stays.
        for (const Queued &queued : qAsConst(batch)) {
            const auto found = m_pending.find(queued.write.name);
            // A later write of the same key stays until it is written too.
            if (found != m_pending.end() && found->sequence == queued.sequence)
                m_pending.erase(found);
        }
        m_lastWritten = batch.last().sequence;
        m_written.notify_all();
    }
}

void SettingsWriter::writeFile(const QString &filePath, const QVector<Write> &batch)
{
    restrictToOwner(filePath);
    QSettings settings(filePath, QSettings::IniFormat);
    QSet<QString> present;
    bool presentRead = false;
    for (const Write &write : batch) {
        if (write.onlyIfAbsent) {
            // Keys set earlier in this batch count as present too.
            if (!presentRead) {
                // allKeys() also lists keys set on this object but not yet synced, so the set can
                // be read late, at the first default.
                const QStringList keys = settings.allKeys();
                present = QSet<QString>(keys.cbegin(), keys.cend());
                presentRead = true;
            }
            if (present.contains(write.name))
                continue;
        }
        settings.setValue(write.name, write.value);
        if (presentRead)
            present.insert(write.name);
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        const char *reason = settings.status() == QSettings::AccessError ? "it cannot be written"
                                                                         : "it is not a settings file";
        qWarning().nospace() << "The settings file " << filePath << " was not saved (" << reason << "); "
                             << batch.size() << " changes are not stored.";
    }
}
