#pragma once

#include "edition.h"
#include "exportplan.h"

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
class Measurement;

// The export run of a measurement: runs the export plan the measurement's
// edition registered for its type, or else one generic export per device, in
// the global thread pool; counts the exports that report back and tells the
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
    // Starts a run; refused (false) while another one is under way or when it starts nothing. The
    // range is the one the user picked ((0, 0): what the tracks store); only plans that show a
    // range use it.
    bool start(Measurement *measurement, const QSet<quint64> &devices, const QSet<quint16> &tracks,
               QPair<quint32, quint32> range);

    // Installs the export plan of the measurements of a type (the index of the edition that records
    // them); null removes it, and the type is exported the generic way again.
    static void registerExportPlan(Edition::Id measurementType, std::shared_ptr<ExportPlan> plan);

public slots:
    void cancel();

signals:
    void runningChanged();
    // Every export of the run has reported; success only when all of them wrote their files.
    void finished(Measurement *measurement, bool success);
    // How a run ended, in the words the user reads: where the files went once every one of them
    // is stored, or what failed; also for a run that found nothing to export.
    void reported(const QString &text, bool success);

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
        KitUse kit;   // the kit it exports, if any; released after the exporter
        QString name; // names it when it fails; empty: the device it exports
        std::unique_ptr<Exporter> exporter;
        std::shared_ptr<TaskEnd> task; // null when the export ran in this thread
    };

    void adoptJob(Exporter *exporter, const KitUse &kit = KitUse(), const QString &name = QString());
    // The exports of the plan, over the selection (all when it is empty), with the range when the
    // plan shows one.
    int startPlan(Measurement *measurement, ExportPlan &plan, const QSet<quint64> &selected,
                  QPair<quint32, quint32> range);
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
    void finishRun();
    // Tells the screens how the run ended: the I/O progress's last step and the report.
    void report(const QString &text, bool success);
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
