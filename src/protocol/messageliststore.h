#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QtGlobal>

class Message;

// The process-wide per-device message lists that every scheduler shares:
// the active (written, awaiting an answer), the scheduled (the device's
// queue) and the listening (stream listeners) messages. Every operation
// takes the store's lock; callers walk copies.
class MessageListStore
{
public:
    enum ListKind
    {
        Active = 0,
        Scheduled = 1,
        Listening = 2
    };

    static MessageListStore &instance();

    // A copy of the device's list (created empty on first look-up).
    QList<Message *> list(ListKind kind, quint64 serial);
    // Appends the message; with unique set, not when it is already there.
    void append(ListKind kind, quint64 serial, Message *message, bool unique);
    // Takes the message out; false when it was not in the list.
    bool remove(ListKind kind, quint64 serial, Message *message);
    bool contains(ListKind kind, quint64 serial, Message *message);
    // The first message of the device's list, or null.
    Message *first(ListKind kind, quint64 serial);
    int size(ListKind kind, quint64 serial);
    // Empties the device's list and returns what it held.
    QList<Message *> takeAll(ListKind kind, quint64 serial);
    // Drops every device's list of that kind and returns all messages they held.
    QList<Message *> takeEverything(ListKind kind);
    // The devices that have a list of that kind, ascending.
    QList<quint64> serials(ListKind kind);
    // Messages in all lists of that kind.
    int totalCount(ListKind kind);

private:
    MessageListStore() = default;
    QList<Message *> &listLocked(ListKind kind, quint64 serial);

    QMutex m_lock;
    QMap<quint64, QList<Message *>> m_lists[3];
};
