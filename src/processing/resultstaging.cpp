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

// Through the save code's file-system calls, so a failing move can be tested.
bool renamePath(const QString &from, const QString &to)
{
    return FileIo::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString fileOf(Track *track)
{
    return track->storagePath() + QLatin1Char('/') + track->generateFileName() + QLatin1Char('.') +
           track->extension();
}

} // namespace

ResultStaging::ResultStaging(Measurement *measurement, const QString &root, Disposal dispose)
    : m_measurement(measurement), m_root(QDir::cleanPath(root) + QLatin1Char('/')),
      m_dispose(std::move(dispose)), m_outer(t_currentStaging)
{
    QDir(m_root).removeRecursively();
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
    if (!m_measurement || serial == 0)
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

void ResultStaging::undo(const QList<Move> &done)
{
    for (int i = done.size() - 1; i >= 0; --i) {
        if (!renamePath(done[i].to, done[i].from))
            qCCritical(lcDsp).noquote() << "Could not move " + done[i].to + " back to " + done[i].from;
    }
}

bool ResultStaging::moveAll(QList<Move> &done, QString *why)
{
    const QString aside = m_root + QStringLiteral("previous/");
    for (const Staged &staged : qAsConst(m_staged)) {
        const QString deviceFolder = m_measurement->deviceFolder(staged.serial) + QLatin1Char('/');
        const QString file = fileOf(staged.track);
        const QString chunks = staged.track->chunkFolder();
        const QString fileName = QFileInfo(file).fileName();
        const QString chunksName = QFileInfo(chunks).fileName();
        const QString keep = aside + QString::number(staged.serial, 16) + QLatin1Char('/');
        if (!QDir().mkpath(keep) || !QDir().mkpath(deviceFolder)) {
            *why = QStringLiteral("%1 could not be made").arg(keep);
            return false;
        }
        // The stored result goes aside, the new one takes its names.
        for (const auto &names : {qMakePair(fileName, file), qMakePair(chunksName, chunks)}) {
            const QString stored = deviceFolder + names.first;
            if (QFileInfo::exists(stored)) {
                if (!renamePath(stored, keep + names.first)) {
                    *why = QStringLiteral("%1 could not be moved aside").arg(stored);
                    return false;
                }
                done.append(Move{stored, keep + names.first});
            }
            if (QFileInfo::exists(names.second)) {
                if (!renamePath(names.second, stored)) {
                    *why = QStringLiteral("%1 could not be moved to %2").arg(names.second, stored);
                    return false;
                }
                done.append(Move{names.second, stored});
            }
        }
    }
    // The names made in the device folders last across a power cut before the old ones go.
    QSet<QString> folders;
    for (const Staged &staged : qAsConst(m_staged))
        folders.insert(m_measurement->deviceFolder(staged.serial));
    for (const QString &folder : qAsConst(folders)) {
        if (!FileIo::syncFolder(QFile::encodeName(folder))) {
            *why = QStringLiteral("%1 could not be synced").arg(folder);
            return false;
        }
    }
    return true;
}

bool ResultStaging::commit(QString *why)
{
    QString failure;
    if (!m_measurement) {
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
    QList<Move> done;
    if (failure.isEmpty() && !moveAll(done, &failure))
        undo(done);
    if (!failure.isEmpty()) {
        if (why)
            *why = failure;
        qCWarning(lcDsp).noquote() << "Results not put in place: " + failure;
        return false;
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
    QDir(m_root).removeRecursively();
    return true;
}

void ResultStaging::discard()
{
    QList<Track *> dropped;
    for (const Staged &staged : qAsConst(m_staged)) {
        // Its chunk files go with its samples, so nothing of it is written any more.
        staged.track->clearSamples();
        dropped << staged.track;
    }
    m_staged.clear();
    QDir(m_root).removeRecursively();
    if (!dropped.isEmpty() && m_dispose)
        m_dispose(dropped);
}
