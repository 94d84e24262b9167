#include "cloudsyncobject.h"

#include "cloudsyncinstaller.h"
#include "cloudsyncledger.h"
#include "cloudsyncworker.h"
#include "durablefile.h"
#include "growingfile.h"
#include "helper.h"
#include "logcategories.h"
#include "qwebdav.h"
#include "storable.h"
#include "storablewriter.h"
#include "storedsize.h"
#include "utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QStorageInfo>

namespace {
// Done only when the share says so: redirects are not followed, so a 3xx
// answer stored nothing and brought nothing.
bool succeeded(QNetworkReply *reply)
{
    return QWebdav::succeeded(reply);
}

quint64 seconds(const QDateTime &time)
{
    return time.isValid() ? quint64(qMax<qint64>(time.toSecsSinceEpoch(), 0)) : 0;
}

// SHA-256 of a stored file as it is on disk (saves still queued land first); empty when it cannot
// be read.
QByteArray fileDigest(const QString &path)
{
    StorableWriter::instance().settle(path);
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// The one plain file among names of folder: an object's stored file; empty when there is not exactly one.
QString storedFileOf(const QString &folder, const QStringList &names)
{
    QString found;
    for (const QString &name : names) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (!info.isFile() || info.isSymLink())
            continue;
        if (!found.isEmpty())
            return QString();
        found = info.filePath();
    }
    return found;
}

// Left free on the disk by a download whose size the share does not list.
constexpr qint64 kDiskReserve = qint64(256) << 20;

// The most a download may bring. A listed archive may have been replaced by a slightly larger one
// since the listing, so an eighth and a MiB more pass; anything beyond is not the archive listed.
// Without a listed size: no more than the installer takes, nor than leaves the disk its reserve.
qint64 downloadLimit(qint64 listed, const QString &folder)
{
    if (listed >= 0)
        return listed + listed / 8 + (qint64(1) << 20);
    const qint64 installable =
        CloudSyncInstaller::kMaxUnpackedBytes + CloudSyncInstaller::kMaxUnpackedBytes / 64;
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesAvailable() < 0)
        return installable;
    return qBound<qint64>(0, disk.bytesAvailable() - kDiskReserve, installable);
}
} // namespace

CloudSyncObject::CloudSyncObject(QWebdav *client, CloudSyncWorker *worker, Storable *local)
    : m_client(client), m_worker(worker)
{
    setLocalObject(local);
    m_localState = 0;
}

CloudSyncObject::CloudSyncObject(QWebdav *client, CloudSyncWorker *worker, quint64 id,
                                 quint64 changeTimeSeconds, quint8 state)
    : m_remoteChangeTime(QDateTime::fromSecsSinceEpoch(qint64(changeTimeSeconds))), m_client(client),
      m_worker(worker), m_remoteId(id), m_remoteState(state)
{
}

CloudSyncObject::~CloudSyncObject()
{
    // A run that is given up releases its items with transfers still under way.
    const QList<QNetworkReply *> pending = m_handles.values();
    m_handles.clear();
    for (QNetworkReply *reply : pending) {
        if (reply)
            reply->abort();
    }
    stopStaging();
    releaseFiles();
}

void CloudSyncObject::stopStaging()
{
    if (!m_staging.joinable())
        return;
    m_tap->cancel();
    m_staging.join();
    m_stagingOk = m_tap->succeeded();
}

void CloudSyncObject::releaseFiles()
{
    // Staged copies are only needed while they are sent.
    if (m_staged && m_handles.isEmpty()) {
        const QPair<QString, QString> staged = outgoingFiles();
        QFile::remove(staged.first);
        QFile::remove(staged.second);
        m_staged = false;
    }
    delete m_downloadFile;
    m_downloadFile = nullptr;
    delete m_metaUploadFile;
    m_metaUploadFile = nullptr;
}

void CloudSyncObject::setLocalObject(Storable *local)
{
    m_local = local;
    if (!local)
        return;
    m_localId = local->getId();
    m_localChangeTime = local->getLocalChangeTime();
    m_localState = local->state();
}

quint64 CloudSyncObject::getId() const
{
    return m_local ? m_localId : m_remoteId;
}

QString CloudSyncObject::hexId() const
{
    return idToHexString(getId());
}

QString CloudSyncObject::label() const
{
    return m_local ? m_local->label() : hexId();
}

void CloudSyncObject::start()
{
    if (m_started)
        return;
    m_started = true;
    step(UNCHECKED);
}

