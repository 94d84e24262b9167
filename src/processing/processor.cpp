/*
 * Gives processing stages their common base: attributes, progress, abort and the running of work
 * on the global thread pool. runInPool() counts a run, executes it under a lease and has runsEnded
 * announced when none is left; live mode feeds it from a timer. Pool threads and the processor's
 * own thread share atomics and mutex-guarded state, while progress and end-of-run reports are
 * brought to the processor's thread by queued calls. Between runs, reset() has to come before
 * addMeasurement(), because it drops the measurement.
 */
#include "processor.h"

#include "edition.h"
#include "filesystemcalls.h"
#include "helper.h"
#include "kit.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "runlease.h"
#include "savetally.h"
#include "timescale.h"
#include "track.h"
#include "trackchunkregistry.h"
#include "tracklease.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFutureInterface>
#include <QThread>
#include <QThreadPool>

#include <climits>

namespace {

constexpr int kProgressPeriodMs = 250;

// The processor whose abort stops the calling thread's reads (see Processor::AbortableReads).
thread_local const Processor *t_abortableReads = nullptr;
constexpr quint64 kIgnoredSerial = 0x123;

// The live settings, with their defaults for a settings file that lacks them.
int liveIntervalMs()
{
    const QVariant value =
        Helper::instance()->getSetting(QStringLiteral("SignalProcessing/LiveProcessIntervalMs"));
    bool ok = false;
    const uint interval = value.toUInt(&ok);
    // A missing or unreadable setting gives 500. The cap keeps the conversion to int in range:
    // 3000000000 becomes 2147483647.
    return ok ? int(qMin(interval, uint(INT_MAX))) : 500;
}

bool liveProcessingEnabled()
{
    const QVariant value =
        Helper::instance()->getSetting(QStringLiteral("SignalProcessing/LiveProcessEnabled"));
    // An absent setting counts as enabled; without the validity test it would read as false.
    return value.isValid() ? value.toBool() : true;
}

} // namespace

Processor::Processor(int semaphorePermits, QObject *parent) : QObject(parent), m_semaphore(semaphorePermits)
{
    // The end of a run calls the chunk registry; made here, on the processor's thread, it exists
    // before any run could make it on a pool thread.
    TrackChunkRegistry::instance();
    // A stage only has to emit the start and end signals to get periodic progress. When they are
    // emitted on a pool thread, Qt queues the slots, so the timer is started and stopped on the
    // processor's own thread.
    connect(&m_progressTimer, &QTimer::timeout, this, &Processor::updateProgress);
    connect(this, &Processor::processingStarted, this, &Processor::startGuiUpdate);
    connect(this, &Processor::AllProcessingsDone, this, &Processor::stopGuiUpdate);
}

Processor::~Processor()
{
    // Qt discards calls still queued for a destroyed object, so tracks that wait for one are
    // handed on here.
    disposeQueuedTracks();
    qCDebug(lcDsp) << " Processor got destroyed.";
}

void Processor::disposeTracks(const QList<Track *> &tracks)
{
    {
        std::lock_guard<std::mutex> guard(m_disposeMutex);
        m_disposed += tracks;
    }
    // By name: the queued call's data is Qt's own.
    QMetaObject::invokeMethod(this, "disposeQueuedTracks", Qt::QueuedConnection);
}

void Processor::disposeQueuedTracks()
{
    // Several disposeTracks() calls may queue several of these; the first takes the whole list and
    // the later ones find it empty. The swap lets the lock go before the tracks are handed on.
    QList<Track *> tracks;
    {
        std::lock_guard<std::mutex> guard(m_disposeMutex);
        tracks.swap(m_disposed);
    }
    for (Track *track : qAsConst(tracks))
        TrackLeases::deleteLater(track);
}

void Processor::startProcessing() {}

void Processor::prepareProcessing() {}

void Processor::abort()
{
    // Sets a flag and stops nothing itself: running work has to poll checkAbort() or read inside
    // an AbortableReads scope. The flag stays set until reset().
    m_abort.store(true);
}

QString Processor::getName()
{
    return QStringLiteral("Unspecific Processor");
}

QString Processor::getGroup()
{
    return QStringLiteral("Unspecific Processor");
}

