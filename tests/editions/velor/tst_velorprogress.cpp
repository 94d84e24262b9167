// The kit processing of an hour's recording as the measurement page follows it: the kit's figure
// that the processing dialog and the "Active Tasks" sheet show rises through the stages and never
// falls, also where the sensors' own counts are used and the stages that take the time have no
// counts of their own to report; and an abort ends the run at once, wherever it comes, leaving a kit
// processed for the first time without any results.
//
// A test seam of the track store sees every window the run reads: there the figure is sampled, the
// run held until the page's progress object shows it, or the processing aborted.

#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "processor.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitfixture.h"
#include "velorprocessor.h"
#include "velortaskprogress.h"
#include "velortracks.h"

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <mutex>

using namespace velorfixture;

namespace {

constexpr qint64 kSeconds = 3600;
constexpr quint64 kMeasurementId = 0x3c01;
constexpr quint64 kRawHip = 0x3c11, kTargetHip = 0x3c12;
constexpr int kRunTimeoutMs = 300000;

// What the seam does at a window the run reads.
struct Seam
{
    std::atomic<Processor *> processor{nullptr};
    std::atomic<Kit *> kit{nullptr};
    QThread *testThread = nullptr;
    // Track ids at whose n-th read (from 1) the run holds, with that n.
    QList<QPair<int, int>> holds;
    // The track id at whose first read the run is aborted (0: none).
    int abortAt = 0;
    std::mutex mutex;
    QHash<int, int> readsOf; // reads per track id
    QList<int> heldFigures;  // the kit's figure at each hold, in order
    QList<int> figures;      // the kit's figure at every read
    std::atomic<bool> aborted{false};
    int readsAfterAbort = 0;
    QStringList readAfterAbort;
    std::atomic<int> held{-1}; // the hold the run waits at, -1 while it runs
    QSemaphore go;

    void reset()
    {
        processor = nullptr;
        kit = nullptr;
        holds.clear();
        abortAt = 0;
        readsOf.clear();
        heldFigures.clear();
        figures.clear();
        aborted = false;
        readsAfterAbort = 0;
        readAfterAbort.clear();
        held = -1;
        go.acquire(go.available());
    }
};

Seam &seam()
{
    static Seam instance;
    return instance;
}

// The mean of the kit's progress items, as the processor reports it.
int figureOf(Processor *processor, Kit *kit)
{
    const QList<ProgressEntry> items = processor->progressOf(kit);
    if (items.isEmpty())
        return -1;
    int sum = 0;
    for (const ProgressEntry &item : items)
        sum += item.percent;
    return sum / items.size();
}

void onRead(const Track *track)
{
    Seam &s = seam();
    Processor *processor = s.processor.load();
    Kit *kit = s.kit.load();
    if (!processor || !kit || QThread::currentThread() == s.testThread)
        return;
    const int id = track->getTrackId();
    int hold = -1;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.aborted) {
            ++s.readsAfterAbort;
            s.readAfterAbort << Track::getTrackNameById(quint16(id));
            return;
        }
        const int n = ++s.readsOf[id];
        const int figure = figureOf(processor, kit);
        if (figure >= 0)
            s.figures << figure;
        if (s.abortAt == id && n == 1) {
            processor->abort();
            s.aborted = true;
            return;
        }
        for (int i = 0; i < s.holds.size(); ++i)
            if (s.holds.at(i) == qMakePair(id, n))
                hold = i;
        if (hold >= 0)
            s.heldFigures << figure;
    }
    if (hold < 0)
        return;
    s.held = hold;
    // The test lets it go once the page's progress showed the figure (bounded, should the test fail).
    s.go.tryAcquire(1, korvanTestTimeout(60000));
    s.held = -1;
}

QList<int> kitPercents(const VelorTaskProgress &tasks)
{
    QList<int> out;
    for (const QVariant &row : tasks.kitRows())
        out << row.toMap().value(QStringLiteral("KitProcess")).toInt();
    return out;
}

} // namespace