QPair<QString, QString> CloudSyncObject::incomingFiles() const
{
    const QString base = m_worker->incomingCategoryPath() + hexId();
    return {base + QStringLiteral(".json"), base + QStringLiteral(".zip")};
}

QPair<QString, QString> CloudSyncObject::outgoingFiles() const
{
    if (m_local)
        return m_local->getCloudSyncOutFiles();
    const QString base = m_worker->outgoingCategoryPath() + hexId();
    return {base + QStringLiteral(".json"), base + QStringLiteral(".zip")};
}

void CloudSyncObject::step(int state)
{
    m_state = state;
    switch (state) {
    case FAILED:
        releaseFiles();
        emit syncDone();
        break;
    case UNCHECKED: {
        m_zipUploaded = false;
        m_metaUploaded = false;
        qCDebug(lcCloud) << "UNCHECKED: " << hexId();
        const QByteArray remote = m_worker->remoteMeta(getId());
        // No meta file on the share: the object is new there. An unreadable one tells nothing.
        if (!remote.isEmpty() && !parseRemoteMeta(remote)) {
            m_failure = tr("its meta file on the share cannot be read");
            step(FAILED);
        } else if (!m_local) {
            step(DOWNLOADING);
        } else {
            m_localSide = localSide();
            step(remote.isEmpty() ? UPLOADING : CHECKING);
        }
        break;
    }
    case CHECKING:
        qCDebug(lcCloud) << "CHECKING: " << hexId();
        compareWithRemote();
        break;
    case DOWNLOADING:
        qCDebug(lcCloud) << "DOWNLOADING: " << hexId();
        if (!download(incomingFiles().second, ZipDownload))
            step(FAILED);
        break;
    case SAVING_CONFLICT: {
        // Keep the remote copy that the upload is about to replace, beside the copies kept before.
        const QString keep = CloudSyncInstaller::unusedPath(
            conflictFolder() + hexId() + QStringLiteral("-remote"), QStringLiteral(".zip"));
        if (keep.isEmpty() || !m_worker->keptCopies().add(keep) || !QDir().mkpath(conflictFolder()) ||
            !download(keep, ConflictDownload)) {
            if (m_failure.isEmpty())
                m_failure = tr("the share's copy cannot be kept in %1")
                                .arg(QDir::toNativeSeparators(conflictFolder()));
            step(FAILED);
        }
        break;
    }
    case UPLOADING:
        qCDebug(lcCloud) << "UPLOADING: " << hexId();
        m_staged = true;
        if (m_local && startStreamedUpload())
            break;
        if (!m_local || !m_local->stageForCloudSync()) {
            qCWarning(lcCloud) << "Cannot stage" << hexId() << "for upload";
            m_failure = tr("it could not be packed for upload");
            step(FAILED);
            break;
        }
        uploadZip();
        break;
    case SYNCED:
        qCDebug(lcCloud) << "SYNCED: " << hexId();
        releaseFiles();
        emit syncDone();
        break;
    default:
        break;
    }
}

bool CloudSyncObject::parseRemoteMeta(const QByteArray &content)
{
    CloudSyncWorker::MetaEntry meta;
    if (!CloudSyncWorker::parseRemoteMeta(content, &meta) || meta.id != getId())
        return false;
    m_remoteChangeTime = QDateTime::fromSecsSinceEpoch(qint64(meta.changeTime));
    m_remoteState = meta.state;
    m_remoteSide = {meta.changeTime, meta.state, meta.digest};
    return true;
}

CloudSyncLedger::Side CloudSyncObject::localSide() const
{
    CloudSyncLedger::Side side;
    if (!m_local)
        return side;
    side.time = seconds(m_localChangeTime);
    side.state = m_local->state();
    side.digest = fileDigest(m_local->getAbsoluteFileName());
    return side;
}

// Decided from what each side held at the last synchronisation, not from the clocks: those of two
// hosts may be a day apart. The change times only order two sides that both changed.
void CloudSyncObject::compareWithRemote()
{
    CloudSyncLedger::Entry last;
    const bool known = m_worker->ledger().find(m_worker->categoryFolder(), getId(), last);
    const CloudSyncDecision decision =
        CloudSyncDecision::decide(known ? &last : nullptr, m_localSide, m_remoteSide);
    const quint64 L = m_localSide.time;
    const quint64 R = m_remoteSide.time;
    int next = SYNCED;
    if (decision.action == CloudSyncDecision::Upload) {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "needs a upload. local ts:" << L
                         << "remote ts:" << R;
        next = UPLOADING;
    } else if (decision.action == CloudSyncDecision::Download) {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "needs a download. local ts:" << L
                         << "remote ts:" << R;
        next = DOWNLOADING;
    } else {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "is synced";
        recordSynced(m_localSide, m_remoteSide);
    }
    if (decision.conflict) {
        // Both sides changed since the last synchronisation: the other copy is kept and the run reports it.
        m_conflict = true;
        qCWarning(lcCloud) << "Cloud Sync conflict on" << label() << ": changed on both sides; the"
                           << (next == UPLOADING ? "remote" : "local") << "copy is kept in"
                           << conflictFolder();
        if (next == UPLOADING)
            next = SAVING_CONFLICT;
    }
    step(next);
}

