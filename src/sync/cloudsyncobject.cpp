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
#include "storedsize.h"
#include "utils.h"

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
    case UNCHECKED:
        m_zipUploaded = false;
        m_metaUploaded = false;
        if (!m_local) {
            step(DOWNLOADING);
        } else {
            qCDebug(lcCloud) << "UNCHECKED: " << hexId();
            const QByteArray remote = m_worker->remoteMeta(getId());
            // No meta file on the share: the object is new there. An unreadable one tells nothing.
            const bool readable = remote.isEmpty() || parseRemoteMeta(remote);
            if (!readable)
                m_failure = tr("its meta file on the share cannot be read");
            step(remote.isEmpty() ? UPLOADING : readable ? CHECKING : FAILED);
        }
        break;
    case CHECKING:
        qCDebug(lcCloud) << "CHECKING: " << hexId();
        compareWithRemote();
        break;
    case DOWNLOADING:
        qCDebug(lcCloud) << "DOWNLOADING: " << hexId();
        if (!download(incomingFiles().second, ZipDownload))
            step(FAILED);
        break;
    case SAVING_CONFLICT:
        // Keep the remote copy that the upload is about to replace.
        if (!QDir().mkpath(conflictFolder()) ||
            !download(QDir(conflictFolder()).filePath(hexId() + QStringLiteral("-remote.zip")),
                      ConflictDownload)) {
            step(FAILED);
        }
        break;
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
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcCloud) << "Error parsing file from cloud: " << error.errorString();
        return false;
    }
    const QJsonObject meta = doc.object();
    m_remoteChangeTime = QDateTime::fromSecsSinceEpoch(
        qint64(meta.value(QStringLiteral("LocalChangeTime")).toString().toULongLong(nullptr, 10)));
    m_remoteState = quint8(meta.value(QStringLiteral("State")).toString().toUShort(nullptr, 10));
    return true;
}

void CloudSyncObject::compareWithRemote()
{
    const quint64 L = seconds(m_localChangeTime);
    const quint64 R = seconds(m_remoteChangeTime);
    const quint8 l = m_localState;
    const quint8 r = m_remoteState;
    int next = SYNCED;
    if (r < l || (l == r && R < L)) {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "needs a upload. local object" << L - R
                         << "seconds newer. local ts:" << L << "remote ts:" << R;
        next = UPLOADING;
    } else if (l < r || (l == r && L < R)) {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "needs a download. remote object" << R - L
                         << "seconds newer. local ts:" << L << "remote ts:" << R;
        next = DOWNLOADING;
    } else {
        qCDebug(lcCloud) << "Cloud Sync object: " << label() << "is synced";
        recordSynced(L, R);
    }

    // Both sides changed since the last synchronisation: the later change
    // still wins, but the other copy is kept and the run reports it.
    CloudSyncLedger::Entry last;
    if (next != SYNCED && m_worker->ledger().find(m_worker->categoryFolder(), getId(), last) &&
        L != last.local && R != last.remote) {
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
    if (!uploadFile(outgoingFiles().first, MetaUpload, m_metaUploadFile))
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
        const quint64 R = seconds(m_remoteChangeTime);
        recordSynced(R, R);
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
        const quint64 L = seconds(m_localChangeTime);
        recordSynced(L, L);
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
    QStringList removeAlso;
    // A measurement is its folder and its file: a downloaded one replaces both.
    if (category == QLatin1String("Data"))
        removeAlso << hexId() << hexId() + QStringLiteral(".kqm");
    const QString keep =
        m_conflict ? QDir(conflictFolder()).filePath(hexId() + QStringLiteral("-local")) : QString();
    QString error;
    const bool ok = CloudSyncInstaller::install(zipFileName, hexId(), target, m_worker->workPath(),
                                                removeAlso, keep, &error);
    if (!ok)
        m_failure = error.isEmpty() ? tr("the downloaded copy could not be installed") : error;
    QFile::remove(zipFileName);
    return ok;
}

void CloudSyncObject::recordSynced(quint64 local, quint64 remote)
{
    m_worker->ledger().set(m_worker->categoryFolder(), getId(), local, remote);
}
