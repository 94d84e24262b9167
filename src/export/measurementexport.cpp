/*
 * Takes a measurement through one export run at a time, from request to closing report. start()
 * uses the plan registered for the measurement's type or falls back to one exporter per device.
 * Either way the exporters are adopted as jobs and the number of expected reports is fixed before
 * the first one runs, in the thread pool or in the calling thread. Reports come back to
 * countExportDone(), and the last expected one leads to finishRun(), which words the outcome and
 * parks the exporters for later deletion. Leases on the track data let an unload stop the exports
 * that read it.
 */
#include "measurementexport.h"

#include "edition.h"
#include "exporter.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "tracklist.h"
#include "utils.h"

#include <QDir>
#include <QMap>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

// Pool tasks take their work from this queue under a standard mutex, so the
// hand-over to the pool thread is visible to the race checker (Qt's own
// locking is not).
struct PoolQueue
{
    std::mutex mutex;
    std::deque<std::function<void()>> work;
};

PoolQueue &poolQueue()
{
    static PoolQueue queue;
    return queue;
}

// Takes the oldest entry, not necessarily the one whose push started this call. runInPool() pairs
// one push with one start, so an entry is there to take; front() on an empty deque would be
// undefined.
void runQueuedWork()
{
    std::function<void()> work;
    {
        // The lock covers only the removal; held during work() it would make the exports run one
        // after another.
        std::lock_guard<std::mutex> locker(poolQueue().mutex);
        work = std::move(poolQueue().work.front());
        poolQueue().work.pop_front();
    }
    work();
}

struct ExportPlans
{
    std::mutex mutex;
    QMap<int, std::shared_ptr<ExportPlan>> plans;
};

ExportPlans &exportPlans()
{
    static ExportPlans plans;
    return plans;
}

// Hands out shared ownership, or null for a type without a plan, so a run keeps its plan alive
// even if registerExportPlan() replaces or removes it meanwhile.
std::shared_ptr<ExportPlan> exportPlan(int measurementType)
{
    std::lock_guard<std::mutex> locker(exportPlans().mutex);
    return exportPlans().plans.value(measurementType);
}

