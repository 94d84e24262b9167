#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// What each side of an object held when it was last synchronised. A side
// changed when what it holds now differs from that; the clocks of the hosts
// play no part in it. Kept as JSON in the session's cloud-sync folder.
class CloudSyncLedger
{
public:
    struct Side
    {
        // Change time (seconds since the epoch) and state, as the object or its meta file says.
        quint64 time = 0;
        // -1: not recorded (an entry of an earlier version holds times only).
        int state = -1;
        // Local side: SHA-256 of the object's stored file; remote side: of its meta file on the
        // share. Empty: not recorded.
        QByteArray digest;

        // Whether a side that holds `now` still holds what this record says.
        bool matches(const Side &now) const;
        bool operator==(const Side &other) const
        {
            return time == other.time && state == other.state && digest == other.digest;
        }
    };
    struct Entry
    {
        Side local;
        Side remote;
        bool operator==(const Entry &other) const { return local == other.local && remote == other.remote; }
    };

    void load(const QString &path);
    // Writes the ledger durably when it changed since it was loaded or last saved; false when that
    // write failed (errorString() says why).
    bool save();
    QString errorString() const { return m_error; }

    bool find(const QString &category, quint64 id, Entry &entry) const;
    void set(const QString &category, quint64 id, const Entry &entry);
    void remove(const QString &category, quint64 id);
    // The ids of a category that the last synchronisations saw.
    QList<quint64> ids(const QString &category) const;

private:
    static QString key(const QString &category, quint64 id);

    QString m_path;
    QHash<QString, Entry> m_entries;
    // Each save is a synced write; a run saves after every category, mostly with nothing new.
    bool m_dirty = false;
    QString m_error;
};

// What a synchronisation does with an object, decided from the ledger.
struct CloudSyncDecision
{
    enum Action
    {
        Nothing,
        Upload,
        Download
    };
    Action action = Nothing;
    // Both sides changed: the side that does not win is kept for the user.
    bool conflict = false;

    // last: the object's ledger entry, nullptr when there is none (then neither side is known to
    // be unchanged). Only when both sides changed do state and change time order them: the higher
    // state, then the later change wins.
    static CloudSyncDecision decide(const CloudSyncLedger::Entry *last, const CloudSyncLedger::Side &local,
                                    const CloudSyncLedger::Side &remote);
};
