#include "barrier.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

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
            // An object of that thread to call into; it goes with the thread's next turn.
            auto *probe = new QObject;
            probe->moveToThread(thread);
            QMetaObject::invokeMethod(
                probe, [] {}, Qt::BlockingQueuedConnection);
            probe->deleteLater();
        }
        settle(1);
    }
}

} // namespace Barrier