class TestVelorProgress : public QObject
{
    Q_OBJECT

    MeasurementController *m_measurements = nullptr;
    Measurement *m_measurement = nullptr;
    VelorKit *m_rawKit = nullptr;
    VelorKit *m_targetKit = nullptr;

    // Starts the kit's processing with the run held at the kit's list until the seam knows the
    // processor.
    Processor *startHeld(ProcessorController &controller, VelorKit *kit)
    {
        TrackList *list = m_measurement->getTrackList(kit->getHipSerial());
        list->lock();
        controller.processKit(m_measurement->getId(), kit, VelorProcessors::KVelorProcessor);
        Processor *processor = controller.currentProcessor();
        seam().kit = kit;
        seam().processor = processor;
        list->unlock();
        return processor;
    }

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        VelorProcessor::registerWithController();
        // Progress reports every 10 ms, so the page's object shows a held figure at once.
        TimeScale::setFactor(0.04);
        seam().testThread = QThread::currentThread();
        m_measurements = new MeasurementController;
        // One hour, made once: a hip with its raw acceleration (its counts take the time), and one
        // with the counts and steps its sensor computed; both with a belt and air pressure.
        m_measurement = makeMeasurement(kMeasurementId, kSeconds);
        m_measurements->addMeasurementOnHostToList(m_measurement);
        m_rawKit = addKit(m_measurement, 0x3c21, QStringLiteral("Raw"), kRawHip, 0);
        m_targetKit = addKit(m_measurement, 0x3c22, QStringLiteral("Target"), kTargetHip, 0);
        QVERIFY(m_rawKit && m_targetKit);
        addRawAcceleration(m_measurement, kRawHip, kSeconds, kSeconds / 2, 0.5);
        addTargetTracks(m_measurement, kTargetHip, kSeconds, 300.0, 4.0);
        for (quint64 hip : {kRawHip, kTargetHip})
            addBeltAndPressure(m_measurement, hip, kSeconds, kSeconds / 2, 120.0, 70.0, 5.0);
        Track::setReaderHook(onRead);
    }

    void cleanupTestCase()
    {
        Track::setReaderHook(nullptr);
        delete m_measurements;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init() { seam().reset(); }

    void abortEndsTheRunAtOnce_data()
    {
        QTest::addColumn<int>("abortAt");
        QTest::newRow("heart rate") << int(Track::BLE_HEARTRATE);
        QTest::newRow("air pressure") << int(Track::MS5637_PRESS);
        QTest::newRow("classification") << int(VelorTracks::DSP_VELOR_COUNTS_RELEVANT);
        QTest::newRow("minute statistics") << int(VelorTracks::DSP_VELOR_CLASS_60s);
    }

    // Aborted as a stage reads its first window, the run reads nothing more: no stage goes on to its
    // end. Processed for the first time, the kit is left uploaded without any results.
    void abortEndsTheRunAtOnce()
    {
        QFETCH(int, abortAt);
        KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), true);
        m_targetKit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
        seam().abortAt = abortAt;
        ProcessorController controller(m_measurements);
        QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
        QSignalSpy progress(NotificationHub::instance(), &NotificationHub::progressProcess);
        QVERIFY(startHeld(controller, m_targetKit));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(seam().aborted);
        {
            std::lock_guard<std::mutex> lock(seam().mutex);
            QVERIFY2(seam().readsAfterAbort == 0, qPrintable(seam().readAfterAbort.join(", ")));
        }
        QTRY_VERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toDouble(), -1.0);
        QCOMPARE(m_targetKit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(),
                 int(VelorKit::STATE_UPLOADED));
        QVERIFY(!m_targetKit->hasProcessorVersion(VelorProcessors::KVelorProcessor));
        for (int id :
             {int(VelorTracks::DSP_VELOR_COUNTS_RELEVANT), int(VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s),
              int(VelorTracks::DSP_VELOR_CLASS_60s), int(VelorTracks::DSP_VELOR_DAILY_STAT)})
            QVERIFY2(!m_measurement->getTrack(kTargetHip, quint16(id)),
                     qPrintable(Track::getTrackNameById(quint16(id))));
        QVERIFY(QDir(KorvanHelper::instance()->getDataPath())
                    .entryList({QStringLiteral(".processing_*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
    }

    void figureRisesThroughTheStages_data()
    {
        QTest::addColumn<bool>("preferTarget");
        QTest::addColumn<int>("hips");
        QTest::newRow("raw acceleration") << false << int(kRawHip);
        QTest::newRow("the sensor's counts") << true << int(kTargetHip);
    }

    // The run is held at the first window of the heart-rate, air-pressure, classification and
    // minute stages (and, from raw data, in the middle of the counts): each time the figure the page
    // shows is that of the processor, above the one of the hold before and above 0; every figure the
    // page got rose or stayed.
    void figureRisesThroughTheStages()
    {
        QFETCH(bool, preferTarget);
        QFETCH(int, hips);
        KorvanHelper::instance()->setSetting(QStringLiteral("VELOR/PreferTargetValues"), preferTarget);
        VelorKit *kit = quint64(hips) == kRawHip ? m_rawKit : m_targetKit;
        kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_UPLOADED));
        if (!preferTarget)
            seam().holds << qMakePair(int(Track::MPU9250_ACC_X_RAW), 2);
        seam().holds << qMakePair(int(Track::BLE_HEARTRATE), 1) << qMakePair(int(Track::MS5637_PRESS), 1)
                     << qMakePair(int(VelorTracks::DSP_VELOR_COUNTS_RELEVANT), 1)
                     << qMakePair(int(VelorTracks::DSP_VELOR_CLASS_60s), 1);

        // A failed check lets the held run go on, so it ends and the test with it.
        const auto release = qScopeGuard([] {
            {
                std::lock_guard<std::mutex> lock(seam().mutex);
                seam().holds.clear();
            }
            seam().go.release(16);
        });
        VelorTaskProgress tasks;
        tasks.setKitCount(1);
        QList<int> shown;
        connect(&tasks, &VelorTaskProgress::processingChanged, this, [&] { shown << kitPercents(tasks); });
        ProcessorController controller(m_measurements);
        QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
        Processor *processor = startHeld(controller, kit);
        QVERIFY(processor);

        QList<double> sheet;
        for (int hold = 0; hold < seam().holds.size(); ++hold) {
            QTRY_COMPARE_WITH_TIMEOUT(seam().held.load(), hold, 120000);
            int figure = 0;
            {
                std::lock_guard<std::mutex> lock(seam().mutex);
                figure = seam().heldFigures.at(hold);
            }
            QVERIFY2(figure > 0 && figure < 100, qPrintable(QString::number(figure)));
            // The page's object shows it: the dialog's row and the sheet's value.
            QTRY_COMPARE(kitPercents(tasks), QList<int>{figure});
            QCOMPARE(tasks.kitRows().first().toMap().value(QStringLiteral("KitName")).toString(),
                     kit->getKitName());
            sheet << tasks.processingValue();
            QCOMPARE(sheet.last(), figure / 100.0);
            seam().go.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(), int(VelorKit::STATE_PROCESSED));

        const QList<int> held = seam().heldFigures;
        QStringList heldText;
        for (int figure : held)
            heldText << QString::number(figure);
        for (int i = 1; i < held.size(); ++i)
            QVERIFY2(held.at(i) > held.at(i - 1), qPrintable("figures at the holds: " + heldText.join(' ')));
        for (const QList<int> *figures : {&seam().figures, &shown}) {
            QVERIFY(figures->size() >= held.size());
            for (int i = 1; i < figures->size(); ++i)
                QVERIFY2(
                    figures->at(i) >= figures->at(i - 1),
                    qPrintable(QStringLiteral("%1 after %2").arg(figures->at(i)).arg(figures->at(i - 1))));
        }
    }
};

KORVAN_TEST_MAIN(TestVelorProgress)

#include "tst_velorprogress.moc"
