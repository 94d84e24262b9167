#include "barrier.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>

namespace {

// Called into the other thread by name, so that Qt owns the queued call's
// data; the two flags state the order both ways in terms a race checker sees
// (Qt's own locks are invisible to it).
class Probe : public QObject
{
    Q_OBJECT
public:
    QThread *home = nullptr;
    std::atomic<int> sent{0};
    std::atomic<int> answered{0};

    // Back to the caller's thread, which deletes it.
    Q_INVOKABLE void ping()
    {
        moveToThread(home);
        answered.store(1, std::memory_order_release);
    }

protected:
    bool event(QEvent *event) override
    {
        sent.load(std::memory_order_acquire);
        return QObject::event(event);
    }
};

} // namespace

namespace Barrier {

void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void drain(QThread *thread, int rounds)
{
    const bool elsewhere = thread && thread != QThread::currentThread() && thread->isRunning();
    for (int i = 0; i < rounds; ++i) {
        if (elsewhere) {
            Probe probe;
            probe.home = QThread::currentThread();
            probe.moveToThread(thread);
            probe.sent.store(1, std::memory_order_release);
            QMetaObject::invokeMethod(&probe, "ping", Qt::BlockingQueuedConnection);
            probe.answered.load(std::memory_order_acquire);
        }
        settle(1);
    }
}

} // namespace Barrier

#include "barrier.moc"
