// The processor controller: processors made by id (and none for ids without one), the set-up of a
// run, the refusal of a second set-up while one is in progress, one-kit runs and the reuse of their
// processor, abort and live stop, the version table, and the job queue, which never blocks its thread.
// Every processor is deleted once its runs have ended.

#include "barrier.h"
#include "countingprocessor.h"
#include "edition.h"
#include "helper.h"
#include "kit.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// A processing id the stages of which work kit by kit (the soldier stage's, which this layer
// does not link).
constexpr int kKitStage = 1536;
constexpr quint64 kMeasurementId = 0x1a;
const QString kNotFound = QStringLiteral(" Warning, requested Processor not found, returning NULL.");

// The processors made by the stand-in makers, newest last.
QList<QPointer<CountingProcessor>> &made()
{
    static QList<QPointer<CountingProcessor>> list;
    return list;
}

CountingProcessor *newest()
{
    return made().isEmpty() ? nullptr : made().last().data();
}

// The hub's process reports, taken on this thread (stages report from pool threads).
class HubRecord : public QObject
{
public:
    HubRecord()
    {
        connect(
            NotificationHub::instance(), &NotificationHub::progressProcess, this,
            [this](const QString &text, double value) { items.append(qMakePair(text, value)); },
            Qt::QueuedConnection);
    }
    int count() const { return items.size(); }
    QList<QPair<QString, double>> items;
};

// Stand-in stages for an id: held inside each run until released, ending with the end-of-run report
// or not.
void useCounting(int id, bool hold = false, bool finish = true)
{
    ProcessorController::registerProcessorMaker(id, [hold, finish](int) {
        auto *p = new CountingProcessor;
        p->holdRuns.store(hold);
        p->endWithFinish.store(finish);
        made().append(p);
        return p;
    });
}

} // namespace

class TestProcessorController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idsWithoutProcessor_data();
    void idsWithoutProcessor();
    void runsInPoolAndDeletesAfterwards();
    void quaternionIdsSetTheirAlgorithm();
    void oneKitRunOfVelor();
    void wholeMeasurementOfVelorIsScheduledAtOnce();
    void unknownMeasurement();
    void refusesSetUpWhileOneIsInProgress();
    void liveModeUntilStopped();
    void abortSendsMinusOneToHub();
    void processKitReusesItsProcessorAndClearsAbort();
    void processKitAfterWholeVelorRunMakesNewProcessor();
    void qmlTextForms();
    void versions();
    void queueRunsJobsOneAfterAnother();
    void queueJobWhoseDataWentIsNotDone();
    void queueDeviceZeroMeansAllDevices();
    void queueRefusesUnreadableIds();
    void initDropsQueuedJobs();

private:
    MeasurementController *m_measurements = nullptr;
    Measurement *m_measurement = nullptr;
};

void TestProcessorController::initTestCase()
{
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
    // The stand-ins of the kit processing id process kit by kit, as the stage they stand for.
    ProcessorController::setProcessorTraits(kKitStage, {1.013, true});
}

void TestProcessorController::init()
{
    made().clear();
    for (int id :
         {kKitStage, int(ProcessorController::KAccelerometerEarthReferenced),
          int(ProcessorController::KMagnetoCalibrationProcessor),
          int(ProcessorController::KQuaternionProcessorMahony),
          int(ProcessorController::KQuaternionProcessorMadgwick)})
        useCounting(id);
    ProcessorController::unregisterProcessorMaker(ProcessorController::KMagnetoMagnitudeProcessor);
    m_measurements = new MeasurementController;
    m_measurement = new Measurement(nullptr, kMeasurementId);
    m_measurement->setMeasurementType(Edition::Velor);
    m_measurements->addMeasurementOnHostToList(m_measurement);
    QVERIFY(m_measurements->getMeasurement(kMeasurementId));
}

