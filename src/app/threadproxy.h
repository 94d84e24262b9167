#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QThread>

// Base of classes instantiated twice: a proxy that the GUI side and QML hold,
// and a worker of the same class that the proxy makes, forwards its calls to
// and whose signals it re-emits. A subclass:
//  - takes (parent, bool proxy) and calls setProxy(proxy);
//  - as proxy, makes the worker with proxy false, connects the worker's
//    signals to its own same-named signals and calls registerWorkerObject;
//  - declares a slot Init(), reached by name when the worker's thread starts;
//  - forwards work as queued invocations of the worker's same-named method.
// A worker that has a parent cannot change threads; it then stays with its
// parent and Init() still runs once when the thread starts.
class ThreadProxy : public QObject
{
    Q_OBJECT
public:
    explicit ThreadProxy(QObject *parent = nullptr);

    // Proxy: hands thread and name on to the worker. Worker: names the
    // thread, connects its started() to Init() and moves itself there.
    virtual void registerWorkerThread(QThread *thread, QString name);
    virtual void Init();

    bool isProxy() const { return m_proxy; }
    ThreadProxy *workerObject() const { return m_worker; }
    QThread *workerThread() const { return m_workerThread; }

public slots:
    void registerWorkerObject(ThreadProxy *workerObject);

protected:
    void setProxy(bool proxy) { m_proxy = proxy; }

private:
    bool m_proxy = false;
    QPointer<ThreadProxy> m_worker;
    QPointer<QThread> m_workerThread;
};
