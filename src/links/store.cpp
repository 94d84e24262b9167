/*
 * Keeps the communication log files of the links open and writes chunks to them. Three maps, one
 * per kind of log, lead from a link's identifier to its file and stream. The first request for a
 * log creates the file, later ones return the same stream, and closeLogs() or the destructor ends
 * them. The singleton itself is created and deleted under a mutex.
 */
#include "store.h"

#include "helper.h"
#include "utils.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <mutex>

#include <atomic>

namespace {
std::atomic<Store *> g_store{nullptr};
std::mutex &storeLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

Store *Store::instance()
{
    // The usual case takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished object.
    Store *store = g_store.load(std::memory_order_acquire);
    if (store)
        return store;
    std::lock_guard<std::mutex> locker(storeLock());
    // Looked up again under the lock, since another thread may have created the store in between;
    // without this two could be made.
    store = g_store.load(std::memory_order_relaxed);
    if (!store) {
        store = new Store();
        g_store.store(store, std::memory_order_release);
    }
    return store;
}

void Store::destroyInstance()
{
    std::lock_guard<std::mutex> locker(storeLock());
    // The pointer is cleared before the destructor runs. Pointers and streams obtained earlier are
    // invalid afterwards.
    delete g_store.exchange(nullptr);
}

Store::Store() = default;

Store::~Store()
{
    qDebug() << "In Store destructor.";
    for (QHash<QString, Log> *logs : {&m_combined, &m_incoming, &m_outgoing}) {
        for (const Log &log : qAsConst(*logs)) {
            // The stream goes before its file because it works on that file as its device.
            delete log.stream;
            log.file->close();
            delete log.file;
        }
        logs->clear();
    }
    qDebug() << "Store destructor done.";
}

void Store::closeLogs(const QString &identifier)
{
    for (QHash<QString, Log> *logs : {&m_combined, &m_incoming, &m_outgoing}) {
        // take() removes the entry and yields a Log with null pointers when there was none, so
        // unknown identifiers are harmless.
        const Log log = logs->take(identifier);
        if (!log.file)
            continue;
        delete log.stream;
        log.file->close();
        delete log.file;
    }
}

bool Store::hasOpenLog(const QString &identifier) const
{
    return m_combined.contains(identifier) || m_incoming.contains(identifier) ||
           m_outgoing.contains(identifier);
}

QString Store::folder()
{
    // The folder name is appended directly, so the base path has to end with a slash.
    return Helper::instance()->getBasePath() + QStringLiteral("commlogs/");
}

QDataStream *Store::open(QHash<QString, Log> &logs, const QString &prefix, const QString &identifier)
{
    const auto it = logs.constFind(identifier);
    if (it != logs.constEnd())
        return it->stream;
    const QString dir = folder();
    Helper::instance()->AssureDirectoryExists(dir);
    auto *file = new QFile(dir + prefix + sanitizeFileName(identifier) + QStringLiteral(".dat"));
    // Truncate empties a file left from before. A failed open is not remembered, so the next
    // request tries again.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qDebug() << "Could not open comm log file, abort";
        delete file;
        return nullptr;
    }
    Log log;
    log.file = file;
    log.stream = new QDataStream(file);
    // The map entry now owns both objects; callers only borrow the stream and must not delete it.
    logs.insert(identifier, log);
    return log.stream;
}

QDataStream *Store::commLog(const QString &identifier)
{
    return open(m_combined, QStringLiteral("CommLog "), identifier);
}

QDataStream *Store::commLogIn(const QString &identifier)
{
    return open(m_incoming, QStringLiteral("CommLogIn "), identifier);
}

QDataStream *Store::commLogOut(const QString &identifier)
{
    return open(m_outgoing, QStringLiteral("CommLogOut "), identifier);
}

void Store::appendChunk(QDataStream *stream, const QByteArray &chunk)
{
    if (!stream)
        return;
    // One write per chunk: the files are unbuffered, and the separator's own write doubled the
    // system calls of every chunk a link delivers.
    QByteArray entry;
    // Four bytes for the separator: a 10-byte chunk becomes one 14-byte write.
    entry.reserve(chunk.size() + 4);
    entry.append(chunk).append("||||", 4);
    // Raw data, because the stream's << operator would put a length before the bytes.
    stream->writeRawData(entry.constData(), entry.size());
}