// A QSet iterates in no fixed order; sorting makes the order of the devices repeatable.
QList<quint64> sorted(const QSet<quint64> &set)
{
    QList<quint64> list = set.values();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

MeasurementExport::MeasurementExport(QObject *parent) : QObject(parent)
{
    // The runner is stored outside this object, so it holds a guarded pointer and does nothing
    // once the object is gone.
    QPointer<MeasurementExport> self(this);
    Measurement::setExportRunner([self](Measurement *measurement, const QSet<quint64> &devices,
                                        const QSet<quint16> &tracks, QPair<quint32, quint32> range) {
        if (self)
            self->start(measurement, devices, tracks, range);
    });
}

MeasurementExport::~MeasurementExport()
{
    // The runner goes first, so no new run comes in through it. Cancelling shortens the wait, and
    // the wait has to end before the members are destroyed, because a pool task uses its exporter
    // through a plain pointer.
    Measurement::setExportRunner(nullptr);
    cancel();
    for (Job &job : m_jobs)
        if (job.task)
            job.task->wait();
    releaseFinishedJobs();
}

void MeasurementExport::releaseFinishedJobs()
{
    // Each export has reported as its last act; their tasks are at their very end.
    for (Job &job : m_finishedJobs)
        if (job.task)
            job.task->wait();
    m_finishedJobs.clear();
}

void MeasurementExport::registerExportPlan(Edition::Id measurementType, std::shared_ptr<ExportPlan> plan)
{
    std::lock_guard<std::mutex> locker(exportPlans().mutex);
    if (plan)
        exportPlans().plans.insert(int(measurementType), std::move(plan));
    else
        exportPlans().plans.remove(int(measurementType));
}

bool MeasurementExport::start(Measurement *measurement, const QSet<quint64> &devices,
                              const QSet<quint16> &tracks, QPair<quint32, quint32> range)
{
    NotificationHub *hub = NotificationHub::instance();
    if (!measurement)
        return false;
    // Exporters of the previous run may still be parked here if the event loop has not reached the
    // queued release yet.
    releaseFinishedJobs();
    if (isRunning()) {
        emit hub->warning(tr("An export is still running. Wait until it is done, then export again."));
        return false;
    }
    hub->sendProgressIO(tr("Exporting ") + tr("Measurement"), 2);
    qCDebug(lcData()).noquote() << " Measurement, export: " + measurement->generateFileName();
    m_measurement = measurement;
    m_runOf = measurement;
    m_pending = 0;
    m_done = 0;
    m_failures.clear();
    m_nothingFor.clear();
    m_cancelled = false;
    // A new flag for each run, not a reset of the old one: callbacks of earlier leases share
    // ownership of theirs and cannot mark this run as stopped.
    m_stoppedByUnload = std::make_shared<std::atomic<bool>>(false);

    int pending = 0;
    if (std::shared_ptr<ExportPlan> plan = exportPlan(measurement->getMeasurementType()))
        pending = startPlan(measurement, *plan, devices, range);
    else // the generic exports show the measurement's own range
        pending = startGeneric(measurement, devices, tracks);
    if (pending == 0) {
        // A run that starts nothing still ends, so the screens do not wait for it.
        report(tr("Nothing to export in this measurement") + nothingForText(), false);
        m_measurement.clear();
        m_runOf = nullptr;
        m_jobs.clear();
        return false;
    }
    // A plan that exports in the calling thread may have finished already; finishRun() has then
    // announced the change itself, and start() still returns true because exports did run.
    if (isRunning())
        emit runningChanged();
    return true;
}

void MeasurementExport::adoptJob(Exporter *exporter, const KitUse &kit, const QString &name)
{
    // An exportDone emitted in a pool thread is queued to this object's thread, while one emitted
    // in this thread arrives directly. The counters and job lists are therefore touched in one
    // thread and need no lock.
    connect(exporter, &Exporter::exportDone, this, &MeasurementExport::countExportDone);
    Job job;
    job.kit = kit;
    job.name = name;
    job.exporter.reset(exporter);
    m_jobs.push_back(std::move(job));
}

void MeasurementExport::TaskEnd::finish()
{
    {
        std::lock_guard<std::mutex> locker(mutex);
        done = true;
    }
    ended.notify_all();
}

void MeasurementExport::TaskEnd::wait()
{
    std::unique_lock<std::mutex> locker(mutex);
    // The predicate makes this return at once when finish() came first, and keeps a spurious
    // wake-up from ending the wait early.
    ended.wait(locker, [this] { return done; });
}

TrackLease MeasurementExport::leaseFor(Exporter *exporter, const std::shared_ptr<std::atomic<bool>> &stopped)
{
    if (!exporter->measurement())
        return TrackLease();
    // The data stays while a read of this lease lives: its unload, replacement or the measurement's
    // deletion withdraws the lease, which stops the export, and waits for the read to end.
    return exporter->measurement()->leaseTracks(0, [exporter, stopped] {
        // Set before the cancel, so that by the time the cancelled export reports its failure,
        // finishRun() can tell an unload from a user's cancel.
        stopped->store(true);
        exporter->cancel();
    });
}

void MeasurementExport::exportWhileLoaded(Exporter *exporter, quint64 id, const TrackLease &lease,
                                          std::atomic<bool> &stopped)
{
    if (!exporter->measurement()) {
        exporter->exportDevice(id);
        return;
    }
    const TrackLease::Read read = lease.read();
    if (!read) {
        // Released since the export started: cancelled, it reads no list and reports failure.
        stopped.store(true);
        // The export is still called after this, since its report is what brings the run's count
        // to its end.
        exporter->cancel();
    }
    // The exporter gets the address of a local, so it has to be taken back before this function
    // returns and the read ends.
    exporter->setTrackRead(&read);
    exporter->exportDevice(id);
    exporter->setTrackRead(nullptr);
}

// Queues the export of an adopted job; an exporter that no job holds is not started. The lease is
// taken here, before queueing, so an unload that comes while the task waits for a free thread also
// stops the export.
void MeasurementExport::runInPool(Exporter *exporter, quint64 id)
{
    for (Job &job : m_jobs) {
        if (job.exporter.get() != exporter)
            continue;
        auto end = std::make_shared<TaskEnd>();
        job.task = end;
        std::shared_ptr<std::atomic<bool>> stopped = m_stoppedByUnload;
        // std::function needs a copyable callable; through the shared pointer, copies of the task
        // refer to one and the same lease.
        auto lease = std::make_shared<TrackLease>(leaseFor(exporter, stopped));
        {
            std::lock_guard<std::mutex> locker(poolQueue().mutex);
            poolQueue().work.push_back([exporter, id, end, stopped, lease] {
                exportWhileLoaded(exporter, id, *lease, *stopped);
                // Dropped before the exporter may go, so a later release no longer calls into it.
                lease->reset();
                // Last step of the task: once wait() returns, the owner may delete the exporter.
                end->finish();
            });
        }
        // Started after the push, so the pool thread finds its entry.
        QThreadPool::globalInstance()->start(&runQueuedWork);
    }
}

// An empty device set means all devices with a track list, and an empty track set means no track
// filter. Serials without a track list are skipped and not counted: of three chosen devices, one
// without a list, two exports start and m_pending is 2.
int MeasurementExport::startGeneric(Measurement *measurement, const QSet<quint64> &devices,
                                    const QSet<quint16> &tracks)
{
    QList<quint64> serials = devices.isEmpty() ? measurement->getTrackListSerials() : sorted(devices);
    std::sort(serials.begin(), serials.end());
    const qint64 tolerance =
        KorvanHelper::instance()->getSetting(QStringLiteral("Exporter/sampleLookupTolerance")).toLongLong();
    QList<QPair<Exporter *, quint64>> started;
    for (quint64 serial : qAsConst(serials)) {
        if (!measurement->findTrackList(serial))
            continue;
        // No QObject parent, because the job's unique_ptr is the owner.
        auto *exporter = new Exporter(nullptr, measurement);
        adoptJob(exporter);
        exporter->setSampleLookupTolerance(tolerance);
        exporter->setSamplingMode(Exporter::SamplingUnion);
        if (!tracks.isEmpty()) {
            // Everything is excluded first, so that only the tracks asked for remain.
            exporter->excludeAllTracks(serial);
            for (quint16 trackId : tracks)
                exporter->includeTrack(trackId);
        }
        started.append({exporter, serial});
    }
    // The pending count is complete before the first export can report.
    m_pending = started.size();
    measurement->setPendingExports(m_pending);
    for (const auto &entry : qAsConst(started)) {
        qCDebug(lcData()).noquote() << " Measurement, GENERIC export started: " +
                                           measurement->generateFileName() +
                                           " for device: " + idToHexString(entry.second);
        runInPool(entry.first, entry.second);
    }
    return started.size();
}

int MeasurementExport::startPlan(Measurement *measurement, ExportPlan &plan, const QSet<quint64> &selected,
                                 QPair<quint32, quint32> range)
{
    // One export time names the folder of every report of this run.
    const QDateTime exportTime = QDateTime::currentDateTime();
    std::vector<PlannedExport> planned = plan.exports(measurement, selected, exportTime, &m_nothingFor);
    int pending = 0;
    for (const PlannedExport &entry : planned) {
        adoptJob(entry.exporter, entry.kit);
        if (plan.usesExportRange())
            entry.exporter->setSampleRange(range.first, range.second);
        // One exporter may report several times, so reports are summed, not exporters. Two entries
        // with 1 and 3 reports plus the measurement reports give 1 + 3 + 1 = 5.
        pending += entry.reports;
    }
    // The reports of the whole measurement cover what this run exports, and are one more export
    // of the run: written in the pool under the measurement's lease, counted until they report.
    if (!planned.empty()) {
        if (Exporter *reports = plan.measurementReports(measurement, exportTime, planned)) {
            adoptJob(reports, KitUse(), tr("measurement reports"));
            PlannedExport entry;
            entry.exporter = reports;
            planned.push_back(entry);
            pending += 1;
        }
    }
    // The pending count is complete before the first export can report.
    m_pending = pending;
    measurement->setPendingExports(m_pending);
    // Walks the local list, not m_jobs: when exports run in this thread, the last report reaches
    // finishRun() inside the loop, and that empties m_jobs.
    for (const PlannedExport &entry : planned) {
        qCDebug(lcData()).noquote() << " Measurement, export started: " + measurement->generateFileName() +
                                           " for: " + idToHexString(entry.id);
        if (plan.exportsInCallingThread()) {
            // The run may end inside this call.
            const TrackLease lease = leaseFor(entry.exporter, m_stoppedByUnload);
            exportWhileLoaded(entry.exporter, entry.id, lease, *m_stoppedByUnload);
        } else {
            runInPool(entry.exporter, entry.id);
        }
    }
    return pending;
}

// Only asks the exporters to stop. The run ends the usual way, once all expected reports are in,
// so isRunning() stays true until then.
void MeasurementExport::cancel()
{
    m_cancelled = true;
    for (Job &job : m_jobs)
        job.exporter->cancel();
}

void MeasurementExport::countExportDone(Measurement *measurement, quint64 serial, bool success)
{
    // Drops reports that do not belong to the run under way; after finishRun() m_runOf is null.
    // The pointers are compared, never followed.
    if (measurement != m_runOf || !measurement)
        return;
    if (!success) {
        QString name;
        // A job with its own name, such as the measurement reports, is listed by that name; the
        // others are listed by the label of the device.
        for (const Job &job : m_jobs)
            if (job.exporter.get() == sender())
                name = job.name;
        m_failures << (name.isEmpty() ? KorvanHelper::instance()->getDeviceLabelBySerial(serial) : name);
    }
    // Null once the measurement has been deleted. The report still counts below, or the run would
    // never end.
    if (Measurement *alive = m_measurement.data())
        alive->exportFinished();
    if (++m_done >= m_pending)
        finishRun();
}

// Starts with a line break so callers can append it as it is: B and A give a second line naming
// "A, B".
QString MeasurementExport::nothingForText() const
{
    if (m_nothingFor.isEmpty())
        return QString();
    QStringList names = m_nothingFor;
    names.sort();
    return QLatin1Char('\n') +
           tr("Nothing to export for: %1 (no processed data).").arg(names.join(QStringLiteral(", ")));
}

// Compares whole path parts, so /data/ab and /data/a share /data, not /data/a. For /data and /tmp
// only the empty part before the first slash is left, which joins to an empty text and is returned
// as "/". Paths on different drives share no part and give an empty result.
QString MeasurementExport::commonFolder(const QStringList &folders)
{
    if (folders.isEmpty())
        return QString();
    QStringList common = QDir::cleanPath(folders.first()).split(QLatin1Char('/'));
    for (const QString &folder : folders) {
        const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'));
        int same = 0;
        while (same < common.size() && same < parts.size() && common.at(same) == parts.at(same))
            ++same;
        common = common.mid(0, same);
    }
    const QString joined = common.join(QLatin1Char('/'));
    return joined.isEmpty() && !common.isEmpty() ? QStringLiteral("/") : joined;
}

void MeasurementExport::report(const QString &text, bool success)
{
    NotificationHub::instance()->sendProgressIO(text, success ? 1 : -1);
    emit reported(text, success);
}

void MeasurementExport::finishRun()
{
    // Failures decide first: a cancel that came after every export had written its files still
    // ends as a success. An unload is tested before m_cancelled, so it is the reason given when
    // both happened.
    const bool success = m_failures.isEmpty();
    m_failures.sort();
    if (success) {
        // The user is told where the files went: the folder that holds all of them.
        QStringList folders;
        for (const Job &job : m_jobs)
            folders << job.exporter->writtenFolders();
        const QString folder = commonFolder(folders);
        if (folder.isEmpty())
            report(tr("Done Exporting measurement") + nothingForText(), true);
        else
            report(tr("Done Exporting measurement") + QLatin1Char('\n') +
                       tr("Files written to: %1").arg(QDir::toNativeSeparators(folder)) + nothingForText(),
                   true);
    } else if (m_stoppedByUnload->load())
        report(tr("Export failed: the measurement's data was unloaded or replaced while it "
                  "was exported. The unfinished files were removed; open the measurement "
                  "and export again."),
               false);
    else if (m_cancelled)
        report(tr("Export cancelled"), false);
    else
        report(tr("Export failed for: %1").arg(m_failures.join(QStringLiteral(", "))), false);
    // Kept for the signal below, and null if the measurement was deleted during the run. The run's
    // state is cleared before the signals, so their receivers see isRunning() as false.
    Measurement *measurement = m_measurement.data();
    m_measurement.clear();
    m_runOf = nullptr;
    // The last report may come from inside an exporter (the bed export runs in this thread):
    // the exporters are released once control is back in the event loop.
    for (Job &job : m_jobs)
        m_finishedJobs.push_back(std::move(job));
    m_jobs.clear();
    QMetaObject::invokeMethod(this, &MeasurementExport::releaseFinishedJobs, Qt::QueuedConnection);
    emit runningChanged();
    emit finished(measurement, success);
}