void TestProcessorController::cleanup()
{
    // The host list takes the measurement over as its child.
    QPointer<Measurement> measurement = m_measurement;
    delete m_measurements;
    m_measurements = nullptr;
    QVERIFY(measurement.isNull());
    m_measurement = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestProcessorController::idsWithoutProcessor_data()
{
    QTest::addColumn<int>("id");
    for (int id : {1792, 2048, 2304, 2560, 2564, 257, 4711})
        QTest::newRow(qPrintable(QString::number(id))) << id;
}

void TestProcessorController::idsWithoutProcessor()
{
    QFETCH(int, id);
    ProcessorController controller(m_measurements);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(kNotFound));
    const QFuture<void> run = controller.processMeasurement(kMeasurementId, ushort(id));
    QVERIFY(run.isFinished());
    QVERIFY(run.isCanceled());
    QVERIFY(!controller.currentProcessor());
    QVERIFY(!controller.currentMeasurement());
    QCOMPARE(controller.livingProcessors(), 0);
}

void TestProcessorController::runsInPoolAndDeletesAfterwards()
{
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    const int destroyedBefore = CountingProcessor::destroyed().load();
    QFuture<void> run =
        controller.processMeasurement(kMeasurementId, ProcessorController::KMagnetoCalibrationProcessor);
    CountingProcessor *p = newest();
    QVERIFY(p);
    QCOMPARE(controller.currentProcessor(), p);
    QCOMPARE(controller.currentMeasurement(), m_measurements->getMeasurement(kMeasurementId));
    QCOMPARE(p->getAttribute("ProcessorId"), QVariant(2305));
    QCOMPARE(p->getAttribute("deviceSerial").toULongLong(), 0ull);
    QCOMPARE(p->measurement(), m_measurements->getMeasurement(kMeasurementId));
    run.waitForFinished();
    QVERIFY(!run.isCanceled());
    QCOMPARE(p->runs.load(), 1);
    QVERIFY(!p->ranOnOwnThread.load());
    QTRY_COMPARE(finished.count(), 1);
    QTRY_VERIFY(made().last().isNull());
    QCOMPARE(CountingProcessor::destroyed().load(), destroyedBefore + 1);
    QVERIFY(!controller.currentProcessor());
    QCOMPARE(controller.livingProcessors(), 0);
}

void TestProcessorController::quaternionIdsSetTheirAlgorithm()
{
    ProcessorController controller(m_measurements);
    QScopedPointer<Processor> mahony(
        controller.createProcessor(ProcessorController::KQuaternionProcessorMahony));
    QScopedPointer<Processor> madgwick(
        controller.createProcessor(ProcessorController::KQuaternionProcessorMadgwick));
    QCOMPARE(mahony->getAttribute("quatAlgo"), QVariant(1));
    QCOMPARE(madgwick->getAttribute("quatAlgo"), QVariant(0));
    QCOMPARE(mahony->getAttribute("ProcessorId"), QVariant(QStringLiteral("801")));
    QCOMPARE(controller.livingProcessors(), 0); // made, not taken on
}

void TestProcessorController::oneKitRunOfVelor()
{
    ProcessorController controller(m_measurements);
    QFuture<void> run = controller.processMeasurement(kMeasurementId, kKitStage,
                                                      false, true, "1f");
    CountingProcessor *p = newest();
    run.waitForFinished();
    QCOMPARE(p->kitRuns.load(), 1);
    QCOMPARE(p->kit(), QStringLiteral("1f"));
    QVERIFY(p->lastForce.load());
    QCOMPARE(p->getAttribute("deviceSerial").toULongLong(), 0x1full);
    QCOMPARE(p->getAttribute("ProcessorId"), QVariant(QStringLiteral("600")));
    QCOMPARE(p->runs.load(), 0);
    QTRY_VERIFY(made().last().isNull());
}

void TestProcessorController::wholeMeasurementOfVelorIsScheduledAtOnce()
{
    ProcessorController controller(m_measurements);
    const QFuture<void> run =
        controller.processMeasurement(kMeasurementId, kKitStage);
    CountingProcessor *p = newest();
    QCOMPARE(p->scheduled.load(), 1);
    QVERIFY(run.isFinished());
    QCOMPARE(p->kitRuns.load(), 0);
}

