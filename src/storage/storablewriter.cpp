#include "storablewriter.h"
#include "workerstop.h"

#include "filesystemcalls.h"
#include "savebatch.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

StorableWriter::StorableWriter(Write write) : m_write(std::move(write))
{
    m_thread = std::thread([this] { run(); });
}

StorableWriter::~StorableWriter()
{
    stop();
}

StorableWriter &StorableWriter::instance()
{
    // Never destroyed: objects may still save while the statics of the process go. The thread ends,
    // with everything written, at the end of the process.
    static StorableWriter *const writer = [] {
        auto *made = new StorableWriter;
        std::atexit(&StorableWriter::stopInstance);
        return made;
    }();
    return *writer;
}

void StorableWriter::stopInstance()
{
    instance().stop();
}

void StorableWriter::stop()
{
    stopWorker(m_stopMutex, m_mutex, m_stopping, m_wake, m_thread);
}

std::shared_future<bool> StorableWriter::enqueue(const QString &filePath, const QByteArray &bytes, Done done)
{
    // One spelling per file, so that records of one file always meet here.
    const QString path = QDir::cleanPath(filePath);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopped) {
        lock.unlock();
        const std::vector<bool> written = m_write({{path, bytes}});
        const bool saved = !written.empty() && written.front();
        if (done)
            done(saved);
        std::promise<bool> promise;
        promise.set_value(saved);
        return promise.get_future().share();
    }
    ++m_lastQueued;
    std::shared_ptr<Entry> &waiting = m_waiting[path];
    if (waiting) {
        // Not taken yet: the newest record goes in its place, so the file is written once, in turn.
        waiting->record.bytes = bytes;
        waiting->calls = FileSystemCalls::installed();
        if (done)
            waiting->done.push_back(std::move(done));
        return waiting->result;
    }
    waiting = std::make_shared<Entry>();
    waiting->record = {path, bytes};
    waiting->calls = FileSystemCalls::installed();
    if (done)
        waiting->done.push_back(std::move(done));
    waiting->result = waiting->promise.get_future().share();
    m_queue.push_back(waiting);
    const std::shared_future<bool> result = waiting->result;
    lock.unlock();
    m_wake.notify_one();
    return result;
}

void StorableWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 target = m_lastQueued;
    // Idle also counts: records dropped by discard() are never written.
    m_written.wait(
        lock, [&] { return m_lastWritten >= target || m_stopped || (m_queue.empty() && m_writing.empty()); });
}

bool StorableWriter::concerns(const QString &fileOrFolder, const QString &path)
{
    return path.startsWith(fileOrFolder) &&
           (path.size() == fileOrFolder.size() || path.at(fileOrFolder.size()) == QLatin1Char('/'));
}

bool StorableWriter::pendingRecord(const QString &filePath, QByteArray *bytes)
{
    const QString path = QDir::cleanPath(filePath);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A waiting record is newer than the one being written.
    if (const std::shared_ptr<Entry> waiting = m_waiting.value(path)) {
        *bytes = waiting->record.bytes;
        return true;
    }
    for (const auto &entry : m_writing) {
        if (entry->record.path == path) {
            *bytes = entry->record.bytes;
            return true;
        }
    }
    return false;
}

void StorableWriter::settle(const QString &fileOrFolder)
{
    const QString target = QDir::cleanPath(fileOrFolder);
    const auto concerned = [&](const std::shared_ptr<Entry> &entry) {
        return concerns(target, entry->record.path);
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    m_written.wait(lock, [&] {
        return std::none_of(m_writing.cbegin(), m_writing.cend(), concerned) &&
               std::none_of(m_queue.cbegin(), m_queue.cend(), concerned);
    });
}

bool StorableWriter::discard(const QString &fileOrFolder)
{
    const QString target = QDir::cleanPath(fileOrFolder);
    const auto concerned = [&](const std::shared_ptr<Entry> &entry) {
        return concerns(target, entry->record.path);
    };
    std::vector<std::shared_ptr<Entry>> dropped;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (concerned(*it)) {
            m_waiting.remove((*it)->record.path);
            dropped.push_back(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped.empty()) {
        m_written.notify_all(); // for settle() and flush()
        lock.unlock();
        finish(dropped, {});
        lock.lock();
    }
    m_written.wait(lock, [&] { return std::none_of(m_writing.cbegin(), m_writing.cend(), concerned); });
    return !dropped.empty();
}

void StorableWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            m_stopped = true;
            m_written.notify_all();
            return;
        }
        // Every record that waits goes into one batch: one of each file at most, since a later
        // record of a waiting file replaced it.
        std::vector<std::shared_ptr<Entry>> entries(m_queue.begin(), m_queue.end());
        m_queue.clear();
        m_waiting.clear();
        const quint64 upTo = m_lastQueued;
        m_writing = entries;
        lock.unlock();
        writeBatch(entries);
        lock.lock();
        m_writing.clear();
        m_lastWritten = upTo;
        m_written.notify_all();
    }
}

void StorableWriter::writeBatch(std::vector<std::shared_ptr<Entry>> &entries)
{
    // One write per set of file-system calls the callers had in place (as a rule all had none).
    while (!entries.empty()) {
        FileSystemCalls *const calls = entries.front()->calls;
        std::vector<std::shared_ptr<Entry>> group;
        std::vector<std::shared_ptr<Entry>> rest;
        std::vector<Record> records;
        for (auto &entry : entries) {
            if (entry->calls == calls) {
                records.push_back(entry->record);
                group.push_back(std::move(entry));
            } else {
                rest.push_back(std::move(entry));
            }
        }
        std::vector<bool> saved;
        {
            const FileSystemCalls::Scope scope(calls);
            saved = m_write(records);
        }
        finish(group, saved);
        entries.swap(rest);
    }
}

void StorableWriter::finish(std::vector<std::shared_ptr<Entry>> &entries, const std::vector<bool> &saved)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool ok = i < saved.size() && saved[i];
        for (const Done &done : entries[i]->done)
            done(ok);
        entries[i]->promise.set_value(ok);
    }
}

std::vector<bool> StorableWriter::writeRecords(const std::vector<Record> &records)
{
    std::vector<bool> saved(records.size(), false);
    SaveBatch batch;
    for (size_t i = 0; i < records.size(); ++i) {
        // Not called when the file could not even be written: its place stays false.
        batch.add(records[i].path, records[i].bytes, [&saved, i](bool inPlace) { saved[i] = inPlace; });
    }
    batch.commit();
    return saved;
}
