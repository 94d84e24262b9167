/*
 * Holds the list of kept copies in memory and as a JSON array on disk. Both add() and clear() save
 * the new list first and change m_entries only once that succeeded, so a failed write leaves the
 * old list in force. load() has to run first, because it sets the path that entries are resolved
 * against.
 */
#include "keptcopies.h"

#include "durablefile.h"
#include "logcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Far more than one session keeps between two runs; a larger file is damaged.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
} // namespace

void KeptCopies::load(const QString &path)
{
    m_path = path;
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return;
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array()) {
        // An entry that climbs out after cleaning is dropped too: "a/../../b" becomes "../b".
        const QString relative = entry.toString();
        // Only what lies below the folder of the record.
        if (entry.isString() && !relative.isEmpty() && !QDir::isAbsolutePath(relative) &&
            !QDir::cleanPath(relative).startsWith(QLatin1String("..")))
            m_entries << relative;
    }
}

bool KeptCopies::add(const QString &path)
{
    // With the record in /s/sync, /s/sync/old/a is entered as "old/a", while /s/x gives "../x" and
    // is refused.
    const QString relative = QFileInfo(m_path).dir().relativeFilePath(path);
    if (m_path.isEmpty() || relative.startsWith(QLatin1String("..")))
        return false;
    if (m_entries.contains(relative))
        return true;
    QStringList entries = m_entries;
    entries << relative;
    if (!save(entries))
        return false;
    m_entries = entries;
    return true;
}

int KeptCopies::made() const
{
    const QDir folder = QFileInfo(m_path).dir();
    int count = 0;
    for (const QString &relative : m_entries) {
        const QFileInfo info(folder.filePath(relative));
        // exists() follows a link and is false when its target is gone, so the link itself is
        // asked for as well.
        count += info.exists() || info.isSymLink() ? 1 : 0;
    }
    return count;
}

bool KeptCopies::clear()
{
    // With nothing entered, the file is not rewritten.
    if (m_entries.isEmpty())
        return true;
    if (!save(QStringList()))
        return false;
    m_entries.clear();
    return true;
}

bool KeptCopies::save(const QStringList &entries)
{
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    const QByteArray bytes =
        QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact);
    DurableFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcCloud) << "Cannot write the list of kept copies" << m_path << file.errorString();
        return false;
    }
    return true;
}
