#pragma once

#include <QDateTime>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class Exporter;
class Kit;
class Measurement;

// The export of an edition whose exporter lives in a higher layer, one export per kit (the soldier
// edition's reports): the run asks it for each kit's exporter and, once those are started, for the
// measurement's own reports.
class KitExportPlan
{
public:
    virtual ~KitExportPlan() = default;
    // A new exporter for the kit (the caller owns it) and the serial to export, or null when the
    // kit is not to be exported. Called in the run's thread.
    virtual Exporter *kitExporter(Measurement *measurement, Kit *kit, const QDateTime &exportTime,
                                  quint64 *serial) = 0;
    // Reports of the whole measurement, written in the run's thread; false when one failed.
    virtual bool measurementReports(Measurement *measurement, const QDateTime &exportTime) = 0;
};

// The export run of a measurement: picks the exporter of the measurement's
// edition, starts one export per device (per kit in the running edition) in
// the global thread pool, counts the exports that report back and tells the
// screens through the notification hub when the run started, how it ended,
// and which exports failed. One run at a time; it can be cancelled.
//
// Lives in the GUI thread. Constructing it installs it as the measurements'
// export runner (Measurement::Export); destroying it removes it again.
class MeasurementExport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    explicit MeasurementExport(QObject *parent = nullptr);
    ~MeasurementExport() override;

    bool isRunning() const { return m_runOf != nullptr; }
    // Starts a run; refused (false) while another one is under way or when it starts nothing.
    bool start(Measurement *measurement, const QSet<quint64> &devices, const QSet<quint16> &tracks,
               QPair<quint32, quint32> range);

    // The exporter class of the measurement's edition; null when this layer has none for it.
    static Exporter *createExporter(Measurement *measurement);
    // Installs the kit export of an edition (by measurement type); null removes it.
    static void setKitExportPlan(int measurementType, std::shared_ptr<KitExportPlan> plan);

public slots:
    void cancel();

signals:
    void runningChanged();
    // Every export of the run has reported; success only when all of them wrote their files.
    void finished(Measurement *measurement, bool success);

private slots:
    void countExportDone(Measurement *measurement, quint64 serial, bool success);
    void releaseFinishedJobs();

private:
    // The end of a pool task, told with standard primitives so the race checker sees the hand-over.
    struct TaskEnd
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        void finish();
        void wait();
    };
    struct Job
    {
        std::unique_ptr<Exporter> exporter;
        std::shared_ptr<TaskEnd> task; // null when the export ran in this thread
    };

    Exporter *addJob(Measurement *measurement);
    void adoptJob(Exporter *exporter);
    // The kits of the selection (all when it is empty), by id.
    int startKits(Measurement *measurement, KitExportPlan *plan, const QSet<quint64> &selected);
    // The line that names the kits picked that had nothing to export, or nothing.
    QString nothingForText() const;
    void runInPool(Exporter *exporter, quint64 id);
    // A lease on the measurement's data for the export, taken when it starts: a release from then on
    // stops it and sets `stopped`, which tells that an unload ended it.
    static TrackLease leaseFor(Exporter *exporter, const std::shared_ptr<std::atomic<bool>> &stopped);
    // Runs the export inside a read of the lease; when the read fails, the export writes nothing.
    static void exportWhileLoaded(Exporter *exporter, quint64 id, const TrackLease &lease,
                                  std::atomic<bool> &stopped);
    int startGeneric(Measurement *measurement, const QSet<quint64> &devices, const QSet<quint16> &tracks);
    int startRunning(Measurement *measurement);
    int startBed(Measurement *measurement);
    void finishRun();
    // The deepest folder that holds every one of folders; empty for none.
    static QString commonFolder(const QStringList &folders);

    QPointer<Measurement> m_measurement;
    // The measurement of the run under way, only to tell its reports: it may be deleted while the
    // run ends (its exports then end as failed), so it is never used through this.
    const Measurement *m_runOf = nullptr;
    int m_pending = 0;
    int m_done = 0;
    std::vector<Job> m_jobs;
    std::vector<Job> m_finishedJobs;
    QStringList m_failures;
    QStringList m_nothingFor;
    bool m_cancelled = false;
    // Set from the unloading thread when an unload stopped an export of the run.
    std::shared_ptr<std::atomic<bool>> m_stoppedByUnload = std::make_shared<std::atomic<bool>>(false);
};