void TestProcessorController::unknownMeasurement()
{
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    const QFuture<void> run =
        controller.processMeasurement(0xdead, ProcessorController::KMagnetoCalibrationProcessor);
    QVERIFY(run.isFinished());
    CountingProcessor *p = newest();
    QCOMPARE(controller.currentProcessor(), p);
    QVERIFY(!controller.currentMeasurement());
    QVERIFY(!p->isLiveMode());
    QVERIFY(!p->measurement());
    emit p->AllProcessingsDone(p); // not connected
    Barrier::settle();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(p->runs.load(), 0);
    // Replaced by the next request, the idle processor goes.
    controller.processMeasurement(kMeasurementId, ProcessorController::KMagnetoCalibrationProcessor)
        .waitForFinished();
    QTRY_VERIFY(made().first().isNull());
}

void TestProcessorController::refusesSetUpWhileOneIsInProgress()
{
    ProcessorController controller(m_measurements);
    ProcessorController::registerProcessorMaker(kKitStage, [&controller](int) {
        auto *p = new CountingProcessor;
        made().append(p);
        // The stage's scheduling ends at once and makes a receiver start another run right away.
        p->onSchedule = [&controller] {
            const QFuture<void> nested = controller.processMeasurement(
                kMeasurementId, ProcessorController::KMagnetoCalibrationProcessor);
            QVERIFY(nested.isFinished());
            QVERIFY(nested.isCanceled());
        };
        return p;
    });
    QTest::ignoreMessage(QtDebugMsg, "could not aquire processor mutex");
    controller.processMeasurement(kMeasurementId, kKitStage);
    QCOMPARE(made().size(), 1);
    // The mutex is free again once the set-up is over.
    controller.processMeasurement(kMeasurementId, ProcessorController::KMagnetoCalibrationProcessor)
        .waitForFinished();
    QCOMPARE(made().size(), 2);
}

void TestProcessorController::liveModeUntilStopped()
{
    Helper::instance()->setSetting("SignalProcessing/LiveProcessIntervalMs", 5);
    Helper::instance()->setSetting("SignalProcessing/LiveProcessEnabled", true);
    ProcessorController controller(m_measurements);
    QSignalSpy finished(&controller, &ProcessorController::allProcessingsFinished);
    const QFuture<void> run = controller.processMeasurement(
        kMeasurementId, ProcessorController::KAccelerometerEarthReferenced, true);
    CountingProcessor *p = newest();
    p->endWithFinish.store(false);
    QVERIFY(run.isFinished());
    QCOMPARE(p->runs.load(), 0); // nothing at once: the live timer runs the stage
    QVERIFY(p->isLiveMode());
    QTRY_VERIFY(p->runs.load() >= 3);
    controller.stopLiveMode();
    QVERIFY(p->isAborted());
    QVERIFY(!p->isLiveMode());
    QTRY_COMPARE(finished.count(), 1);
    QTRY_VERIFY(made().last().isNull());
}

void TestProcessorController::abortSendsMinusOneToHub()
{
    ProcessorController controller(m_measurements);
    HubRecord hub;
    controller.abortProcessing(); // no processor: nothing
    useCounting(ProcessorController::KMagnetoMagnitudeProcessor, true, true);
    QFuture<void> run =
        controller.processMeasurement(kMeasurementId, ProcessorController::KMagnetoMagnitudeProcessor);
    controller.abortProcessing();
    newest()->gate.release();
    run.waitForFinished();
    QTRY_COMPARE(hub.count(), 1);
    QCOMPARE(hub.items.at(0).first, QStringLiteral("All processings aborted"));
    QCOMPARE(hub.items.at(0).second, -1.0);
}

