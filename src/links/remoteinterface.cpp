/*
 * Implements what links share: the move to a worker thread, the bounded receive queue and the link
 * quality. A concrete link hands its bytes to deliverReceivedBytes(), which queues them and then
 * signals them. The queue has its own mutex, so packets can be taken from another thread.
 */
#include "remoteinterface.h"

#include <mutex>
#include <QThread>

RemoteInterface::RemoteInterface(QObject *parent)
    : QObject(parent)
{
}

RemoteInterface::~RemoteInterface() = default;

bool RemoteInterface::event(QEvent *event)
{
    m_handOver.arrive();
    return QObject::event(event);
}

void RemoteInterface::moveToWorkerThread(QThread *thread, const QString &name)
{
    m_workerThread = thread;
    // A null thread clears the remembered one but leaves the object where it lives.
    if (!thread)
        return;
    thread->setObjectName(name);
    // Only a thread that starts after the move runs init by its start; on a
    // running one the owner invokes init.
    if (!thread->isRunning())
        connect(thread, &QThread::started, this, &RemoteInterface::init, Qt::UniqueConnection);
    moveToThread(thread);
}

QByteArray RemoteInterface::takeReceivedPacket()
{
    std::lock_guard<std::mutex> locker(m_queueLock);
    if (m_receiveQueue.isEmpty())
        return QByteArray();
    QByteArray packet = m_receiveQueue.takeFirst();
    // The byte total must follow each removal, since deliverReceivedBytes() trims by it.
    m_queuedBytes -= packet.size();
    return packet;
}

int RemoteInterface::receivedPacketCount() const
{
    std::lock_guard<std::mutex> locker(m_queueLock);
    return m_receiveQueue.size();
}

void RemoteInterface::deliverReceivedBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_receiveQueue.append(bytes);
        m_queuedBytes += bytes.size();
        // Drops the oldest chunks until both limits hold: a 65th chunk pushes out the first. The
        // byte limit spares the last chunk, so a single one above 256 KiB is still kept.
        while (m_receiveQueue.size() > MaxQueuedPackets
               || (m_queuedBytes > MaxQueuedBytes && m_receiveQueue.size() > 1)) {
            m_queuedBytes -= m_receiveQueue.takeFirst().size();
        }
    }
    // Signalled after the lock is released, because a directly connected slot may call
    // takeReceivedPacket(), which takes the same mutex.
    const QString id = identifier();
    emit dataReceived(id);
    emit dataReceived(id, bytes);
}

void RemoteInterface::setLinkQuality(qint8 quality)
{
    m_linkQuality.store(quality);
    emit newLinkQuality(quality);
}
