#include "resultstaging.h"

#include "filesystemcalls.h"
#include "korvanfactory.h"
#include "logcategories.h"
#include "measurement.h"
#include "runlease.h"
#include "track.h"
#include "tracklist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

thread_local ResultStaging *t_currentStaging = nullptr;

QString fileOf(Track *track)
{
    return track->storagePath() + QLatin1Char('/') + track->generateFileName() + QLatin1Char('.') +
           track->extension();
}

} // namespace

using namespace StagingPlan;

const QString ResultStaging::kFolderPrefix = QStringLiteral(".processing_");

ResultStaging::ResultStaging(Measurement *measurement, const QString &root, Disposal dispose)
    : m_measurement(measurement), m_root(QDir::cleanPath(root) + QLatin1Char('/')),
      m_dispose(std::move(dispose)), m_outer(t_currentStaging)
{
    // A commit left half done (by a kill the start could not recover, or a failure that could not be
    // undone) is for the next start's recovery: the measurement's data may be in memory now, and the
    // files must not move under it. Anything else a run left there goes.
    if (exists(m_root)) {
        const bool committing = exists(m_root + kPlanFile) || !entriesOf(m_root + kAsideFolder).isEmpty();
        if (committing || !clearFolder(m_root)) {
            qCCritical(lcDsp).noquote()
                << "The results a run left in " + m_root +
                       " are recovered at the next start; the kit is not processed now";
            m_unresolved = true;
        }
    }
    t_currentStaging = this;
}

ResultStaging::~ResultStaging()
{
    t_currentStaging = m_outer;
    discard();
}

ResultStaging *ResultStaging::current()
{
    return t_currentStaging;
}

Track *ResultStaging::stage(quint64 serial, int trackId)
{
    if (!m_measurement || serial == 0 || m_unresolved)
        return nullptr;
    if (Track *earlier = find(serial, trackId)) {
        earlier->clearSamples();
        return earlier;
    }
    Track *track = KorvanFactory::createTrack(trackId);
    if (!track)
        return nullptr;
    track->setDataRoot(m_root);
    track->setMeasurementId(m_measurement->getId());
    track->setDeviceSerial(serial);
    m_staged.append(Staged{serial, trackId, track});
    return track;
}

Track *ResultStaging::find(quint64 serial, int trackId) const
{
    for (const Staged &staged : m_staged) {
        if (staged.serial == serial && staged.trackId == trackId)
            return staged.track;
    }
    return nullptr;
}

bool ResultStaging::undo(const QList<Move> &done)
{
    bool ok = true;
    for (int i = done.size() - 1; i >= 0; --i) {
        if (!move(done[i].to, done[i].from)) {
            qCCritical(lcDsp).noquote() << "Could not move " + done[i].to + " back to " + done[i].from;
            ok = false;
        }
    }
    return ok;
}

QStringList ResultStaging::entries() const
{
    QStringList names;
    for (const Staged &staged : qAsConst(m_staged)) {
        const QString serial = QString::number(staged.serial, 16) + QLatin1Char('/');
        for (const QString &path : {fileOf(staged.track), staged.track->chunkFolder()}) {
            if (exists(path))
                names << serial + QFileInfo(path).fileName();
        }
    }
    return names;
}

bool ResultStaging::moveAll(const QStringList &names, QList<Move> &done, QString *why)
{
    const QString measurementFolder = m_measurement->measurementFolder() + QLatin1Char('/');
    const QString staged = m_root + QString::number(m_measurement->getId(), 16) + QLatin1Char('/');
    const QString aside = m_root + kAsideFolder + QLatin1Char('/');
    QSet<QString> folders;
    for (const QString &name : names) {
        const QString serial = name.section(QLatin1Char('/'), 0, 0);
        if (!QDir().mkpath(aside + serial) || !QDir().mkpath(measurementFolder + serial)) {
            *why = QStringLiteral("%1 could not be made").arg(aside + serial);
            return false;
        }
        folders << measurementFolder + serial << aside + serial;
        // The stored result goes aside, the new one takes its name.
        const QString stored = measurementFolder + name;
        if (exists(stored)) {
            if (!move(stored, aside + name)) {
                *why = QStringLiteral("%1 could not be moved aside").arg(stored);
                return false;
            }
            done.append(Move{stored, aside + name});
        }
        if (!move(staged + name, stored)) {
            *why = QStringLiteral("%1 could not be moved to %2").arg(staged + name, stored);
            return false;
        }
        done.append(Move{staged + name, stored});
    }
    // The names made in the device folders last across a power cut before the kit says so.
    for (const QString &folder : qAsConst(folders)) {
        if (!FileIo::syncFolder(QFile::encodeName(folder))) {
            *why = QStringLiteral("%1 could not be synced").arg(folder);
            return false;
        }
    }
    return true;
}

