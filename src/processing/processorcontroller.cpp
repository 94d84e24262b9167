/*
 * Starts signal processing on a measurement and owns the processors that do it. A start request
 * makes a processor from the registered maker, adopts it as the current one, sets its attributes
 * and measurement, then runs it in the thread pool or lets the stage schedule its own kits. The
 * end of its runs comes back as a signal that deletes the processor once it is idle. Queued jobs
 * take the same path one after another, the future of each run telling when the next may start.
 * The maker and traits tables are static and share one mutex; the processor and job lists have no
 * lock of their own.
 */
#include "processorcontroller.h"

#include "calibrationdatamatrix.h"
#include "kit.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "processor.h"
#include "utils.h"

#include <QDebug>
#include <QFile>
#include <QFutureInterface>
#include <QMap>
#include <QMetaEnum>
#include <QtQml>

#include <mutex>

namespace {

// Guards both tables below. The accessors do not lock, so the caller must hold this mutex for as
// long as it uses the returned reference.
std::mutex &makersMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The table is built on first use, so a maker can be registered during static initialisation
// whatever the order of the source files.
QMap<int, ProcessorController::ProcessorMaker> &makers()
{
    static QMap<int, ProcessorController::ProcessorMaker> table;
    return table;
}

QMap<int, ProcessorController::ProcessorTraits> &traitsTable()
{
    static QMap<int, ProcessorController::ProcessorTraits> table;
    return table;
}

// The answer for a request that started no run this controller can follow. It is already finished,
// so waiting on it returns at once and the queue moves on to its next job.
QFuture<void> finishedCanceledFuture()
{
    QFutureInterface<void> interface;
    interface.reportStarted();
    interface.reportCanceled();
    interface.reportFinished();
    return interface.future();
}

const QString kProcessorId = QStringLiteral("ProcessorId");

} // namespace

void ProcessorController::registerProcessorMaker(int processorId, ProcessorMaker maker)
{
    std::lock_guard<std::mutex> guard(makersMutex());
    makers().insert(processorId, std::move(maker));
}

// Processors already made are not touched; only later calls of createProcessor find no maker.
void ProcessorController::unregisterProcessorMaker(int processorId)
{
    std::lock_guard<std::mutex> guard(makersMutex());
    makers().remove(processorId);
}

void ProcessorController::setProcessorTraits(int processorId, ProcessorTraits traits)
{
    {
        // The lock ends with this block because the version source installed below takes the same
        // mutex, which is not recursive, through getProcessorVersion.
        std::lock_guard<std::mutex> guard(makersMutex());
        traitsTable().insert(processorId, traits);
    }
    // A kit compares its results with the versions registered here, whether or not a controller
    // was made yet.
    static std::once_flag installed;
    std::call_once(installed, [] {
        Kit::setProcessorVersionSource([](quint16 id) { return getProcessorVersion(id); });
    });
}

// An id without registered traits gets the defaults: version 0 and one run over the whole
// measurement.
ProcessorController::ProcessorTraits ProcessorController::processorTraits(int processorId)
{
    std::lock_guard<std::mutex> guard(makersMutex());
    return traitsTable().value(processorId);
}

void ProcessorController::registerQmlTypes()
{
    qmlRegisterUncreatableMetaObject(ProcessorController::staticMetaObject, "ProcessorEnum", 1, 0,
                                     "Processors", QStringLiteral("Processor ids only"));
    qmlRegisterUncreatableMetaObject(Processor::staticMetaObject, "QuaternionAlgoEnum", 1, 0,
                                     "QuaternionAlgo", QStringLiteral("Quaternion algorithms only"));
}

ProcessorController::ProcessorController(MeasurementController *measurementController, QObject *parent)
    : QObject(parent), m_measurementController(measurementController)
{
    connect(&m_jobWatcher, &QFutureWatcher<void>::finished, this, &ProcessorController::jobEnded);
}

