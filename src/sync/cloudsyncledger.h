#pragma once

#include <QHash>
#include <QList>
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
    // Writes the ledger when it changed since it was loaded or last saved;
    // false when that write failed.
    bool save();

    bool find(const QString &category, quint64 id, Entry &entry) const;
    void set(const QString &category, quint64 id, quint64 local, quint64 remote);
    void remove(const QString &category, quint64 id);
    // The ids of a category that the last synchronisations saw.
    QList<quint64> ids(const QString &category) const;

private:
    static QString key(const QString &category, quint64 id);

    QString m_path;
    QHash<QString, Entry> m_entries;
    // Each save is a synced write; a run saves after every category, mostly with nothing new.
    bool m_dirty = false;
};