void Processor::setAttributes(const QMap<QString, QVariant> &attributes)
{
    std::lock_guard<std::mutex> locker(m_attributeMutex);
    m_attributes = attributes;
}

void Processor::reset()
{
    // Clears what belongs to one run. Attributes, live mode and the count of active runs are kept.
    m_measurement.store(nullptr);
    m_abort.store(false);
    m_failedSaves.store(0);
    m_withdrawn.store(false);
    m_withdrawReported.store(false);
    m_pendingCount.store(0);
    m_runCount.store(0);
    m_unprocessedCount.store(0);
    m_scheduled.store(0);
    std::lock_guard<std::mutex> locker(m_progressMutex);
    m_progress.clear();
}

void Processor::scheduleKits(bool) {}

void Processor::startProcessKit(bool, QString) {}

QList<quint64> Processor::getDevicesToProcess()
{
    // A serial in the attributes limits the run to that device; 0 or no attribute selects all
    // devices of the measurement. Without a measurement the list is empty.
    const quint64 serial = getAttribute(QStringLiteral("deviceSerial")).toULongLong();
    QList<quint64> devices;
    if (serial != 0)
        devices << serial;
    else if (Measurement *m = measurement())
        devices = m->getDeviceSerials();
    devices.removeOne(0);
    // Applies to a serial requested through the attribute too, which then leaves an empty list.
    devices.removeOne(kIgnoredSerial);
    return devices;
}

void Processor::setAttribute(const QString &key, const QVariant &value)
{
    std::lock_guard<std::mutex> locker(m_attributeMutex);
    m_attributes.insert(key, value);
}

QVariant Processor::getAttribute(const QString &key) const
{
    std::lock_guard<std::mutex> locker(m_attributeMutex);
    // An unknown key gives an invalid QVariant, which converts to 0, false or an empty string.
    return m_attributes.value(key);
}

QMap<QString, QVariant> Processor::getAttributes() const
{
    std::lock_guard<std::mutex> locker(m_attributeMutex);
    return m_attributes;
}

void Processor::addMeasurement(Measurement *measurement)
{
    qCDebug(lcDsp).noquote() << " Adding Measurement "
                             << (measurement ? measurement->getMeasurementIdString() : QStringLiteral("null"))
                             << " to postprocessor " + getGroup() + "/" + getName();
    m_measurement.store(measurement);
}

bool Processor::checkAbort()
{
    // The result is true while the work may go on and false once it has to stop, either by abort()
    // or because the current run's lease was withdrawn.
    const bool aborted = m_abort.load() || RunLease::currentWithdrawn();
    qCDebug(lcProcessing) << "Checking for abort condition: " << int(aborted);
    return !aborted;
}

// ---------------------------------------------------------------- progress

QString Processor::progressKey(quint64 serial, int trackId, int subIndex)
{
    // The parts are joined in hexadecimal, and a sub-index of 0 is left out: serial 0x1a2 with
    // track 5 gives "1a25", and with sub-index 3 "1a253". The casts turn a negative id into its
    // unsigned form, so -1 reads "ffffffff".
    QString key = QString::number(serial, 16) + QString::number(uint(trackId), 16);
    if (subIndex != 0)
        key += QString::number(uint(subIndex), 16);
    return key;
}

void Processor::registerProgress(Kit *kit, const QString &label)
{
    std::lock_guard<std::mutex> locker(m_progressMutex);
    // Creates the kit's list on first use. A label has to be registered here before setProgress()
    // has any effect on it.
    m_progress[kit].append(ProgressEntry{label, 0});
}

void Processor::setProgress(Kit *kit, const QString &label, int percent)
{
    if (!kit)
        return;
    std::lock_guard<std::mutex> locker(m_progressMutex);
    auto it = m_progress.find(kit);
    if (it == m_progress.end())
        return;
    // The loop walks one copy and changes the other, so removing and appending do not disturb the
    // iteration. An updated entry moves to the end of the list.
    const QList<ProgressEntry> stored = it.value();
    QList<ProgressEntry> updated = stored;
    bool matched = false;
    for (const ProgressEntry &item : stored) {
        if (item.label != label)
            continue;
        matched = true;
        updated.removeOne(item);
        // Stored in eight bits, so the percentage has to stay within 0 to 100; 256 would wrap to
        // 0.
        updated.append(ProgressEntry{label, quint8(percent)});
    }
    if (matched)
        it.value() = updated;
}

