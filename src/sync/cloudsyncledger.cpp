#include "cloudsyncledger.h"

#include "logcategories.h"
#include "utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// A ledger far larger than any session's object count is damaged.
constexpr qint64 kMaxLedgerBytes = 64 * 1024 * 1024;
} // namespace

QString CloudSyncLedger::key(const QString &category, quint64 id)
{
    return category + QLatin1Char('/') + idToHexString(id);
}

void CloudSyncLedger::load(const QString &path)
{
    m_path = path;
    m_entries.clear();
    m_dirty = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLedgerBytes)
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        m_entries.insert(it.key(), {value.value(QStringLiteral("Local")).toString().toULongLong(),
                                    value.value(QStringLiteral("Remote")).toString().toULongLong()});
    }
}

bool CloudSyncLedger::save()
{
    if (m_path.isEmpty())
        return false;
    if (!m_dirty)
        return true;
    QJsonObject root;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        root.insert(it.key(), QJsonObject{{QStringLiteral("Local"), QString::number(it.value().local)},
                                          {QStringLiteral("Remote"), QString::number(it.value().remote)}});
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qCWarning(lcCloud) << "Cannot write the synchronisation ledger" << m_path;
        return false;
    }
    m_dirty = false;
    return true;
}

bool CloudSyncLedger::find(const QString &category, quint64 id, Entry &entry) const
{
    auto it = m_entries.constFind(key(category, id));
    if (it == m_entries.cend())
        return false;
    entry = it.value();
    return true;
}

void CloudSyncLedger::set(const QString &category, quint64 id, quint64 local, quint64 remote)
{
    const QString name = key(category, id);
    auto it = m_entries.constFind(name);
    if (it != m_entries.cend() && it.value().local == local && it.value().remote == remote)
        return;
    m_entries.insert(name, {local, remote});
    m_dirty = true;
}

void CloudSyncLedger::remove(const QString &category, quint64 id)
{
    if (m_entries.remove(key(category, id)) > 0)
        m_dirty = true;
}

QList<quint64> CloudSyncLedger::ids(const QString &category) const
{
    const QString prefix = category + QLatin1Char('/');
    QList<quint64> found;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const quint64 id = idFromHexString(it.key().mid(prefix.size()));
        if (id != 0)
            found << id;
    }
    return found;
}
