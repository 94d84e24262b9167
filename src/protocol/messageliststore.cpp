/*
 * Keeps the message lists in three maps, one per list kind, each keyed by device serial. The
 * public methods take the one lock and then either go through listLocked for one device or walk a
 * kind's whole map. The lists hold bare pointers and nothing here deletes a message.
 */
#include "messageliststore.h"

#include "utils.h"

#include <QDebug>

MessageListStore &MessageListStore::instance()
{
    static MessageListStore store;
    return store;
}

// Call with m_lock held: the mutex is not recursive, so locking again here would deadlock. The
// returned reference points into the map and must not be used after unlocking. Even a mere query
// such as size() creates the entry, which serials() then reports.
QList<Message *> &MessageListStore::listLocked(ListKind kind, quint64 serial)
{
    auto &lists = m_lists[kind];
    auto it = lists.find(serial);
    if (it != lists.end())
        return it.value();
    // Indexed by ListKind, so the order must follow the enum values.
    static const char *const lines[] = {" Created new active message list for device: ",
                                        " Created new scheduled message list for device: ",
                                        " Created new message list for device: "};
    qDebug() << lines[kind] << idToHexString(serial);
    return lists.insert(serial, QList<Message *>()).value();
}

QList<Message *> MessageListStore::list(ListKind kind, quint64 serial)
{
    QMutexLocker locker(&m_lock);
    return listLocked(kind, serial);
}

void MessageListStore::append(ListKind kind, quint64 serial, Message *message, bool unique)
{
    QMutexLocker locker(&m_lock);
    QList<Message *> &l = listLocked(kind, serial);
    // Compares pointers, not message contents. A message appended twice without unique needs two
    // remove() calls, as each takes out one occurrence.
    if (!unique || !l.contains(message))
        l.append(message);
}

bool MessageListStore::remove(ListKind kind, quint64 serial, Message *message)
{
    QMutexLocker locker(&m_lock);
    return listLocked(kind, serial).removeOne(message);
}

bool MessageListStore::contains(ListKind kind, quint64 serial, Message *message)
{
    QMutexLocker locker(&m_lock);
    return listLocked(kind, serial).contains(message);
}

Message *MessageListStore::first(ListKind kind, quint64 serial)
{
    QMutexLocker locker(&m_lock);
    const QList<Message *> &l = listLocked(kind, serial);
    return l.isEmpty() ? nullptr : l.first();
}

int MessageListStore::size(ListKind kind, quint64 serial)
{
    QMutexLocker locker(&m_lock);
    return listLocked(kind, serial).size();
}

QList<Message *> MessageListStore::takeAll(ListKind kind, quint64 serial)
{
    QMutexLocker locker(&m_lock);
    QList<Message *> taken;
    // The swap leaves an empty list behind, so the device stays in serials(); takeEverything()
    // drops the entries themselves.
    taken.swap(listLocked(kind, serial));
    return taken;
}

QList<Message *> MessageListStore::takeEverything(ListKind kind)
{
    QMutexLocker locker(&m_lock);
    QList<Message *> taken;
    // The map iterates by ascending serial, so the result is grouped by device, each group in list
    // order.
    for (const QList<Message *> &l : qAsConst(m_lists[kind]))
        taken.append(l);
    m_lists[kind].clear();
    return taken;
}

QList<quint64> MessageListStore::serials(ListKind kind)
{
    QMutexLocker locker(&m_lock);
    return m_lists[kind].keys();
}

int MessageListStore::totalCount(ListKind kind)
{
    QMutexLocker locker(&m_lock);
    int count = 0;
    for (const QList<Message *> &l : qAsConst(m_lists[kind]))
        count += l.size();
    return count;
}
