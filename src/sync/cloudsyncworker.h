#pragma once

#include "cloudsyncledger.h"
#include "keptcopies.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>

class CloudSyncObject;
class CloudSyncStore;
class QNetworkReply;
class QBuffer;
class QTcpSocket;
class QThread;
class QTimer;
class QWebdav;
class QWebdavDirParser;

// Runs the cloud synchronisation in its own thread: checks that the share is
// reachable, and on request works the categories Kits, Devices and Data one
// after another (make sure the remote folders exist, fetch the remote meta
// files, merge them with the local objects into a queue of items and let
// each item upload or download itself).
class CloudSyncWorker : public QObject
{
    Q_OBJECT
public:
    enum CloudSyncState
    {
        CLOUD_IDLE = 0,
        CLOUD_ASSURE_SESSION_DIR = 1,
        CLOUD_CREATE_SESSION_DIR = 3,
        CLOUD_SESSION_DIR_EXISTS = 4,
        SYNCRONIZE_ITEMS_ASSURE_DIRECTORY = 5,
        CLOUD_CREATE_CATEGORY_REMOTE = 6,
        CLOUD_LIST_CATEGORY_REMOTE = 7,
        CLOUD_DOWNLOAD_META = 8,
        CLOUD_MERGE_META = 9,
        CLOUD_SYNCING = 10,
        CLOUD_CREDENTIALS_WRONG = 11
    };
    Q_ENUM(CloudSyncState)

    static constexpr int kCheckIntervalMs = 5000;
    static constexpr int kProbeTimeoutMs = 3000;
    static constexpr int kRetryDelayMs = 1000;
    // Attempts at listing or creating one remote folder before a run gives up.
    static constexpr int kMaxFolderAttempts = 3;
    // Folders created for one category before the run stops believing the share.
    static constexpr int kMaxFolderCreations = 3;
    static constexpr qint64 kMaxMetaBytes = 64 * 1024;
    static constexpr int kParallelMetaDownloads = 4;
    static constexpr const char *kRootPath = "/remote.php/webdav";

    // The store is not owned and must outlive the worker.
    explicit CloudSyncWorker(CloudSyncStore *store);
    ~CloudSyncWorker() override;

    // Read from any thread.
    bool getOnline() const { return m_online.load(); }
    QString getStateString() const;
    QString getCategoryString() const;
    int state() const { return m_stateValue.load(); }
    int failedItems() const { return m_failedItems.load(); }
    int conflicts() const { return m_conflictCount.load(); }

    static QString stateName(int state);
    static QString stateText(int state);
    static QString categoryText(int category);

    // For the items (worker thread).
    QString categoryFolder() const;
    QString remoteCategoryPath() const;
    QString incomingCategoryPath() const;
    QString outgoingCategoryPath() const;
    QString conflictsPath() const;
    QString workPath() const;
    CloudSyncLedger &ledger() { return m_ledger; }
    // Where each copy kept for the user is entered before it is made.
    KeptCopies &keptCopies() { return m_kept; }
    // The share's meta file of an object of the current category; empty when there is none.
    QByteArray remoteMeta(quint64 id) const;
    // The size of an object's archive in the share's listing of the current category; -1 when the
    // listing gave none.
    qint64 listedArchiveSize(quint64 id) const { return m_listedArchiveSizes.value(id, -1); }

    // Empties the local incoming and outgoing staging folders.
    void resetLocalFolders();
    // Finishes or undoes the installs a killed process left, before anyone lists the session's
    // objects (at start-up, before the worker runs); the next run reports the copies it keeps.
    void recoverInterruptedInstalls();

    // How long a request may move no byte before it ends; QWebdav::kTransferTimeoutMs, scaled,
    // unless set. Worker thread; applies to the requests under way too.
    void setTransferTimeoutMs(int timeoutMs);

    // "host" or "host:port" (IPv6 in brackets); false for anything else.
    static bool parseHost(const QString &text, bool https, QString &host, int &port);

