/*
 * Checks where a proxy's worker lives and in which thread its Init() runs once a QThread has been
 * registered. An Updater proxy builds its own worker, registerWorkerThread() ties that worker to a
 * thread that is not yet running, and starting the thread triggers Init(). The result comes back
 * as stateChanged, emitted by the worker and passed on by the proxy, so a spy on the proxy shows
 * when Init() has run.
 */
#include "testenvironment.h"
#include "threadproxy.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

// Built the way a real proxy class is: one class, instantiated as proxy and worker.
class Updater : public ThreadProxy
{
    Q_OBJECT
public:
    // The inner Updater is built with proxy false, which ends the recursion after one level. Qt
    // cannot move an object that has a parent to another thread, so workerIsChild decides whether
    // the worker can leave the proxy's thread.
    Updater(QObject *parent, bool proxy, bool workerIsChild = false) : ThreadProxy(parent)
    {
        setProxy(proxy);
        if (proxy) {
            m_ownWorker = new Updater(workerIsChild ? this : nullptr, false);
            connect(m_ownWorker, &Updater::stateChanged, this, &Updater::stateChanged);
            registerWorkerObject(m_ownWorker);
        }
    }

    Updater *worker() const { return m_ownWorker; }

    // Atomic because the worker's slots may write these in its own thread while the test reads
    // them from the main thread.
    std::atomic<int> initCount{0};
    std::atomic<QThread *> initThread{nullptr};
    std::atomic<QThread *> workThread{nullptr};

signals:
    void stateChanged();

public slots:
    // Records thread and count before emitting, so a test woken by stateChanged finds both already
    // set.
    void Init()
    {
        initThread.store(QThread::currentThread());
        ++initCount;
        emit stateChanged();
    }
    void check() { workThread.store(QThread::currentThread()); }

private:
    Updater *m_ownWorker = nullptr;
};

class TestThreadProxy : public QObject
{
    Q_OBJECT

private slots:
    void workerWithoutParentMovesToThread();
    void workerChildStaysWithProxy();
    void proxyWithoutWorker();
};

void TestThreadProxy::workerWithoutParentMovesToThread()
{
    Updater proxy(nullptr, true);
    Updater *worker = proxy.worker();
    QVERIFY(proxy.isProxy());
    QVERIFY(!worker->isProxy());
    QCOMPARE(proxy.workerObject(), worker);

    QThread thread;
    proxy.registerWorkerThread(&thread, QStringLiteral("UpdaterThread"));
    QCOMPARE(thread.objectName(), QStringLiteral("UpdaterThread"));
    QCOMPARE(worker->thread(), &thread);
    QCOMPARE(worker->workerThread(), &thread);
    QCOMPARE(proxy.thread(), QThread::currentThread());
    QCOMPARE(proxy.workerThread(), nullptr);

    QSignalSpy reemitted(&proxy, &Updater::stateChanged);
    thread.start();
    QVERIFY(reemitted.wait(korvanTestTimeout(5000)));
    QCOMPARE(worker->initCount.load(), 1);
    QCOMPARE(worker->initThread.load(), &thread);
    QCOMPARE(proxy.initCount.load(), 0);

    // Forwarded work runs in the worker's thread.
    QVERIFY(QMetaObject::invokeMethod(worker, "check", Qt::QueuedConnection));
    QTRY_COMPARE(worker->workThread.load(), &thread);

    // The worker has no parent, so the test must delete it, and only after wait() has confirmed
    // that its thread has ended.
    thread.quit();
    QVERIFY(thread.wait(korvanTestTimeout(5000)));
    QCOMPARE(worker->initCount.load(), 1);
    delete worker;
}

void TestThreadProxy::workerChildStaysWithProxy()
{
    Updater proxy(nullptr, true, true);
    Updater *worker = proxy.worker();
    QThread thread;
    proxy.registerWorkerThread(&thread, QStringLiteral("UpdaterThread"));
    QCOMPARE(thread.objectName(), QStringLiteral("UpdaterThread"));
    QCOMPARE(worker->thread(), QThread::currentThread());

    // A thread that never starts never runs Init().
    QCoreApplication::processEvents();
    QCOMPARE(worker->initCount.load(), 0);

    QSignalSpy reemitted(&proxy, &Updater::stateChanged);
    thread.start();
    QVERIFY(reemitted.wait(korvanTestTimeout(5000)));
    QCOMPARE(worker->initThread.load(), QThread::currentThread());
    thread.quit();
    QVERIFY(thread.wait(korvanTestTimeout(5000)));
    // Handles whatever is still queued, so a second Init() would show up in the counts below.
    QCoreApplication::processEvents();
    QCOMPARE(worker->initCount.load(), 1);
    QCOMPARE(reemitted.count(), 1);
}

void TestThreadProxy::proxyWithoutWorker()
{
    class Bare : public ThreadProxy
    {
    public:
        Bare() { setProxy(true); }
    } bare;
    QThread thread;
    bare.registerWorkerThread(&thread, QStringLiteral("unused"));
    QCOMPARE(bare.thread(), QThread::currentThread());
    QCOMPARE(bare.workerThread(), nullptr);
}

KORVAN_TEST_MAIN(TestThreadProxy)
#include "tst_threadproxy.moc"