ProcessorController::~ProcessorController()
{
    m_jobs.clear();
    // Disconnecting first keeps an ending run from calling processingFinished, which would change
    // the list being walked here.
    for (Processor *processor : qAsConst(m_processors)) {
        disconnect(processor, nullptr, this, nullptr);
        processor->abort();
        processor->setLiveMode(false);
    }
    // Waiting is a second pass, so that all processors have been told to stop before the first
    // wait and can wind down side by side.
    for (Processor *processor : qAsConst(m_processors))
        processor->waitForRuns();
    // The processors are children: they go with the controller.
}

// The caller gets a processor that is not yet in the list: until adopt is called, the controller
// neither tracks nor deletes it. Returns null for an id without a maker.
Processor *ProcessorController::createProcessor(int processorId)
{
    ProcessorMaker maker;
    {
        // The maker is copied out and called without the lock, so it may use the registry itself
        // without deadlock.
        std::lock_guard<std::mutex> guard(makersMutex());
        maker = makers().value(processorId);
    }
    Processor *processor = maker ? maker(processorId) : nullptr;
    if (!processor) {
        qDebug() << " Warning, requested Processor not found, returning NULL.";
        return nullptr;
    }
    if (processorId == KQuaternionProcessorMahony)
        processor->setAttribute(QStringLiteral("quatAlgo"), int(1));
    else if (processorId == KQuaternionProcessorMadgwick)
        processor->setAttribute(QStringLiteral("quatAlgo"), int(0));
    processor->reset();
    // Stored here as hexadecimal text, for example "900" for 2304. The paths that later store the
    // id as an int replace this value.
    processor->setAttribute(kProcessorId, QString::number(processorId, 16));
    return processor;
}

double ProcessorController::getProcessorVersion(int processorId)
{
    return processorTraits(processorId).version;
}

// Takes ownership and makes the processor the current one. The previous one is deleted now if
// idle; otherwise it stays in the list until its runsEnded signal arrives.
void ProcessorController::adopt(Processor *processor)
{
    processor->setParent(this);
    m_processors.append(processor);
    connect(processor, &Processor::runsEnded, this, &ProcessorController::processingFinished);
    Processor *previous = m_currentProcessor;
    // Set before the previous processor is retired, since processingFinished clears the current
    // pointer when it still names the processor being deleted.
    m_currentProcessor = processor;
    // A replaced processor that never ran, or has ended, is not needed any more.
    if (previous)
        processingFinished(previous);
}

// To be called once per processor: connecting a reused one again would deliver each signal twice.
void ProcessorController::connectProcessor(Processor *processor)
{
    connect(processor, &Processor::AllProcessingsDone, this, &ProcessorController::allProcessingsFinished);
    connect(processor, &Processor::newProcessingState, NotificationHub::instance(),
            &NotificationHub::sendNewProcessingState);
}

QFuture<void> ProcessorController::processMeasurement(qulonglong measurementId, ushort processorId,
                                                      bool liveMode, bool forceProcess, QString kitString)
{
    QFuture<void> result = finishedCanceledFuture();
    // The mutex covers only the set-up, not the run. A call that arrives during another's set-up
    // is turned away with a cancelled future instead of waiting, and each return below must unlock
    // first.
    if (!m_mutex.tryLock()) {
        qDebug() << "could not aquire processor mutex";
        return result;
    }
    Processor *processor = createProcessor(processorId);
    if (!processor) {
        m_mutex.unlock();
        // The positioning and football processings have no implementation in this build: say so
        // rather than do nothing.
        const char *key = QMetaEnum::fromType<AvailabeProcessors>().valueToKey(processorId);
        emit NotificationHub::instance()->warning(
            tr("The processing %1 is not available in this build. Positions are those the players' "
               "sensors recorded.")
                .arg(key ? QString::fromLatin1(key) : QString::number(processorId)));
        return result;
    }
    adopt(processor);
    processor->setAttribute(QStringLiteral("deviceSerial"),
                            QVariant::fromValue<quint64>(idFromHexString(kitString)));
    Measurement *measurement =
        m_measurementController ? m_measurementController->getMeasurement(measurementId) : nullptr;
    if (!measurement) {
        m_mutex.unlock();
        return result;
    }
    m_currentMeasurement = measurement;
    processor->setLiveMode(liveMode);
    connectProcessor(processor);
    processor->addMeasurement(measurement);
    // A whole-measurement stage is prepared here on the calling thread and only startProcessing
    // goes to the pool. A kit given for such a stage reaches it only as the deviceSerial
    // attribute.
    if (!processorTraits(processorId).kitByKit) {
        processor->prepareProcessing();
        processor->setAttribute(kProcessorId, int(processorId));
        // In live mode the processor's live timer runs the stage.
        if (!liveMode)
            result = processor->runInPool([processor] { processor->startProcessing(); });
    } else if (!kitString.isEmpty()) {
        result = processor->runInPool(
            [processor, forceProcess, kitString] { processor->startProcessKit(forceProcess, kitString); });
    } else {
        // The stage starts the runs of its kits itself, so the returned future stays the finished,
        // cancelled one and does not follow them.
        processor->scheduleKits(forceProcess);
    }
    m_mutex.unlock();
    return result;
}

