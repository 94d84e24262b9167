#pragma once

#include "handovermark.h"

#include <QByteArray>
#include <QList>
#include <mutex>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// Abstract byte link between the host and one sensor device. A link knows
// nothing of frames or serials: it opens and closes its channel, writes what
// it is given and reports every chunk it reads. The interface manager owns
// every link and runs them all on its link worker thread.
class RemoteInterface : public QObject
{
    Q_OBJECT
public:
    enum InterfaceType { UsbInterfaceType = 0, BluetoothInterfaceType = 1, WifiInterfaceType = 2 };

    explicit RemoteInterface(QObject *parent = nullptr);
    ~RemoteInterface() override;

    // Remembers the thread, names it, runs init() when the thread starts
    // later and moves this object there.
    virtual void moveToWorkerThread(QThread *thread, const QString &name);

    // The connect and disconnect requests reach every kind of link by name.
    Q_INVOKABLE virtual bool doConnect(bool connectBurst) = 0;
    Q_INVOKABLE virtual void doDisconnect() = 0;
    Q_INVOKABLE virtual void write(QByteArray Message) = 0;
    virtual int writePriority() const = 0;
    virtual QString identifier() const = 0;
    // Safe to call from any thread.
    virtual bool isConnected() const = 0;
    virtual int interfaceType() const = 0;
    virtual void shutdownLink() = 0;
    virtual qint64 bytesAvailable() const = 0;

    // Oldest chunk of the (bounded) receive queue, empty when none.
    QByteArray takeReceivedPacket();
    int receivedPacketCount() const;

    // Calls a slot or invokable of the link on the link's thread. Every call
    // from another thread goes through here, by name.
    template <typename... Args>
    bool invokeOnThread(const char *method, Qt::ConnectionType type, Args... arguments)
    {
        if (type == Qt::BlockingQueuedConnection) {
            m_handOver.publish();
            return QMetaObject::invokeMethod(this, method, type, arguments...);
        }
        // The call may end this object (deleteLater): after posting it, only the mark is
        // touched, and under the race checker the receiver waits for it before any event.
        HandOverMark &mark = m_handOver;
        mark.begin();
        const bool invoked = QMetaObject::invokeMethod(this, method, type, arguments...);
        mark.end();
        return invoked;
    }

    bool autoConnect() const { return m_autoConnect.load(); }
    void setAutoConnect(bool on) { m_autoConnect.store(on); }
    QThread *workerThread() const { return m_workerThread; }
    qint8 linkQuality() const { return m_linkQuality.load(); }

    // The receive queue only serves diagnosis; it keeps the newest chunks up
    // to these limits so a long-lived link does not grow without end.
    static constexpr int MaxQueuedPackets = 64;
    static constexpr qint64 MaxQueuedBytes = 256 * 1024;

signals:
    void newLinkQuality(qint8 linkQuality);
    void dataReceived(QString identifier);
    void dataReceived(QString identifier, QByteArray dataRead);
    void readyRead(QString identifier);
    void interfaceIsBlocked(QString identifier);
    void didConnect(QString identifier);
    void failedToConnect(QString identifier);
    void didDisconnect(QString identifier);
    void readyRead();

public slots:
    virtual void init() = 0;

protected:
    bool event(QEvent *event) override;

    // Queues a non-empty chunk and announces it; an empty one is ignored.
    void deliverReceivedBytes(const QByteArray &bytes);
    void setLinkQuality(qint8 quality);

private:
    std::atomic<bool> m_autoConnect{false};
    QThread *m_workerThread = nullptr;
    QList<QByteArray> m_receiveQueue;
    qint64 m_queuedBytes = 0;
    mutable std::mutex m_queueLock;
    std::atomic<qint8> m_linkQuality{0};
    HandOverMark m_handOver;
};

Q_DECLARE_METATYPE(RemoteInterface *)