QString CloudSyncObject::conflictFolder() const
{
    return m_worker->conflictsPath() + m_worker->categoryFolder() + QLatin1Char('/');
}

bool CloudSyncObject::download(const QString &target, HandleKey key)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    delete m_downloadFile;
    // Written through the save code's calls: the item learns whether it was stored.
    m_downloadFile = new DurableFile(target);
    if (!m_downloadFile->open(QIODevice::WriteOnly)) {
        qCWarning(lcCloud) << " Error opening file for download: " << target;
        m_failure = tr("%1 cannot be written").arg(QDir::toNativeSeparators(target));
        return false;
    }
    const QString remote = m_worker->remoteCategoryPath() + hexId() + QStringLiteral(".zip");
    m_listedSize = m_worker->listedArchiveSize(getId());
    m_downloadLimit = downloadLimit(m_listedSize, QFileInfo(target).absolutePath());
    m_handles.insert(key, m_client->get(remote, m_downloadFile, 0, m_downloadLimit));
    qCDebug(lcCloud) << " download handle: " << m_handles.value(key);
    return true;
}

// The staged archive with its length (the share took no streamed one, or none was tried).
void CloudSyncObject::uploadZip()
{
    const QString archive = outgoingFiles().second;
    QNetworkReply *reply =
        m_client->putFile(m_worker->remoteCategoryPath() + QFileInfo(archive).fileName(), archive);
    if (!reply) {
        qCWarning(lcUpload) << "Failed to open file: " + archive + " for reading when trying to upload";
        step(FAILED);
        return;
    }
    m_handles.insert(ZipUpload, reply);
    qCDebug(lcCloud) << " zip upload handle: " << reply;
}

// A 2xx says the share took the upload, not that it kept all of it: one that answered early and
// closed keeps what it read by then. The meta file goes up only beside a whole archive.
void CloudSyncObject::checkStoredSize()
{
    const QString remote = m_worker->remoteCategoryPath() + QFileInfo(outgoingFiles().second).fileName();
    m_handles.insert(SizeCheck, StoredSize::ask(m_client, remote));
}

bool CloudSyncObject::storedWhole(QNetworkReply *handle)
{
    const QString archive = outgoingFiles().second;
    const QString remote = m_worker->remoteCategoryPath() + QFileInfo(archive).fileName();
    QString why;
    const qint64 held = StoredSize::read(handle, m_client, remote, &why);
    const qint64 sent = QFileInfo(archive).size();
    if (held == sent)
        return true;
    if (held >= 0)
        why = tr("the share holds %1 of its %2 bytes").arg(held).arg(sent);
    qCWarning(lcCloud).noquote() << "The upload of" << hexId() << "is not on the share whole:" << why;
    m_failure = tr("upload of %1: %2").arg(remote, why);
    return false;
}

QString CloudSyncObject::pastLimitText(QNetworkReply *handle) const
{
    const qint64 announced = handle->property(QWebdav::kPastLimit).toLongLong();
    QString why;
    if (m_listedSize >= 0 && announced >= 0)
        why = tr("the share announced %1 bytes, more than the %2 it lists for it")
                  .arg(announced)
                  .arg(m_listedSize);
    else if (m_listedSize >= 0)
        why = tr("the share sent more than the %1 bytes it lists for it").arg(m_listedSize);
    else
        why = tr("the share lists no size for it and sent more than %1 bytes, the most taken without one")
                  .arg(m_downloadLimit);
    return tr("download of %1: %2; nothing of it was kept")
        .arg(m_worker->remoteCategoryPath() + hexId() + QStringLiteral(".zip"), why);
}

void CloudSyncObject::uploadMeta()
{
    const QString path = outgoingFiles().first;
    QFile staged(path);
    m_uploadedMeta =
        staged.open(QIODevice::ReadOnly) ? staged.read(CloudSyncWorker::kMaxMetaBytes) : QByteArray();
    if (!uploadFile(path, MetaUpload, m_metaUploadFile))
        step(FAILED);
}