// Takes the measurement by pointer and does no lookup by id, which is why it works for one the
// measurement controller does not list.
QFuture<void> ProcessorController::processMagnetometerCalibration(Measurement *measurement,
                                                                  quint64 deviceSerial)
{
    Processor *processor = measurement ? createProcessor(KMagnetoCalibrationProcessor) : nullptr;
    if (!processor)
        return finishedCanceledFuture();
    adopt(processor);
    connectProcessor(processor);
    processor->setAttribute(kProcessorId, int(KMagnetoCalibrationProcessor));
    processor->setAttribute(QStringLiteral("deviceSerial"), QVariant::fromValue<quint64>(deviceSerial));
    processor->addMeasurement(measurement);
    return processor->runInPool([processor] { processor->startProcessing(); });
}

bool ProcessorController::hasCalibration(quint64 measurementId, quint64 deviceSerial)
{
    // The empty fit is a placeholder: the matrix is built only to ask where its file would be
    // stored.
    CalibrationDataMatrix matrix(measurementId, deviceSerial, numeric::EllipsoidFit());
    return QFile::exists(matrix.storagePath() + QLatin1Char('/') + matrix.generateFileName() +
                         QLatin1Char('.') + matrix.extension());
}

// Only the id is passed on and looked up again, so a measurement the measurement controller cannot
// find is not processed.
void ProcessorController::processMeasurementQml(Measurement *measurement, ushort processorId, bool liveMode,
                                                bool forceProcess, QString kitString)
{
    if (!measurement)
        return;
    processMeasurement(measurement->getId(), processorId, liveMode, forceProcess, kitString);
}

void ProcessorController::processMeasurementQml(QString measurementIdStr, QString processorIdStr,
                                                bool liveMode)
{
    bool ok = false;
    const quint64 measurementId = idFromHexString(measurementIdStr, &ok);
    // The measurement id is read as hexadecimal but the processor id as decimal: "2304" selects
    // KCommonProcessor.
    const ushort processorId = processorIdStr.toUShort();
    qDebug().noquote() << " start processing measurement : " + QString::number(measurementId) +
                              " with processor: " + QString::number(processorId);
    if (ok)
        processMeasurement(measurementId, processorId, liveMode, false, QString());
}

// Calls for several kits with the same processor id share the current processor while it lives,
// each kit as its own run. It is deleted after the last of them ends.
void ProcessorController::processKit(qulonglong measurementID, Kit *kit, int processorID)
{
    Measurement *measurement =
        m_measurementController ? m_measurementController->getMeasurement(measurementID) : nullptr;
    if (!measurement || !kit)
        return;
    m_currentMeasurement = measurement;
    Processor *processor = m_currentProcessor;
    if (!processor || processor->getAttribute(kProcessorId).toInt() != processorID) {
        processor = createProcessor(processorID);
        if (!processor)
            return;
        adopt(processor);
        connectProcessor(processor);
        // Stored as an int so that the comparison above matches on the next call.
        processor->setAttribute(kProcessorId, processorID);
    }
    // A reused processor may carry the abort of an earlier run.
    processor->clearAbort();
    processor->addMeasurement(measurement);
    // The id is read before the task starts, so the run holds no pointer to the kit.
    const QString kitHex = QString::number(kit->getId(), 16);
    processor->runInPool([processor, kitHex] { processor->startProcessKit(false, kitHex); });
}

