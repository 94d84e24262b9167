/*
 * Exchanges key/value records with the updater program through two shared memory segments, one per
 * direction. Writing serialises a record into the outgoing segment; reading copies the incoming
 * one out and decodes the copy. The outgoing segment stays attached after a write, since it can
 * vanish with its last attachment, so this object must live until the updater has attached.
 */
#include "updaterhandover.h"

#include "logcategories.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

UpdaterHandover::UpdaterHandover() : m_hostToUpdater(HostToUpdaterKey), m_updaterToHost(UpdaterToHostKey) {}

UpdaterHandover::~UpdaterHandover() = default;

QByteArray UpdaterHandover::serialise(const Record &record)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << record;
    return bytes;
}

UpdaterHandover::Record UpdaterHandover::deserialise(const QByteArray &bytes)
{
    Record record;
    QDataStream stream(bytes);
    quint32 count = 0;
    // The segment can be longer than the record, so the count has to end the loop. Truncated data
    // keeps the entries read whole; empty input leaves the count 0.
    stream >> count;
    // Every entry takes at least a key and a type id.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok && !stream.atEnd(); ++i) {
        quint16 key = 0;
        QVariant value;
        stream >> key >> value;
        if (stream.status() != QDataStream::Ok)
            break;
        record.insert(key, value);
    }
    return record;
}

bool UpdaterHandover::writeHostRecord(const Record &record)
{
    qCDebug(lcUpdate()) << " SoftwareUpdate writes to Shared Mem ";
    if (m_hostToUpdater.isAttached())
        m_hostToUpdater.detach();
    const QByteArray bytes = serialise(record);
    if (!m_hostToUpdater.create(bytes.size())) {
        if (m_hostToUpdater.error() != QSharedMemory::AlreadyExists)
            return false;
        // Left by an earlier run, or still held by the updater program: reuse
        // it when the record fits, else let it go and try once more.
        if (!m_hostToUpdater.attach())
            return false;
        // Detaching frees the segment only if nobody else is attached; otherwise the second
        // create() fails too and nothing is written.
        if (m_hostToUpdater.size() < bytes.size()) {
            m_hostToUpdater.detach();
            if (!m_hostToUpdater.create(bytes.size()))
                return false;
        }
    }
    m_hostToUpdater.lock();
    // Clears what a longer earlier record would leave behind the new one.
    std::memset(m_hostToUpdater.data(), 0, size_t(m_hostToUpdater.size()));
    std::memcpy(m_hostToUpdater.data(), bytes.constData(),
                size_t(qMin(bytes.size(), m_hostToUpdater.size())));
    m_hostToUpdater.unlock();
    return true;
}

bool UpdaterHandover::readUpdaterRecord(Record *record)
{
    if (!m_updaterToHost.attach())
        return false;
    m_updaterToHost.lock();
    const int size = qMin(m_updaterToHost.size(), MaxRecordBytes);
    // A deep copy, still valid after the detach.
    const QByteArray bytes(static_cast<const char *>(m_updaterToHost.constData()), size);
    m_updaterToHost.unlock();
    m_updaterToHost.detach();
    *record = deserialise(bytes);
    qCDebug(lcUpdate()) << " shared Mem contents: " << *record;
    return true;
}