    // What a meta file on the share says. Every host writes the four fields "Id" (hex),
    // "LocalChangeTime" (decimal seconds), "Label" and "State" (decimal, 0 to 255) as strings.
    struct MetaEntry
    {
        quint64 id = 0;
        quint64 changeTime = 0;
        quint8 state = 0;
        // SHA-256 of the file as it lies on the share.
        QByteArray digest;
    };
    // False, with why (and id 0), for a file that is not such an object.
    static bool parseRemoteMeta(const QByteArray &content, MetaEntry *entry, QString *why = nullptr);

signals:
    void onlineChanged();
    void progressChanged();
    void stateStringChanged();
    void syncComplete();
    void categoryChanged();

public slots:
    void setEnabled(bool enabled);
    void init();
    double getProgress() const;
    void registerWorkerThread(QThread *workerThread, QString ThreadName);
    void onlineStateChanged(bool isOnline);
    void checkStart();
    void workQueue();
    void indexDownLoadComplete();
    void printList();
    void printError(QString errorMsg);
    void replyFinished(QNetworkReply *reply);
    void autoSync();

private slots:
    void setupDavConnection();
    void checkConnectivity();
    void probeFinished(bool reachable);
    void listingFailed(QString errorMsg);
    // Finishes or undoes what an interrupted run left in the work folder.
    void clearWorkFolder();

private:
    void setState(int state);
    void enterState(int state);
    void setCategory(int category);
    void clearSyncState();
    void resetSync();
    void downloadMetaFile(const QString &name);
    void startMetaDownloads();
    // A meta file that parses and names the object it is named after; else why not.
    static bool readableMeta(const QString &name, const QByteArray &content, QString *why);
    void buildSyncQueue();
    void addItem(CloudSyncObject *item);
    void listFolder(const QString &path);
    // A listing or folder creation failed: try again later, or give the
    // category (or, for the session folder, the run) up.
    void retryOrGiveUp(int state, const QString &why);
    // Nothing more of the current category is done: neither side is changed.
    void failCategory(const QString &why);
    // False, with the run ended, when the ledger could not be written.
    bool saveLedger();
    QString ledgerFailure() const;
    void nextCategory();
    void endRun(const QString &error);
    QString cloudPath() const;

    QTcpSocket *m_probe = nullptr;
    QTimer *m_probeTimeout = nullptr;
    QTimer *m_connectivityTimer = nullptr;
    CloudSyncStore *m_store;
    QMap<quint64, CloudSyncObject *> m_queue;
    QString m_cloudHost;
    int m_cloudPort = 0;
    std::atomic<bool> m_online{false};
    QMutex *m_syncLock = nullptr;
    QSet<QString> m_remoteMetaNames;
    // Meta files asked for by name: the listing left out an object the ledger knows.
    QSet<QString> m_unlistedMeta;
    QThread *m_workerThread = nullptr;
    QNetworkReply *m_pendingFolderCreation = nullptr;
    struct MetaDownload
    {
        QBuffer *buffer = nullptr;
        QString name;
    };
    // Meta files of the current category: as downloaded (by name), then as accepted (by id).
    QHash<QString, QByteArray> m_downloadedMeta;
    QHash<quint64, QByteArray> m_remoteMetaById;
    QHash<quint64, qint64> m_listedArchiveSizes;
    QMap<QNetworkReply *, MetaDownload> m_metaDownloads;
    bool m_ready = false;
    bool m_enabled = false;
    std::atomic<int> m_stateValue{CLOUD_IDLE};
    QWebdav *m_webdav = nullptr;
    // 0: the scaled default.
    int m_transferTimeoutMs = 0;
    QWebdavDirParser *m_parser = nullptr;
    QMap<quint16, QString> m_categories;
    std::atomic<int> m_category{1};

    // Shown to the screens; written in the worker thread.
    std::atomic<int> m_queueSize{0};
    std::atomic<double> m_progress{0.0};
    std::atomic<int> m_metaLeft{0};
    std::atomic<int> m_failedItems{0};
    std::atomic<int> m_conflictCount{0};
    mutable QMutex m_textMutex;
    QString m_runError;

    bool m_listingFailed = false;
    QString m_listingError;
    int m_folderAttempts = 0;
    int m_folderCreations = 0;
    // Why a meta file of the current category could not be read; empty when all could.
    QString m_metaError;
    // "<category>: <why>" for each category given up in this run.
    QStringList m_categoryErrors;
    // Why the first item of this run failed, named by category and object.
    QString m_firstItemFailure;
    CloudSyncLedger m_ledger;
    KeptCopies m_kept;
    // This run could not write its ledger, and stopped: nothing more is written.
    bool m_ledgerFailed = false;
};