void Processor::removeKitProgress(Kit *kit)
{
    std::lock_guard<std::mutex> locker(m_progressMutex);
    m_progress.remove(kit);
}

QList<ProgressEntry> Processor::progressOf(Kit *kit) const
{
    std::lock_guard<std::mutex> locker(m_progressMutex);
    return m_progress.value(kit);
}

void Processor::updateProgress()
{
    // Stages call it from pool threads: the report is built and sent on the processor's thread.
    if (QThread::currentThread() != thread()) {
        // Called by name, so the method has to stay known to Qt's meta-object system.
        QMetaObject::invokeMethod(this, "updateProgress", Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::mutex> locker(m_progressMutex);
    m_progressLabels.clear();
    Measurement *m = measurement();
    const bool byName = m && Edition::fromIndex(m->getMeasurementType()).namesKitsInProgress();
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it) {
        Kit *kit = it.key();
        const QString label = byName ? kit->getKitName() : kit->getKitIdString();
        int mean = 0;
        if (!it.value().isEmpty()) {
            int sum = 0;
            for (const ProgressEntry &entry : it.value())
                sum += entry.percent;
            // Integer mean over the kit's entries, rounded down: 100, 0 and 0 give 33. A kit
            // without entries shows 0.
            mean = sum / it.value().size();
        }
        m_progressLabels.insert(label, QString::number(mean));
    }
    // The map is sorted by label, so the four labels that sort first remain, whatever their
    // progress.
    while (m_progressLabels.size() > 4)
        m_progressLabels.erase(std::prev(m_progressLabels.end()));
    emit newProcessingState(processedCount(), m_runCount.load(), m_progressLabels);
}

int Processor::processedCount() const
{
    // With 10 runs, 3 pending and 1 unprocessed, 6 are done. The three counters are read one after
    // another while pool threads may change them, so the difference is kept from going below 0.
    return qMax(0, m_runCount.load() - m_pendingCount.load() - m_unprocessedCount.load());
}

void Processor::startGuiUpdate()
{
    // A further start signal while the timer runs changes nothing.
    if (m_progressTimer.isActive())
        return;
    m_progressTimer.start(TimeScale::scaled(kProgressPeriodMs));
    QMap<QString, QString> labels;
    {
        std::lock_guard<std::mutex> locker(m_progressMutex);
        labels = m_progressLabels;
    }
    // Sent at once, so the display does not wait for the first timer tick. The labels were copied
    // under the lock, which is released by now.
    emit newProcessingState(processedCount(), m_runCount.load(), labels);
}

void Processor::stopGuiUpdate()
{
    // The closing report repeats the labels of the last updateProgress() with fresh counts.
    m_progressTimer.stop();
    QMap<QString, QString> labels;
    {
        std::lock_guard<std::mutex> locker(m_progressMutex);
        labels = m_progressLabels;
    }
    emit newProcessingState(processedCount(), m_runCount.load(), labels);
}

void Processor::finishProcessing()
{
    if (Measurement *m = measurement())
        m->notifySignalProcessingComplete();
    // The outcome is read here and travels as arguments, so a reset() before the queued
    // reportEnd() runs cannot change what is reported. Taking the failed saves with exchange makes
    // them count for one report only.
    const bool live = m_liveMode.load();
    const bool aborted = m_abort.load();
    const int failedSaves = m_failedSaves.exchange(0);
    const bool withdrawn = m_withdrawn.load();
    // The report leaves from the processor's own thread, where its receivers live.
    if (QThread::currentThread() == thread())
        reportEnd(live, aborted, failedSaves, withdrawn);
    else
        QMetaObject::invokeMethod(this, "reportEnd", Qt::QueuedConnection, Q_ARG(bool, live),
                                  Q_ARG(bool, aborted), Q_ARG(int, failedSaves), Q_ARG(bool, withdrawn));
}

QString Processor::abortedMessage() const
{
    return QCoreApplication::translate("Processor", "All processings aborted");
}

Processor::AbortableReads::AbortableReads(const Processor &processor) : m_outer(t_abortableReads)
{
    // The mark belongs to the calling thread. Scopes may nest: each one remembers the outer
    // processor and restores it at its end, so it has to end on the thread that opened it.
    t_abortableReads = &processor;
}

Processor::AbortableReads::~AbortableReads()
{
    t_abortableReads = m_outer;
}

bool Processor::readsStopped()
{
    // Outside an AbortableReads scope, abort() does not stop reads; a withdrawn lease does so
    // anywhere.
    const Processor *abortable = t_abortableReads;
    return RunLease::currentWithdrawn() || (abortable && abortable->isAborted());
}

QString Processor::withdrawnMessage()
{
    return QCoreApplication::translate("Processor",
                                       "Processing failed: the measurement's data was unloaded or replaced "
                                       "while it was processed. Its results are incomplete; open the "
                                       "measurement and process it again.");
}

void Processor::noteWithdrawn(Measurement *measurement, bool closing)
{
    m_withdrawn.store(true);
    // A measurement that goes is not asked anything more (the end-of-run report would).
    if (closing)
        m_measurement.compare_exchange_strong(measurement, nullptr);
}

void Processor::reportWithdrawn()
{
    // Both reportEnd() and the end of a pool run can lead here for the same withdrawal. The first
    // call reports, later ones stay silent until reset().
    if (m_withdrawReported.exchange(true))
        return;
    const QString text = withdrawnMessage();
    NotificationHub *hub = NotificationHub::instance();
    hub->sendProgressProcess(text, -1);
    emit hub->error(text);
    qCWarning(lcProgress).noquote() << text;
}

void Processor::reportEnd(bool live, bool aborted, int failedSaves, bool withdrawn)
{
    // Live runs end again and again, so the signal is held back until setLiveMode(false) emits it.
    if (!live)
        emit AllProcessingsDone(this);
    NotificationHub *hub = NotificationHub::instance();
    // One outcome is reported, in the order withdrawn, aborted, failed saves: an aborted run with
    // 3 failed saves is shown as aborted. The hub gets -1 for these three and 1 for success.
    if (withdrawn) {
        reportWithdrawn();
    } else if (aborted) {
        hub->sendProgressProcess(abortedMessage(), -1);
        qCDebug(lcProgress) << " \t Aborted processing!!!!";
    } else if (failedSaves > 0) {
        const QString text = QCoreApplication::translate(
            "Processor",
            "Processing failed: its results could not be stored (%n file(s) not written). Check "
            "that the disk has free space and is writable, then process again.",
            nullptr, failedSaves);
        hub->sendProgressProcess(text, -1);
        emit hub->error(text);
        qCWarning(lcProgress) << " \t Processing failed, results not stored:" << failedSaves;
    } else {
        hub->sendProgressProcess(QCoreApplication::translate("Processor", "All processings done"), 1);
        qCDebug(lcProgress) << " \t Finished processing!!!!";
    }
    // Done whatever the outcome, and queued, so it runs on the registry's thread after this
    // report.
    QMetaObject::invokeMethod(TrackChunkRegistry::instance(), "releaseAll", Qt::QueuedConnection);
}

// ---------------------------------------------------------------- live mode and runs

void Processor::setLiveMode(bool liveMode)
{
    if (liveMode == m_liveMode.load())
        return;
    if (liveMode) {
        m_liveTimer.setInterval(TimeScale::scaled(liveIntervalMs()));
        // Without the unique connection, every switch to live mode would add another one, and a
        // single tick would call timedProcessing() several times.
        connect(&m_liveTimer, &QTimer::timeout, this, &Processor::timedProcessing, Qt::UniqueConnection);
        m_liveMode.store(true);
        m_liveTimer.start();
        return;
    }
    qDebug() << " stopping live processing" << QDateTime::currentDateTime();
    m_liveTimer.stop();
    // Has to be cleared before isIdle() is asked below, which is false in live mode. If a run is
    // still in the pool, its end announces runsEnded instead.
    m_liveMode.store(false);
    qDebug() << " stopped live processing" << QDateTime::currentDateTime();
    emit AllProcessingsDone(this);
    if (isIdle())
        emit runsEnded(this);
}

void Processor::timedProcessing()
{
    // Read at every tick, so switching the setting off pauses live runs while the timer goes on
    // and later picks up the change.
    if (!liveProcessingEnabled())
        return;
    m_liveTimer.setInterval(TimeScale::scaled(liveIntervalMs()));
    // A tick while the previous one still runs is skipped: live runs never pile up, and the GUI thread
    // never does the work itself.
    bool expected = false;
    if (!m_liveRunActive.compare_exchange_strong(expected, true))
        return;
    runInPool([this] {
        startProcessing();
        m_liveRunActive.store(false);
    });
}

namespace {

// One run handed to the pool. The flag orders the hand-over in terms the race checker sees: the pool's
// own queue is invisible to it.
struct PoolRun
{
    std::function<void()> work;
    QFutureInterface<void> future;
    // The run saves with the file-system calls of the thread that started it.
    FileSystemCalls *calls = nullptr;
    std::atomic<int> posted{0};
};

} // namespace

QFuture<void> Processor::runInPool(std::function<void()> work)
{
    {
        // Counted before the task is handed over, so isIdle() is already false when this method
        // returns.
        std::lock_guard<std::mutex> guard(m_runsMutex);
        ++m_activeRuns;
    }
    auto *run = new PoolRun;
    run->work = std::move(work);
    run->future.reportStarted();
    // Taken before the start, because the task deletes `run` and may have finished before this
    // method returns.
    const QFuture<void> future = run->future.future();
    run->calls = FileSystemCalls::installed();
    run->posted.store(1, std::memory_order_release);
    // Everything the run needs travels in `run`, written before the flag: the task itself holds
    // only two pointers.
    QThreadPool::globalInstance()->start([this, run] {
        run->posted.load(std::memory_order_acquire);
        bool withdrawn = false;
        {
            // The inner block ends the lease, the tally and the file-system scope, in that order,
            // before the run counts as ended.
            const FileSystemCalls::Scope scope(run->calls);
            const SaveTally tally(&m_failedSaves);
            // Every track the run uses is read under its lease, held until the work returns.
            const RunLease lease(
                [this](Measurement *measurement, bool closing) { noteWithdrawn(measurement, closing); });
            run->work();
            withdrawn = lease.isWithdrawn();
        }
        // Stages that end without the end-of-run report (and their queue) still learn the outcome:
        // the message, and a future that says the run did not finish.
        if (withdrawn) {
            QMetaObject::invokeMethod(this, "reportWithdrawn", Qt::QueuedConnection);
            run->future.reportCanceled();
        }
        // The last use of the processor in this task, since it may be deleted afterwards; what
        // follows touches `run` alone. The future finishes after the count has dropped, so whoever
        // waits on it finds this run no longer counted.
        noteRunEnded();
        run->future.reportFinished();
        delete run;
    });
    return future;
}

void Processor::noteRunEnded()
{
    // The check is posted before the count drops, under the lock, so the processor cannot be deleted
    // (it is only deleted when idle) while this still touches it. It is called by name, so the queued
    // call's data is Qt's own.
    std::lock_guard<std::mutex> guard(m_runsMutex);
    if (--m_activeRuns == 0) {
        QMetaObject::invokeMethod(this, "announceIfIdle", Qt::QueuedConnection);
        m_runsDone.notify_all();
    }
}

void Processor::announceIfIdle()
{
    // Asked again, because a new run or live mode may have started since the call was queued.
    if (isIdle())
        emit runsEnded(this);
}

bool Processor::isIdle() const
{
    std::lock_guard<std::mutex> guard(m_runsMutex);
    // Live mode counts as busy even between two ticks.
    return m_activeRuns == 0 && !m_liveMode.load();
}

void Processor::waitForRuns()
{
    std::unique_lock<std::mutex> lock(m_runsMutex);
    // Blocks the caller until the count is zero, whether or not live mode is on. Work inside a run
    // must not call it, as it would wait for its own end.
    m_runsDone.wait(lock, [this] { return m_activeRuns == 0; });
}
