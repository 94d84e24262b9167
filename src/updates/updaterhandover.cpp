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
    // Any process of the user can write the segment: only the two types the
    // sides exchange are read, each field checked against the bytes left
    // before anything is allocated. Anything else means there is no record.
    QDataStream stream(bytes);
    auto left = [&stream]() { return stream.device()->bytesAvailable(); };
    quint32 count = 0;
    stream >> count;
    // An entry takes at least a key, a type id, the null flag and a bool.
    constexpr qint64 kMinEntryBytes = 2 + 4 + 1 + 1;
    if (stream.status() != QDataStream::Ok || count > quint32(left() / kMinEntryBytes))
        return {};
    Record record;
    for (quint32 i = 0; i < count; ++i) {
        quint16 key = 0;
        quint32 type = 0;
        qint8 isNull = 0;
        stream >> key >> type >> isNull;
        if (stream.status() != QDataStream::Ok)
            return {};
        if (type == QMetaType::Bool) {
            bool value = false;
            stream >> value;
            if (stream.status() != QDataStream::Ok)
                return {};
            record.insert(key, value);
        } else if (type == QMetaType::QString) {
            quint32 length = 0;
            stream >> length;
            if (stream.status() != QDataStream::Ok)
                return {};
            if (length == 0xffffffffu) {
                record.insert(key, QString());
                continue;
            }
            if (length % 2 != 0 || length > quint64(left()))
                return {};
            QString value(int(length / 2), Qt::Uninitialized);
            for (QChar &c : value) {
                quint16 unit = 0;
                stream >> unit;
                c = QChar(unit);
            }
            if (stream.status() != QDataStream::Ok)
                return {};
            record.insert(key, value);
        } else {
            return {};
        }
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
        if (m_hostToUpdater.size() < bytes.size()) {
            m_hostToUpdater.detach();
            if (!m_hostToUpdater.create(bytes.size()))
                return false;
        }
    }
    m_hostToUpdater.lock();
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
    const QByteArray bytes(static_cast<const char *>(m_updaterToHost.constData()), size);
    m_updaterToHost.unlock();
    m_updaterToHost.detach();
    *record = deserialise(bytes);
    qCDebug(lcUpdate()) << " shared Mem contents: " << *record;
    return true;
}