// The archive is sent while it is being staged, so sending overlaps compressing.
bool CloudSyncObject::startStreamedUpload()
{
    const QString archive = outgoingFiles().second;
    auto *tap = new GrowingFile(this);
    QNetworkReply *reply =
        m_client->putStreamed(m_worker->remoteCategoryPath() + QFileInfo(archive).fileName(), tap);
    if (!reply) {
        delete tap;
        return false;
    }
    m_tap = tap;
    m_stagingOk = false;
    m_handles.insert(ZipUpload, reply);
    qCDebug(lcCloud) << " streamed zip upload handle: " << reply;
    connect(tap, &GrowingFile::grown, this, [this]() {
        if (m_tap && m_tap->isFinished())
            stagingEnded();
    });
    // The staging thread gets what it writes, not the object: the object may go while it runs.
    Storable::CloudStaging staging = m_local->cloudStaging();
    m_staging = std::thread([staging = std::move(staging), tap, archive]() {
        const bool ok = Storable::stage(staging, tap);
        tap->finish(ok, ok ? QFileInfo(archive).size() : 0);
    });
    return true;
}

void CloudSyncObject::stagingEnded()
{
    if (!m_staging.joinable())
        return;
    m_staging.join();
    m_stagingOk = m_tap->succeeded();
    if (!m_stagingOk) {
        qCWarning(lcCloud) << "Cannot stage" << hexId() << "for upload";
        m_failure = tr("it could not be packed for upload");
    }
    if (m_sendStaged) {
        m_sendStaged = false;
        if (m_stagingOk)
            uploadZip();
        else
            step(FAILED);
    }
}

// The end of a streamed archive upload; true when it is handled here (the rest is as for a plain one).
bool CloudSyncObject::streamedZipFinished(QNetworkReply *handle, bool ok)
{
    if (!ok && QWebdav::streamingRefused(handle)) {
        qCWarning(lcCloud) << "The share refused the streamed upload of" << hexId()
                           << "; sending the staged archive with its length instead";
        m_client->refuseStreaming();
        if (m_staging.joinable()) {
            m_sendStaged = true;
        } else if (m_stagingOk) {
            uploadZip();
        } else {
            step(FAILED);
        }
        return true;
    }
    // Done or failed: the staging has ended or is no longer needed.
    stopStaging();
    return false;
}

bool CloudSyncObject::uploadFile(const QString &path, HandleKey key, QFile *&slot)
{
    delete slot;
    slot = new QFile(path);
    if (!slot->open(QIODevice::ReadOnly)) {
        qCWarning(lcUpload) << "Failed to open file: " + path + " for reading when trying to upload";
        return false;
    }
    QNetworkReply *reply = m_client->put(m_worker->remoteCategoryPath() + QFileInfo(path).fileName(), slot);
    m_handles.insert(key, reply);
    qCDebug(lcCloud) << " JSON upload handle: " << reply;
    return true;
}

