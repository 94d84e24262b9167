#include "threadproxy.h"

#include "logcategories.h"

#include <QDebug>
#include <QThread>

ThreadProxy::ThreadProxy(QObject *parent) : QObject(parent)
{
    static const int registered = qRegisterMetaType<ThreadProxy *>("ThreadProxy*");
    Q_UNUSED(registered)
}

void ThreadProxy::registerWorkerThread(QThread *thread, QString name)
{
    if (!thread)
        return;
    if (m_proxy) {
        if (m_worker)
            m_worker->registerWorkerThread(thread, name);
        else
            qCWarning(lcThreading) << "registerWorkerThread: proxy" << metaObject()->className()
                                   << "has no worker";
        return;
    }
    m_workerThread = thread;
    thread->setObjectName(name);
    // The subclass's own slot Init(), reached by name.
    connect(thread, SIGNAL(started()), this, SLOT(Init()));
    // A worker with a parent cannot change threads; it stays with its parent.
    if (!parent())
        moveToThread(thread);
}

void ThreadProxy::Init() {}

void ThreadProxy::registerWorkerObject(ThreadProxy *workerObject)
{
    m_worker = workerObject;
}