void ProcessorController::processingFinished(Processor *processorToDelete)
{
    // Only the pointer value is compared, so a late signal for a processor already retired is
    // ignored.
    if (!processorToDelete || !m_processors.contains(processorToDelete))
        return;
    // A processor still running (or reused meanwhile) is deleted when its runs have ended.
    if (!processorToDelete->isIdle())
        return;
    m_processors.removeOne(processorToDelete);
    if (m_currentProcessor == processorToDelete)
        m_currentProcessor = nullptr;
    // Deferred because this can be running inside a signal sent by that same processor.
    processorToDelete->deleteLater();
}

void ProcessorController::Init()
{
    // Drops only the waiting jobs. A job already running goes on, and its end finds the queue
    // empty.
    m_jobs.clear();
}

void ProcessorController::addProcessingToQueueQml(QString measurementIdStr, QString deviceIdStr,
                                                  QString processorIdStr, bool liveMode)
{
    bool measurementOk = false;
    bool processorOk = false;
    const quint64 measurementId = idFromHexString(measurementIdStr, &measurementOk);
    const quint16 processorId = processorIdStr.toUShort(&processorOk);
    const quint64 deviceId = idFromHexString(deviceIdStr);
    // A job with an unreadable measurement or processor id is dropped without a message.
    if (!measurementOk || !processorOk)
        return;
    qDebug().noquote() << " numer of processorJobs: " + QString::number(m_jobs.size());
    m_jobs.append(ProcessingJob(measurementId, processorId, deviceId, liveMode ? 1 : 0));
    workQueue();
}

void ProcessorController::workQueue()
{
    if (m_jobRunning)
        return;
    // Jobs whose future is already finished, such as live or kit-by-kit ones, are passed over in
    // this loop. With a live job followed by two whole-measurement runs, the first is started, the
    // second is watched and the third waits for jobEnded.
    while (!m_jobs.isEmpty()) {
        const ProcessingJob job = m_jobs.takeFirst();
        // Device 0 stands for all devices, not for a device or kit numbered 0.
        const QString device = job.getDeviceId() ? QString::number(job.getDeviceId(), 16) : QString();
        const QFuture<void> run = processMeasurement(job.getMeasurementId(), job.getProcessorId(),
                                                     job.getLiveMode() != 0, false, device);
        if (!run.isFinished()) {
            m_jobRunning = true;
            m_jobWatcher.setFuture(run);
            return;
        }
    }
    if (!m_queueFailed)
        NotificationHub::instance()->sendProgressProcess(tr("All processings done"), 1);
    // Cleared once the queue is empty, so a failure withholds the closing message of this round
    // only.
    m_queueFailed = false;
}

void ProcessorController::jobEnded()
{
    m_jobRunning = false;
    // A run that lost its data ends cancelled; it has told the user so.
    if (m_jobWatcher.isCanceled())
        m_queueFailed = true;
    workQueue();
}

void ProcessorController::abortProcessing()
{
    qDebug() << "****** About to abort current processings";
    // Reaches only the processor adopted last; queued jobs stay in the queue.
    if (m_currentProcessor)
        m_currentProcessor->abort();
}

void ProcessorController::stopLiveMode()
{
    if (!m_currentProcessor)
        return;
    // The abort comes first: while live mode is on the processor does not count as idle, so it
    // cannot be retired between the two calls.
    m_currentProcessor->abort();
    m_currentProcessor->setLiveMode(false);
}
