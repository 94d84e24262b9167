#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <thread>

class CloudSyncWorker;
class DurableFile;
class GrowingFile;
class QFile;
class QNetworkReply;
class QWebdav;
#include "cloudsyncledger.h"
#include "storable.h"

// One queue item of a synchronisation run: a stored object seen from the
// local side, the remote side (its meta file on the share) or both. It decides
// whether to upload, download or do nothing, does the transfers, puts a
// downloaded archive into the session and ends with syncDone().
class CloudSyncObject : public QObject
{
    Q_OBJECT
public:
    enum SyncState
    {
        FAILED = -1,
        UNCHECKED = 0,
        CHECKING = 1,
        DOWNLOADING = 2,
        UPLOADING = 3,
        SYNCED = 4,
        // Both sides changed: the remote copy that is about to be replaced is saved first.
        SAVING_CONFLICT = 5
    };
    Q_ENUM(SyncState)

    CloudSyncObject(QWebdav *client, CloudSyncWorker *worker, Storable *local);
    CloudSyncObject(QWebdav *client, CloudSyncWorker *worker, quint64 id, quint64 changeTimeSeconds,
                    quint8 state);
    ~CloudSyncObject() override;

    void setLocalObject(Storable *local);
    bool hasLocalObject() const { return !m_local.isNull(); }
    Storable *localObject() const { return m_local.data(); }
    void start();
    quint64 getId() const;
    int getSyncState() const { return m_state; }
    bool wasConflict() const { return m_conflict; }
    // Why the item failed, in words for the user; empty unless it failed.
    QString failure() const { return m_failure; }
    QString hexId() const;
    // Takes the remote change time and state from the share's meta file of this object; false when
    // it is not a JSON object.
    bool parseRemoteMeta(const QByteArray &content);

signals:
    void syncDone();

public slots:
    void replyFinished(QNetworkReply *handle);

private:
    enum HandleKey
    {
        ZipUpload = 0,
        ZipDownload = 1,
        MetaUpload = 3,
        ConflictDownload = 4,
        // Asks the share how much of the uploaded archive it holds.
        SizeCheck = 5
    };

    void step(int state);
    void compareWithRemote();
    bool download(const QString &target, HandleKey key);
    // Puts the finished download in place; false when it could not be stored.
    bool commitDownload();
    void uploadZip();
    bool startStreamedUpload();
    void stagingEnded();
    void stopStaging();
    bool streamedZipFinished(QNetworkReply *handle, bool ok);
    void checkStoredSize();
    bool storedWhole(QNetworkReply *handle);
    QString pastLimitText(QNetworkReply *handle) const;
    void uploadMeta();
    bool uploadFile(const QString &path, HandleKey key, QFile *&slot);
    QPair<QString, QString> incomingFiles() const;
    QPair<QString, QString> outgoingFiles() const;
    bool extractDownload(const QString &zipFileName);
    QString conflictFolder() const;
    void releaseFiles();
    // What the local side holds now: its change time, state and the digest of its stored file.
    CloudSyncLedger::Side localSide() const;
    // Whether names (of the category folder) hold the local copy the ledger recorded as synced.
    bool holdsRecordedCopy(const QString &folder, const QStringList &names) const;
    void recordSynced(const CloudSyncLedger::Side &local, const CloudSyncLedger::Side &remote);
    QString label() const;

    bool m_zipUploaded = false;
    bool m_metaUploaded = false;
    int m_state = UNCHECKED;
    QDateTime m_localChangeTime;
    QDateTime m_remoteChangeTime;
    QPointer<Storable> m_local;
    QWebdav *m_client;
    CloudSyncWorker *m_worker;
    DurableFile *m_downloadFile = nullptr;
    // The archive's size in the share's listing (-1: none), and the most its download may bring.
    qint64 m_listedSize = -1;
    qint64 m_downloadLimit = -1;
    QMap<int, QNetworkReply *> m_handles;
    QFile *m_metaUploadFile = nullptr;
    quint64 m_remoteId = 0;
    quint64 m_localId = 0;
    quint8 m_localState = 0;
    quint8 m_remoteState = 0;
    CloudSyncLedger::Side m_localSide;
    CloudSyncLedger::Side m_remoteSide;
    // What the item's upload put on the share as the meta file.
    QByteArray m_uploadedMeta;
    // The names the download put into the category folder.
    QStringList m_installed;
    bool m_conflict = false;
    QString m_failure;
    bool m_started = false;
    bool m_staged = false;
    // A streamed upload: the archive is staged on m_staging while the PUT sends it through m_tap.
    GrowingFile *m_tap = nullptr;
    std::thread m_staging;
    bool m_stagingOk = false;
    // The share refused the streamed upload: the staged archive goes with its length once staged.
    bool m_sendStaged = false;
};
