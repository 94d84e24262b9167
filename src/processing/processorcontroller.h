#pragma once

#include "calibrationprocessing.h"
#include "processingjob.h"
#include "processingservice.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class Kit;
class Measurement;
class MeasurementController;
class Processor;

// The one object through which the screens and the other controllers start signal processing: it
// makes the processor of a processor id, hands it the measurement, the device or kit and the
// live-mode switch, connects it to the notification hub and to allProcessingsFinished, and runs it in
// the global thread pool. It keeps the queue of processing jobs the screens fill and the table of
// processing versions. Lives on the GUI thread; its processors too, and each is deleted once its
// runs have ended.
class ProcessorController : public QObject, public ProcessingService, public CalibrationProcessing
{
    Q_OBJECT
public:
    enum AvailabeProcessors
    {
        KDecaProcessor = 1792,
        KQuaternionProcessor = 2048,
        KQuaternionProcessorMahony = 2049,
        KQuaternionProcessorMadgwick = 2050,
        KCommonProcessor = 2304,
        KMagnetoCalibrationProcessor = 2305,
        KMagnetoCompensationProcessor = 2306,
        KMagnetoMagnitudeProcessor = 2307,
        KAccelerometerEarthReferenced = 2308,
        KMagnetometerEarthReferenced = 2309,
        KEarthReferencedAndCompensated = 2310,
        KCountTags = 2311,
        KDecaSpeed = 2312,
        KSprintsDetection = 2313,
        KGonioMetry = 2314,
        KStrideLength = 2320,
        KGyroCompensatedProcessor = 2330,
        KFootballProcessor = 2560,
        KFootball = 2561,
        KSpeedEst = 2562,
        KFootballUnify = 2563,
        KFootballPasses = 2564
    };
    Q_ENUM(AvailabeProcessors)

    // Makes the processor of an id. The stages live in this layer and above, so each registers its
    // maker at start-up; an id without a maker makes no processor.
    using ProcessorMaker = std::function<Processor *(int processorId)>;
    static void registerProcessorMaker(int processorId, ProcessorMaker maker);
    static void unregisterProcessorMaker(int processorId);
    // What the controller knows of a processor beyond its maker: the version a kit keeps with the
    // results (0 for none), and whether it processes a measurement kit by kit (the stage schedules
    // the kits itself) instead of as one run over the whole measurement.
    struct ProcessorTraits
    {
        double version = 0.0;
        bool kitByKit = false;
    };
    static void setProcessorTraits(int processorId, ProcessorTraits traits);
    static ProcessorTraits processorTraits(int processorId);

    // "ProcessorEnum" 1.0 "Processors" and "QuaternionAlgoEnum" 1.0 "QuaternionAlgo" for QML.
    static void registerQmlTypes();

    explicit ProcessorController(MeasurementController *measurementController, QObject *parent = nullptr);
    // Aborts what still runs, waits for it and deletes the processors.
    ~ProcessorController() override;

    Processor *createProcessor(int processorId);
    // The magnetometer calibration stage over one device of a measurement that need not be listed.
    QFuture<void> processMagnetometerCalibration(Measurement *measurement, quint64 deviceSerial) override;
    bool hasCalibration(quint64 measurementId, quint64 deviceSerial) override;
    static double getProcessorVersion(int processorId);

    Processor *currentProcessor() const { return m_currentProcessor; }
    Measurement *currentMeasurement() const { return m_currentMeasurement; }
    int queuedJobs() const { return m_jobs.size(); }
    // Processors made and not yet deleted.
    int livingProcessors() const { return m_processors.size(); }

signals:
    void allProcessingsFinished();

public slots:
    void stopLiveMode();
    void addProcessingToQueueQml(QString measurementIdStr, QString deviceIdStr, QString processorIdStr,
                                 bool liveMode);
    void processMeasurementQml(QString measurementIdStr, QString processorIdStr, bool liveMode);
    void processMeasurementQml(Measurement *measurement, ushort processorId, bool liveMode = false,
                               bool forceProcess = false, QString kitString = QString());
    QFuture<void> processMeasurement(qulonglong measurementId, ushort processorId, bool liveMode = false,
                                     bool forceProcess = false, QString kitString = QString()) override;
    void processingFinished(Processor *processorToDelete);
    void Init();
    // Starts the next queued job once the previous one has ended; never blocks.
    void workQueue();
    void abortProcessing();
    void processKit(qulonglong measurementID, Kit *kit, int processorID);

private:
    void connectProcessor(Processor *processor);
    void adopt(Processor *processor);
    void jobEnded();

    MeasurementController *m_measurementController;
    Processor *m_currentProcessor = nullptr;
    Measurement *m_currentMeasurement = nullptr;
    QMutex m_mutex;
    QList<ProcessingJob> m_jobs;
    QList<Processor *> m_processors;
    QFutureWatcher<void> m_jobWatcher;
    bool m_jobRunning = false;
    // A job of the queue ended without finishing (its data went while it ran): the queue is not done.
    bool m_queueFailed = false;
};