void TestProcessorController::processKitReusesItsProcessorAndClearsAbort()
{
    ProcessorController controller(m_measurements);
    Kit kit(0xbeef);
    controller.processKit(kMeasurementId, &kit, kKitStage);
    CountingProcessor *first = newest();
    first->abort(); // an abort of the first run
    controller.processKit(kMeasurementId, &kit, kKitStage);
    QCOMPARE(made().size(), 1);
    QCOMPARE(controller.currentProcessor(), first);
    QCOMPARE(first->getAttribute("ProcessorId"), QVariant(1536));
    first->waitForRuns();
    QCOMPARE(first->kitRuns.load(), 2);
    QCOMPARE(first->kit(), QStringLiteral("beef"));
    QVERIFY(!first->lastForce.load());
    QVERIFY(!first->lastKitAbortSeen.load()); // the second run started unaborted
    QTRY_VERIFY(made().last().isNull());
    // Once that processor is gone, the next kit gets a new one.
    controller.processKit(kMeasurementId, &kit, kKitStage);
    QCOMPARE(made().size(), 2);
    controller.processKit(0xdead, &kit, kKitStage); // unknown measurement
    QCOMPARE(made().size(), 2);
    newest()->waitForRuns();
}

void TestProcessorController::processKitAfterWholeVelorRunMakesNewProcessor()
{
    ProcessorController controller(m_measurements);
    Kit kit(0x5);
    controller.processMeasurement(kMeasurementId, kKitStage);
    QCOMPARE(made().size(), 1);
    // Its "ProcessorId" is still the text "600", which does not read as 1536.
    controller.processKit(kMeasurementId, &kit, kKitStage);
    QCOMPARE(made().size(), 2);
    newest()->waitForRuns();
    QTRY_VERIFY(made().first().isNull()); // replaced and idle
}

void TestProcessorController::qmlTextForms()
{
    ProcessorController controller(m_measurements);
    controller.processMeasurementQml("zz", "2305", false);
    QCOMPARE(made().size(), 0);
    controller.processMeasurementQml("1a", "2305", false);
    QCOMPARE(made().size(), 1);
    controller.processMeasurementQml(static_cast<Measurement *>(nullptr), 2305);
    QCOMPARE(made().size(), 1);
    controller.processMeasurementQml(m_measurements->getMeasurement(kMeasurementId), 1536, false, true, "2a");
    QCOMPARE(made().size(), 2);
    newest()->waitForRuns();
    QCOMPARE(newest()->kit(), QStringLiteral("2a"));
    made().first()->waitForRuns();
    QCOMPARE(made().first()->runs.load(), 1);
}

void TestProcessorController::versions()
{
    // A processor's version is the one registered with it (here the kit stage's, set up above);
    // one registered without a version has none.
    QCOMPARE(ProcessorController::getProcessorVersion(1536), 1.013);
    QCOMPARE(ProcessorController::getProcessorVersion(2305), 0.0);
    ProcessorController controller(m_measurements);
    Kit kit(1);
    QVERIFY(kit.needsReprocessing(1536));
    kit.setProcessorVersion(1536);
    QCOMPARE(kit.getProcessorVersion(1536), 1.013);
    QVERIFY(!kit.needsReprocessing(1536));
    QVERIFY(!kit.needsReprocessing(2305));
}

void TestProcessorController::queueRunsJobsOneAfterAnother()
{
    useCounting(ProcessorController::KMagnetoMagnitudeProcessor, true, false);
    useCounting(ProcessorController::KAccelerometerEarthReferenced, false, false);
    ProcessorController controller(m_measurements);
    HubRecord hub;
    QTest::ignoreMessage(QtDebugMsg, " numer of processorJobs: 0");
    controller.addProcessingToQueueQml("1a", "0", "2307", false);
    // The first job runs (held); the call returned without waiting for it.
    QCOMPARE(made().size(), 1);
    QTest::ignoreMessage(QtDebugMsg, " numer of processorJobs: 0");
    controller.addProcessingToQueueQml("1a", "0", "2308", false);
    QCOMPARE(controller.queuedJobs(), 1);
    QCOMPARE(made().size(), 1);
    made().first()->gate.release();
    // The second job starts once the first has ended; then the queue reports it is done.
    QTRY_COMPARE(made().size(), 2);
    QTRY_COMPARE(hub.count(), 1);
    QCOMPARE(hub.items.at(0).first, QStringLiteral("All processings done"));
    QCOMPARE(hub.items.at(0).second, 1.0);
    QCOMPARE(controller.queuedJobs(), 0);
}

