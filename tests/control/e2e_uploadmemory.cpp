// Memory of a long upload: the tracks live in "TrackThread" and the chunk registry in its own
// thread, as the root object wires them. Full chunks of an upload leave memory once saved, so only
// the chunk being written of each track stays; the registry knows the uploaded tracks and its pass
// keeps every sample readable from disk.
#include "datathreads.h"
#include "korvanfactory.h"
#include "ptyuploadrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "trackchunk.h"
#include "trackchunkregistry.h"
#include "uploadrig.h"

#include <QThread>
#include <QtTest>

#include <memory>

using namespace UploadRig;

class TestUploadMemory : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataThreads> m_threads;

private slots:
    void initTestCase()
    {
        TimeScale::setFactor(0.01);
        m_threads = std::make_unique<DataThreads>();
    }
    void cleanupTestCase() { m_threads.reset(); }

    void fullChunksLeaveMemoryOnceSaved()
    {
        PtyUploadRig rig;
        // About 110 records a page: the accelerometer (one sample a record) fills two chunks.
        const devsim::RecordingSpec spec = threeTracks(2000, 0xFEED);
        const devsim::RecordingInfo info = rig.flash()->addRecording(spec);
        QVERIFY(info.ok);
        QVERIFY(rig.connect());
        const quint64 serial = rig.serial();
        Measurement *measurement = hostMeasurement(rig.measurements, serial);
        Reports reports(rig.upload.get());
        rig.upload->uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 60000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));

        TrackList *list = measurement->findTrackList(serial);
        QVERIFY(list);
        Track *accelerometer = list->getTrack(Track::MPU9250_ACC_XYZ_RAW);
        QVERIFY(accelerometer);
        // Barrier: whatever the track's thread still had queued has run.
        QMetaObject::invokeMethod(
            accelerometer, [] {}, Qt::BlockingQueuedConnection);
        const QList<TrackChunk *> chunks = accelerometer->getTrackChunks();
        QVERIFY2(chunks.size() >= 3, qPrintable(QString::number(chunks.size())));
        for (int i = 0; i < chunks.size() - 1; ++i) {
            QVERIFY(chunks[i]->isFull());
            QVERIFY2(!chunks[i]->isDataLoaded(), qPrintable(QString("chunk %1 still loaded").arg(i)));
            QCOMPARE(chunks[i]->bytesHeld(), size_t(0));
        }

        QCOMPARE(registryPassInItsThread(), QStringLiteral("TrackChunkRegistry"));
        QVERIFY(TrackChunkRegistry::instance()->loadedTracks().contains(accelerometer));

        compareWithRecording(readBack(serial), spec, info);
    }
};

KORVAN_TEST_MAIN(TestUploadMemory)
#include "e2e_uploadmemory.moc"
