// The root object's worker threads: tracks live in "TrackThread", the chunk registry runs its
// release pass in "TrackChunkRegistry", and both threads end when the root goes.
#include "datathreads.h"
#include "editions.h"
#include "korvan.h"
#include "korvanfactory.h"
#include "testenvironment.h"
#include "track.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "trackclock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSaveFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

std::atomic<qint64> g_now{5000000};

qint64 fakeNow()
{
    return g_now.load();
}

} // namespace

class TestKorvanThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TrackClock::setSource(&fakeNow); }
    void cleanupTestCase() { TrackClock::setSource(nullptr); }

    // Work in progress when the root goes (a save on the track thread, another
    // on the pool) is finished and written whole before the threads end.
    void teardownLetsRunningSavesFinish()
    {
        const QString folder = TestEnvironment::current()->root();
        const QByteArray payload(4 << 20, 'k');
        QSemaphore started;
        auto save = [&started, payload](const QString &path) {
            started.release();
            QThread::msleep(300); // a slow disk
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(payload);
                file.commit();
            }
        };
        QElapsedTimer teardown;
        {
            registerEditions();
            Korvan root;
            auto *onTrackThread = new QObject;
            onTrackThread->moveToThread(root.threads().at(0));
            QMetaObject::invokeMethod(onTrackThread, [=]() {
                save(folder + "/track-save.bin");
                delete onTrackThread;
            });
            QThreadPool::globalInstance()->start([=]() { save(folder + "/pool-save.bin"); });
            started.acquire(2);
            teardown.start();
        }
        qInfo() << "teardown with two saves running took" << teardown.elapsed() << "ms";
        for (const char *name : {"/track-save.bin", "/pool-save.bin"}) {
            QFile file(folder + name);
            QVERIFY2(file.open(QIODevice::ReadOnly), name);
            QCOMPARE(file.readAll(), payload);
        }
    }

    void tracksAndRegistryRunInTheirThreads()
    {
        QList<QThread *> threads;
        QList<QPointer<QThread>> watched;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        {
            registerEditions();
            Korvan root;
            threads = root.threads();
            QStringList names;
            QList<bool> running;
            for (QThread *thread : qAsConst(threads)) {
                names << thread->objectName();
                running << thread->isRunning();
                watched << thread;
                finished.push_back(std::make_unique<QSignalSpy>(thread, &QThread::finished));
            }
            QCOMPARE(names,
                     (QStringList{QStringLiteral("TrackThread"), QStringLiteral("UpdaterThread"),
                                  QStringLiteral("beaconReceiverWorkerThread"),
                                  QStringLiteral("cloudSyncThread "), QStringLiteral("TrackChunkRegistry")}));
            // The updater and the beacon receiver stay idle while their settings are off.
            QCOMPARE(running, (QList<bool>{true, false, false, true, true}));
            QCOMPARE(TrackChunkRegistry::instance()->thread(), threads.at(4));

            Track *track = KorvanFactory::createTrack(Track::MPU9250_ACC_X_RAW);
            QCOMPARE(track->thread(), threads.at(0));
            track->setMeasurementId(0x7E57);
            track->setDeviceSerial(0xC0DE);
            // Five full chunks, saved, none in use, idle for a second when the pass comes.
            const quint32 chunk = track->getMaxNumberOfSamplesPerChunk();
            for (quint32 n = 0; n < 5 * chunk; ++n)
                track->addScalarSample(n, double(n % 1000));
            QVERIFY(track->saveAndReleaseAll());
            g_now += 1000;

            QCOMPARE(registryPassInItsThread(), QStringLiteral("TrackChunkRegistry"));
            QList<bool> loaded;
            for (TrackChunk *c : track->getTrackChunks()) {
                loaded << c->isDataLoaded();
                QCOMPARE(c->bytesHeld() > 0, c->isDataLoaded());
            }
            // The two lowest idle chunks are freed; three stay.
            QCOMPARE(loaded, (QList<bool>{false, false, true, true, true}));
            // What was freed is read back from its file.
            track->requestData(0, 0);
            bool exact = false;
            QCOMPARE(track->getScalarSample(999, &exact, nullptr, 0, Track::SEARCH_BACKWARD, nullptr), 999.0);
            QVERIFY(exact);
            track->releaseData(0, 0);

            track->clearSamples();
            QMetaObject::invokeMethod(
                track, [track]() { delete track; }, Qt::BlockingQueuedConnection);
        }
        // Every started thread ended, and the root took every thread object with it.
        QCOMPARE(finished[0]->count(), 1);
        QCOMPARE(finished[3]->count(), 1);
        QCOMPARE(finished[4]->count(), 1);
        for (const QPointer<QThread> &thread : qAsConst(watched))
            QVERIFY(thread.isNull());
        // The singletons outlive the root and are back where their work can still run.
        QCOMPARE(TrackChunkRegistry::instance()->thread(), QThread::currentThread());
        QCOMPARE(KorvanFactory::instance()->trackThread(), static_cast<QThread *>(nullptr));
    }
};

KORVAN_TEST_GUI_MAIN(TestKorvanThreads)
#include "tst_korvanthreads.moc"
