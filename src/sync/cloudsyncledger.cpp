/*
 * Remembers what the local and the remote copy of each object held at their last synchronisation
 * and decides from that which copy has to move. The entries live in a hash that load fills from a
 * JSON file and save writes back; set and remove mark it dirty, and save does nothing while it is
 * clean. A path must be loaded before save can work. decide is separate from the stored state: it
 * takes the entry that find returned, or null, with the two current sides, and yields an action
 * and a conflict flag.
 */
#include "cloudsyncledger.h"

#include "durablefile.h"
#include "logcategories.h"
#include "utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A ledger far larger than any session's object count is damaged.
constexpr qint64 kMaxLedgerBytes = 64 * 1024 * 1024;

const QString kLocal = QStringLiteral("Local");
const QString kRemote = QStringLiteral("Remote");
const QString kState = QStringLiteral("State");
const QString kDigest = QStringLiteral("Digest");

// A field this version adds, as written; what cannot be read counts as not recorded.
CloudSyncLedger::Side readSide(const QJsonObject &value, const QString &side)
{
    CloudSyncLedger::Side read;
    // Times are kept as decimal strings because a JSON number is a double and would round large
    // 64-bit values. A missing or unreadable one becomes 0.
    read.time = value.value(side).toString().toULongLong();
    bool ok = false;
    const uint state = value.value(side + kState).toString().toUInt(&ok);
    // A missing state, or one such as "300", stays -1, which matches() accepts against any current
    // state.
    if (ok && state <= 255)
        read.state = int(state);
    const QByteArray digest = QByteArray::fromHex(value.value(side + kDigest).toString().toLatin1());
    // fromHex skips characters that are not hex, so the length check is what rejects a damaged or
    // cut digest.
    if (digest.size() == 32)
        read.digest = digest;
    return read;
}

void writeSide(QJsonObject &value, const QString &side, const CloudSyncLedger::Side &written)
{
    value.insert(side, QString::number(written.time));
    if (written.state >= 0)
        value.insert(side + kState, QString::number(written.state));
    if (!written.digest.isEmpty())
        value.insert(side + kDigest, QString::fromLatin1(written.digest.toHex()));
}
} // namespace

// Not symmetric: the record decides what is compared. With a recorded digest, a current side
// without one counts as changed, whatever its time and state.
bool CloudSyncLedger::Side::matches(const Side &now) const
{
    // The digest tells the content apart even within one second of the clock.
    if (!digest.isEmpty())
        return digest == now.digest;
    return time == now.time && (state < 0 || state == now.state);
}

QString CloudSyncLedger::key(const QString &category, quint64 id)
{
    return category + QLatin1Char('/') + idToHexString(id);
}

// A missing, oversized or unparsable file leaves an empty ledger and sets no error. The old
// entries are dropped first, so they cannot be saved under the new path.
void CloudSyncLedger::load(const QString &path)
{
    m_path = path;
    m_entries.clear();
    m_dirty = false;
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLedgerBytes)
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        m_entries.insert(it.key(), {readSide(value, kLocal), readSide(value, kRemote)});
    }
}

bool CloudSyncLedger::save()
{
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no ledger was loaded");
        return false;
    }
    if (!m_dirty)
        return true;
    QJsonObject root;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject value;
        writeSide(value, kLocal, it.value().local);
        writeSide(value, kRemote, it.value().remote);
        root.insert(it.key(), value);
    }
    DurableFile file(m_path);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // commit() runs only after every byte was written. On failure the dirty flag stays set, so the
    // next save tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        qCWarning(lcCloud) << "Cannot write the synchronisation ledger" << m_error;
        return false;
    }
    m_error.clear();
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

void CloudSyncLedger::set(const QString &category, quint64 id, const Entry &entry)
{
    const QString name = key(category, id);
    auto it = m_entries.constFind(name);
    // An equal entry leaves the ledger clean, sparing the next save a synced write.
    if (it != m_entries.cend() && it.value() == entry)
        return;
    m_entries.insert(name, entry);
    m_dirty = true;
}

void CloudSyncLedger::remove(const QString &category, quint64 id)
{
    if (m_entries.remove(key(category, id)) > 0)
        m_dirty = true;
}

QList<quint64> CloudSyncLedger::ids(const QString &category) const
{
    // The slash keeps a category from also matching one whose name merely begins with it.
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

CloudSyncDecision CloudSyncDecision::decide(const CloudSyncLedger::Entry *last,
                                            const CloudSyncLedger::Side &local,
                                            const CloudSyncLedger::Side &remote)
{
    const bool localChanged = !last || !last->local.matches(local);
    const bool remoteChanged = !last || !last->remote.matches(remote);
    CloudSyncDecision decision;
    if (!localChanged && !remoteChanged)
        return decision;
    if (!remoteChanged) {
        decision.action = Upload;
        return decision;
    }
    if (!localChanged) {
        decision.action = Download;
        return decision;
    }
    // Both sides say the same: the same copy reached both (or neither side was recorded).
    if (local.time == remote.time && local.state == remote.state)
        return decision;
    decision.conflict = true;
    // State outranks time: local state 2 at time 100 beats remote state 1 at time 500, giving
    // Upload. With equal states the later time wins; a full tie has already returned above.
    const bool localWins =
        remote.state < local.state || (local.state == remote.state && remote.time < local.time);
    decision.action = localWins ? Upload : Download;
    return decision;
}