void TestProcessorController::queueJobWhoseDataWentIsNotDone()
{
    constexpr quint64 device = 0x5e;
    ProcessorController::registerProcessorMaker(ProcessorController::KMagnetoMagnitudeProcessor, [](int) {
        auto *p = new CountingProcessor;
        p->holdRuns.store(true);
        p->endWithFinish.store(false);
        p->leaseSerial.store(device);
        made().append(p);
        return p;
    });
    // Made here: this test has no track thread for a list made in a pool thread to move to.
    QVERIFY(m_measurement->getTrackList(device));
    ProcessorController controller(m_measurements);
    HubRecord hub;
    controller.addProcessingToQueueQml("1a", "0", "2307", false);
    QTRY_VERIFY(newest() && newest()->leased.load());
    // The device's data goes while the job holds it; the run is let go once the release waits.
    std::thread unload([this] { m_measurement->unloadDeviceData(device); });
    QTRY_VERIFY(m_measurement->trackLeases()->isWaiting());
    newest()->gate.release();
    unload.join();
    // Deleted once its run has ended, after the queue learnt of the end.
    QTRY_VERIFY(made().last().isNull());
    QCoreApplication::processEvents();
    QCOMPARE(hub.count(), 1);
    QCOMPARE(hub.items.at(0).first, Processor::withdrawnMessage());
    QVERIFY(hub.items.at(0).second < 0);
    // The released list was handed to this thread for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestProcessorController::queueDeviceZeroMeansAllDevices()
{
    ProcessorController controller(m_measurements);
    HubRecord hub;
    controller.addProcessingToQueueQml("1a", "0", "1536", false);
    CountingProcessor *p = newest();
    QCOMPARE(p->scheduled.load(), 1); // the whole measurement, not a kit named "0"
    QCOMPARE(p->kitRuns.load(), 0);
    controller.addProcessingToQueueQml("1a", "4d2", "2308", false);
    newest()->waitForRuns();
    QCOMPARE(newest()->getAttribute("deviceSerial").toULongLong(), 0x4d2ull);
    // The queue reports after each emptying; the stage of the second job reports its own end too.
    QTRY_COMPARE(hub.count(), 3);
}

void TestProcessorController::queueRefusesUnreadableIds()
{
    ProcessorController controller(m_measurements);
    HubRecord hub;
    controller.addProcessingToQueueQml("zz", "0", "2308", false);
    controller.addProcessingToQueueQml("1a", "0", "x", false);
    controller.addProcessingToQueueQml("1a", "0", "70000", false);
    QCOMPARE(made().size(), 0);
    QCOMPARE(hub.count(), 0);
    // An unreadable device id counts as all devices.
    controller.addProcessingToQueueQml("1a", "?", "2308", false);
    QCOMPARE(made().size(), 1);
    QCOMPARE(newest()->getAttribute("deviceSerial").toULongLong(), 0ull);
    newest()->waitForRuns();
}

void TestProcessorController::initDropsQueuedJobs()
{
    useCounting(ProcessorController::KMagnetoMagnitudeProcessor, true, true);
    ProcessorController controller(m_measurements);
    HubRecord hub;
    controller.addProcessingToQueueQml("1a", "0", "2307", false);
    controller.addProcessingToQueueQml("1a", "0", "2308", false);
    controller.addProcessingToQueueQml("1a", "0", "2305", false);
    QCOMPARE(controller.queuedJobs(), 2);
    controller.Init();
    QCOMPARE(controller.queuedJobs(), 0);
    made().first()->gate.release();
    // The held job ends with its own report; the queue, now empty, reports it is done.
    QTRY_COMPARE(hub.count(), 2);
    QCOMPARE(made().size(), 1);
}

KORVAN_TEST_MAIN(TestProcessorController)
#include "tst_processorcontroller.moc"