void CloudSyncObject::replyFinished(QNetworkReply *handle)
{
    const int key = m_handles.key(handle, -1);
    if (key < 0 || !handle)
        return;
    m_handles.remove(key);
    const bool ok = succeeded(handle);
    if (!ok) {
        qCWarning(lcCloud) << "Transfer of" << hexId() << "failed:" << handle->errorString()
                           << handle->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_failure = handle->property(QWebdav::kPastLimit).isValid() ? pastLimitText(handle)
                                                                    : m_client->failureText(handle);
    }

    switch (key) {
    case ZipDownload: {
        const QString fileName = m_downloadFile ? m_downloadFile->fileName() : QString();
        const bool stored = ok && commitDownload();
        if (!stored) {
            step(FAILED);
            return;
        }
        qCDebug(lcCloud) << "Extraction Zip File: " << fileName;
        if (!extractDownload(fileName)) {
            step(FAILED);
            return;
        }
        // The session now holds the share's copy: its stored file is what a later edit changes.
        const QString folder = Helper::instance()->getBasePath() + m_worker->categoryFolder();
        const QString installed = storedFileOf(folder, m_installed);
        recordSynced({m_remoteSide.time, m_remoteSide.state,
                      installed.isEmpty() ? QByteArray() : fileDigest(installed)},
                     m_remoteSide);
        step(SYNCED);
        return;
    }
    case ConflictDownload: {
        // A share without the archive has nothing to keep; any other failure
        // (a copy that was not stored included) stops the upload.
        const bool nothingToKeep = !ok && handle->error() == QNetworkReply::ContentNotFoundError;
        const bool stored = ok && commitDownload();
        delete m_downloadFile;
        m_downloadFile = nullptr;
        if (!nothingToKeep && !stored) {
            step(FAILED);
            return;
        }
        step(UPLOADING);
        return;
    }
    case ZipUpload:
        // The upload with its length that follows a refused streamed one is never refused as streamed.
        if (m_tap && streamedZipFinished(handle, ok))
            return;
        qCDebug(lcCloud) << " Upload Zip File success? " << ok;
        m_zipUploaded = ok;
        if (!ok) {
            step(FAILED);
            return;
        }
        checkStoredSize();
        return;
    case SizeCheck:
        if (!storedWhole(handle)) {
            m_zipUploaded = false;
            step(FAILED);
            return;
        }
        uploadMeta();
        return;
    case MetaUpload:
        qCDebug(lcCloud) << " Upload Meta File success? " << ok;
        m_metaUploaded = ok;
        delete m_metaUploadFile;
        m_metaUploadFile = nullptr;
        if (!ok) {
            step(FAILED);
            return;
        }
        break;
    default:
        return;
    }
    if (m_zipUploaded && m_metaUploaded) {
        // The share holds the meta file this upload sent; the session what was read before staging.
        CloudSyncWorker::MetaEntry sent;
        if (CloudSyncWorker::parseRemoteMeta(m_uploadedMeta, &sent))
            recordSynced(m_localSide, {sent.changeTime, sent.state, sent.digest});
        else
            m_worker->ledger().remove(m_worker->categoryFolder(), getId());
        step(SYNCED);
    }
}

bool CloudSyncObject::commitDownload()
{
    DurableFile *file = m_downloadFile;
    m_downloadFile = nullptr;
    const bool stored = file && file->commit();
    if (file && !stored) {
        qCWarning(lcCloud) << "Cannot store the download of" << hexId() << "in" << file->fileName() << ":"
                           << file->errorString();
        m_failure = tr("the download cannot be stored in %1: %2")
                        .arg(QDir::toNativeSeparators(file->fileName()), file->errorString());
    }
    delete file;
    return stored;
}

bool CloudSyncObject::extractDownload(const QString &zipFileName)
{
    const QString category = m_worker->categoryFolder();
    const QString target = Helper::instance()->getBasePath() + category;
    CloudSyncInstaller::Options options;
    // A measurement is its folder and its file: a downloaded one replaces both.
    if (category == QLatin1String("Data"))
        options.removeAlso << hexId() << hexId() + QStringLiteral(".kqm");
    const QString keepAs = conflictFolder() + hexId() + QStringLiteral("-local");
    if (m_conflict) {
        options.keepAs = keepAs;
    } else if (!m_local) {
        // A copy in the session that the session's lists do not hold (put back after a kill, or
        // not read) is replaced only when it is the one the last synchronisation left.
        options.keepAs = keepAs;
        options.replacedIsKnown = [this](const QString &folder, const QStringList &names) {
            return holdsRecordedCopy(folder, names);
        };
    }
    options.beforeKeep = [this](const QString &path) { return m_worker->keptCopies().add(path); };
    CloudSyncInstaller::Outcome outcome;
    const bool ok =
        CloudSyncInstaller::install(zipFileName, hexId(), target, m_worker->workPath(), options, &outcome);
    if (!ok) {
        m_failure =
            outcome.error.isEmpty() ? tr("the downloaded copy could not be installed") : outcome.error;
    } else if (!outcome.keptIn.isEmpty()) {
        m_conflict = true;
        qCWarning(lcCloud) << "The local copy of" << hexId() << "is kept in" << outcome.keptIn;
    }
    m_installed = outcome.installed;
    QFile::remove(zipFileName);
    return ok;
}

bool CloudSyncObject::holdsRecordedCopy(const QString &folder, const QStringList &names) const
{
    CloudSyncLedger::Entry last;
    if (!m_worker->ledger().find(m_worker->categoryFolder(), getId(), last) || last.local.digest.isEmpty())
        return false;
    const QString stored = storedFileOf(folder, names);
    return !stored.isEmpty() && fileDigest(stored) == last.local.digest;
}

void CloudSyncObject::recordSynced(const CloudSyncLedger::Side &local, const CloudSyncLedger::Side &remote)
{
    m_worker->ledger().set(m_worker->categoryFolder(), getId(), {local, remote});
}
