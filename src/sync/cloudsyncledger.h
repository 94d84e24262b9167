#pragma once

#include <QHash>
#include <QString>

// What the last synchronisation of each object saw: its local and remote
// change times (seconds since the epoch). An object changed on both sides
// since then is a conflict. Kept as JSON in the session's cloud-sync folder.
class CloudSyncLedger
{
public:
    struct Entry
    {
        quint64 local = 0;
        quint64 remote = 0;
    };

    void load(const QString &path);
    bool save() const;

    bool find(const QString &category, quint64 id, Entry &entry) const;
    void set(const QString &category, quint64 id, quint64 local, quint64 remote);

private:
    static QString key(const QString &category, quint64 id);

    QString m_path;
    QHash<QString, Entry> m_entries;
};
