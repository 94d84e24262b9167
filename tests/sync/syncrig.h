#pragma once

#include "testtimeout.h"

#include "barrier.h"
#include "cloudsync.h"
#include "cloudsyncworker.h"
#include "davserver.h"
#include "filesystemcalls.h"
#include "helper.h"
#include "syncfixture.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

// The synchronisation as the application runs it: the facade in this thread,
// the worker in "cloudSyncThread ", the local objects in a RecordStore.
class SyncRig
{
public:
    // objects: the session's objects when they are not the rig's own store's.
    explicit SyncRig(const QVariantMap &settings, CloudSyncStore *objects = nullptr)
    {
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            Helper::instance()->setSetting(it.key(), it.value(),
                                           it.key() == QLatin1String("CloudSync/Password"));
        sync = std::make_unique<CloudSync>(objects ? objects : &store);
        sync->registerWorkerThread(&thread, QStringLiteral("cloudSyncThread "));
        thread.start();
        sync->setEnabled(true);
    }
    ~SyncRig()
    {
        // As the application ends: the facade goes first (its worker is released
        // in its own thread), then the thread stops.
        sync.reset();
        thread.quit();
        thread.wait();
    }

    static QVariantMap settingsFor(const DavServer &server,
                                   const QString &password = QString::fromLatin1(DavServer::kPassword))
    {
        return settingsFor(server.address(), password);
    }
    // The settings of a share at "host:port" over plain HTTP.
    static QVariantMap settingsFor(const QString &address,
                                   const QString &password = QString::fromLatin1(DavServer::kPassword))
    {
        return {{QStringLiteral("CloudSync/Enabled"), true},
                {QStringLiteral("CloudSync/UseHTTPS"), false},
                {QStringLiteral("CloudSync/AddressFTP"), address},
                {QStringLiteral("CloudSync/User"), QString::fromLatin1(DavServer::kUser)},
                {QStringLiteral("CloudSync/Password"), password},
                {QStringLiteral("CloudSync/CertificateSha256"), QString()},
                {QStringLiteral("CloudSync/CaFile"), QString()}};
    }

    CloudSyncWorker *worker() const { return sync->worker(); }

    // How long the worker's requests may move no byte before they end: a test that waits for a
    // silent share sets it short instead of the product's (scaled) bound.
    void setTransferTimeoutMs(int timeoutMs)
    {
        CloudSyncWorker *target = worker();
        QMetaObject::invokeMethod(
            target, [target, timeoutMs]() { target->setTransferTimeoutMs(timeoutMs); },
            Qt::BlockingQueuedConnection);
    }

    bool waitOnline()
    {
        return QTest::qWaitFor([this]() { return sync->getOnline(); }, korvanTestTimeout(20000));
    }

    // One run to its end (back to idle, or stopped on refused credentials).
    bool run(int timeoutMs = 120000)
    {
        if (!waitOnline())
            return false;
        QSignalSpy complete(sync.get(), &CloudSync::syncComplete);
        auto ended = [&]() {
            return complete.count() > 0 || worker()->state() == CloudSyncWorker::CLOUD_CREDENTIALS_WRONG;
        };
        // Waited in an event loop that wakes on the run's signals: a polling wait sleeps 10 ms between
        // looks, and a fault proxy served by this thread would answer each request that much later.
        QEventLoop loop;
        QObject::connect(sync.get(), &CloudSync::syncComplete, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QObject::connect(
            sync.get(), &CloudSync::stateStringChanged, &loop,
            [&]() {
                if (ended())
                    loop.quit();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        sync->checkStart();
        sync->autoSync();
        if (!ended())
            loop.exec();
        Barrier::drain(&thread);
        return ended();
    }

    QString stateString() const { return sync->getStateString(); }

    // Session root/A makes a kit at time and puts it on the share, and session root/B (of the same
    // name) takes it; the rig is left on B. False when a run did not end or said more than "Cloud idle".
    bool shareKit(const QString &root, const QString &name, quint64 id, const QByteArray &payload,
                  qint64 time)
    {
        selectSession(root + QStringLiteral("/A"), name);
        store.reloadAll();
        store.add(CloudSyncStore::Kits, id, QStringLiteral("kit"), payload, time);
        if (!run() || stateString() != QLatin1String("Cloud idle"))
            return false;
        selectSession(root + QStringLiteral("/B"), name);
        store.reloadAll();
        return run() && stateString() == QLatin1String("Cloud idle");
    }

    RecordStore store;
    QThread thread;
    std::unique_ptr<CloudSync> sync;
};

// Puts file-system calls (faults, a kill at a chosen step) in place for the synchronisation's
// thread while it lives.
class WorkerCalls
{
public:
    WorkerCalls(SyncRig &rig, FileSystemCalls *calls) : m_rig(rig)
    {
        QMetaObject::invokeMethod(
            rig.worker(), [this, calls]() { m_scope = new FileSystemCalls::Scope(calls); },
            Qt::BlockingQueuedConnection);
    }
    ~WorkerCalls()
    {
        QMetaObject::invokeMethod(
            m_rig.worker(), [this]() { delete m_scope; }, Qt::BlockingQueuedConnection);
    }
    WorkerCalls(const WorkerCalls &) = delete;
    WorkerCalls &operator=(const WorkerCalls &) = delete;

private:
    SyncRig &m_rig;
    FileSystemCalls::Scope *m_scope = nullptr;
};