bool ResultStaging::recordKit(Kit *kit, const KitRecord &processed, QString *why)
{
    if (!kit)
        return true;
    processed.applyTo(kit);
    if (kit->writeNow())
        return true;
    *why = QStringLiteral("the kit %1 could not be saved").arg(kit->getKitIdString());
    return false;
}

bool ResultStaging::commit(Kit *kit, const KitRecord &processed, const KitRecord &kept, QString *why)
{
    QString failure;
    if (m_unresolved) {
        failure = QStringLiteral("the results of an earlier run could not be recovered");
    } else if (!m_measurement) {
        failure = QStringLiteral("the measurement is gone");
    } else if (RunLease *run = RunLease::current(); run && run->isWithdrawn()) {
        failure = QStringLiteral("the measurement's data was released");
    } else {
        for (const Staged &staged : qAsConst(m_staged)) {
            // Everything the run made is on disk before anything moves.
            if (!staged.track->saveAndReleaseAll()) {
                failure = QStringLiteral("%1 could not be stored").arg(fileOf(staged.track));
                break;
            }
        }
    }
    Plan plan;
    if (failure.isEmpty()) {
        plan.measurementId = m_measurement->getId();
        plan.kitId = kit ? kit->getId() : 0;
        plan.entries = entries();
        const QString measurementFolder = m_measurement->measurementFolder() + QLatin1Char('/');
        for (const QString &entry : qAsConst(plan.entries)) {
            if (exists(measurementFolder + entry))
                plan.replacing << entry;
        }
        plan.processed = processed;
        plan.kept = kept;
        if (!writePlan(m_root, plan))
            failure = QStringLiteral("the plan in %1 could not be stored").arg(m_root);
    }
    QList<Move> done;
    if (failure.isEmpty() &&
        !(moveAll(plan.entries, done, &failure) && recordKit(kit, processed, &failure)) && kit)
        kept.applyTo(kit);
    // What cannot be moved back stays with its plan for the recovery at the next start.
    if (!failure.isEmpty() && !(undo(done) && dropPlan(m_root))) {
        m_unresolved = true;
        qCCritical(lcDsp).noquote() << "The results in " + m_root + " are recovered at the next start";
    }
    if (!failure.isEmpty()) {
        if (why)
            *why = failure;
        qCWarning(lcDsp).noquote() << "Results not put in place: " + failure;
        return false;
    }
    // Only removal is left: a recovery finds the commit done.
    if (!markDone(m_root)) {
        // The recovery finishes it (again): nothing of it may go before.
        m_unresolved = true;
        qCWarning(lcDsp).noquote() << "The commit in " + m_root + " is finished at the next start";
    }
    // The files are in place: the lists take the new tracks, which follow the lists' folder again.
    RunLease *run = RunLease::current();
    for (const Staged &staged : qAsConst(m_staged)) {
        staged.track->setDataRoot(QString());
        if (run)
            run->replaceTrack(m_measurement, staged.serial, staged.track);
        else if (TrackList *list = m_measurement->getTrackList(staged.serial))
            list->AddTrack(staged.track, true);
    }
    m_staged.clear();
    if (!m_unresolved && !clearFolder(m_root))
        qCWarning(lcDsp).noquote() << "Could not remove " + m_root + "; it goes at the next start";
    return true;
}

void ResultStaging::discard()
{
    // A plan says which files moved: while it is there, none of them may go.
    if (!m_unresolved && !dropPlan(m_root))
        m_unresolved = true;
    QList<Track *> dropped;
    for (const Staged &staged : qAsConst(m_staged)) {
        // Its chunk files go with its samples, so nothing of it is written any more; not when the
        // recovery needs them.
        if (!m_unresolved)
            staged.track->clearSamples();
        dropped << staged.track;
    }
    m_staged.clear();
    if (!m_unresolved && !clearFolder(m_root))
        qCWarning(lcDsp).noquote() << "Could not remove " + m_root + "; it goes at the next start";
    if (!dropped.isEmpty() && m_dispose)
        m_dispose(dropped);
}
