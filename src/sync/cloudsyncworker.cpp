/*
 * Runs a synchronisation as a state machine: setState() stores a state and enterState() starts its
 * action, whose network reply or listing leads to the next state. A run makes sure the session
 * folder exists, then takes the categories in turn: it lists the category folder, downloads its
 * meta files, merges them with the local objects into one queue and works the items singly. Errors
 * of an item or a category are collected, and endRun() puts them into the result text. The ledger
 * is saved after each category and again at the end. init() has to run in the worker's thread
 * before a run can start.
 */
#include "cloudsyncworker.h"

#include "cloudsyncinstaller.h"
#include "cloudsyncobject.h"
#include "cloudsyncstore.h"
#include "helper.h"
#include "logcategories.h"
#include "networkfailures.h"
#include "notificationhub.h"
#include "qwebdav.h"
#include "qwebdavdirparser.h"
#include "storable.h"
#include "timescale.h"
#include "transferwatchdog.h"
#include "utils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {
// The order in which a run works the categories.
constexpr int kCategoryOrder[] = {CloudSyncStore::Kits, CloudSyncStore::Devices, CloudSyncStore::Data};

// Dynamic property set on a reply that was aborted for its size, so that replyFinished() can tell
// this abort from a failed connection.
constexpr const char *kTooLargeProperty = "korvanTooLarge";

// The id a file of the share is named after: "<hex id>.json" (meta) or
// "<hex id>.zip" (archive), the id in lower-case hex as written; 0 for any
// other name (what editors and backup tools leave beside them included).
quint64 objectFileId(const QString &name, const QLatin1String &suffix)
{
    if (!name.endsWith(suffix))
        return 0;
    const QString base = name.left(name.size() - suffix.size());
    const quint64 id = idFromHexString(base);
    // The round trip through idToHexString() lets just one spelling of an id pass. "1F.json" may
    // parse to the same number as "1f.json", but it is not what the id is written as, so two files
    // cannot claim one object.
    return id != 0 && idToHexString(id) == base ? id : 0;
}

// Position of a category in kCategoryOrder, which is not its enum value: Kits has the value 1 but
// position 0, Devices has 0 but position 1. An unknown category counts as the first.
int categoryIndex(int category)
{
    for (int i = 0; i < 3; ++i) {
        if (kCategoryOrder[i] == category)
            return i;
    }
    return 0;
}
} // namespace

CloudSyncWorker::CloudSyncWorker(CloudSyncStore *store) : m_store(store)
{
    // These are folder names, used in local paths as well as on the share, so they stay
    // untranslated; categoryText() has the words for the user. Changing one would make a run look
    // in another folder.
    m_categories.insert(CloudSyncStore::Devices, QStringLiteral("Devices"));
    m_categories.insert(CloudSyncStore::Kits, QStringLiteral("Kits"));
    m_categories.insert(CloudSyncStore::Data, QStringLiteral("Data"));
}

// Deletes what the event loop may no longer get to: the queued items and the buffers of unfinished
// meta downloads. A run that was still going holds m_syncLock, and a QMutex must not be destroyed
// while locked, so it is released first.
CloudSyncWorker::~CloudSyncWorker()
{
    qDeleteAll(m_queue);
    m_queue.clear();
    for (const MetaDownload &download : qAsConst(m_metaDownloads))
        delete download.buffer;
    if (m_syncLock && m_stateValue.load() != CLOUD_IDLE)
        m_syncLock->unlock();
    delete m_syncLock;
}

// ---- texts ----

QString CloudSyncWorker::stateName(int state)
{
    if (state == 2)
        return QString();
    return QString::fromLatin1(QMetaEnum::fromType<CloudSyncState>().valueToKey(state));
}

// Two texts end in a blank because getStateString() appends a count to them. States without a text
// give an empty string.
QString CloudSyncWorker::stateText(int state)
{
    switch (state) {
    case CLOUD_IDLE:
        return tr("Cloud idle");
    case CLOUD_ASSURE_SESSION_DIR:
        return tr("Sync: Checking remote Session");
    case CLOUD_CREATE_SESSION_DIR:
        return tr("Sync: Creating remote Session");
    case CLOUD_SESSION_DIR_EXISTS:
        return tr("Sync: Remote Session exists");
    case SYNCRONIZE_ITEMS_ASSURE_DIRECTORY:
        return tr("Sync: Checking remote data folder");
    case CLOUD_CREATE_CATEGORY_REMOTE:
        return tr("Sync: Creating remote data folder");
    case CLOUD_LIST_CATEGORY_REMOTE:
        return tr("Sync: Listing remote items");
    case CLOUD_DOWNLOAD_META:
        return tr("Sync: Download remote index, items left: ");
    case CLOUD_MERGE_META:
        return tr("Sync: Merging indexes");
    case CLOUD_SYNCING:
        return tr("Sync: In progress, items left: ");
    case CLOUD_CREDENTIALS_WRONG:
        return tr("Error: Failed to log in, wrong credentials?");
    default:
        return QString();
    }
}

QString CloudSyncWorker::categoryText(int category)
{
    switch (category) {
    case CloudSyncStore::Devices:
        return tr("Devices");
    case CloudSyncStore::Kits:
        return tr("Kits");
    case CloudSyncStore::Data:
        return tr("Data");
    default:
        return QString();
    }
}

// While the worker is idle, the result of the last run takes the place of the idle text until
// autoSync() clears it. The numbers read here are atomics and the text is guarded by m_textMutex,
// so a caller in another thread does not touch the queue itself.
QString CloudSyncWorker::getStateString() const
{
    const int state = m_stateValue.load();
    if (state == CLOUD_DOWNLOAD_META)
        return stateText(state) + QString::number(m_metaLeft.load());
    if (state == CLOUD_SYNCING)
        return stateText(state) + QString::number(m_queueSize.load());
    if (state == CLOUD_IDLE) {
        QMutexLocker locker(&m_textMutex);
        if (!m_runError.isEmpty())
            return m_runError;
    }
    return stateText(state);
}

QString CloudSyncWorker::getCategoryString() const
{
    return categoryText(m_category.load());
}

// The fraction of the current upload, as set by the handler in init(). The progress over the
// categories goes to NotificationHub instead.
double CloudSyncWorker::getProgress() const
{
    return m_progress.load();
}

// ---- paths ----

QString CloudSyncWorker::categoryFolder() const
{
    return m_categories.value(quint16(m_category.load()));
}

// With a session called "Home" and the category Kits this is "/Home/Kits/". The slash at the end
// lets callers append a file name directly.
QString CloudSyncWorker::remoteCategoryPath() const
{
    return QLatin1Char('/') + Helper::instance()->getSessionName() + QLatin1Char('/') + categoryFolder() +
           QLatin1Char('/');
}

// Parent of the folders and records a run keeps locally. The base path is joined without a
// separator, so it has to end with a slash.
QString CloudSyncWorker::cloudPath() const
{
    return Helper::instance()->getBasePath() + QStringLiteral("CloudSync/");
}

QString CloudSyncWorker::incomingCategoryPath() const
{
    return cloudPath() + QStringLiteral("Incoming/") + categoryFolder() + QLatin1Char('/');
}

QString CloudSyncWorker::outgoingCategoryPath() const
{
    return cloudPath() + QStringLiteral("Outgoing/") + categoryFolder() + QLatin1Char('/');
}

QString CloudSyncWorker::conflictsPath() const
{
    return cloudPath() + QStringLiteral("Conflicts/");
}

QString CloudSyncWorker::workPath() const
{
    return cloudPath() + QStringLiteral("Work/");
}

// ---- thread, connectivity, readiness ----

void CloudSyncWorker::registerWorkerThread(QThread *workerThread, QString ThreadName)
{
    // Connecting started() to init() and moving the worker makes init() run in the new thread,
    // where the sockets and timers it creates have to live. Call this before the thread is
    // started, and on a worker without a parent, since moveToThread() refuses an object that has
    // one.
    m_workerThread = workerThread;
    workerThread->setObjectName(ThreadName);
    connect(workerThread, &QThread::started, this, &CloudSyncWorker::init);
    moveToThread(workerThread);
}

// Creates the helpers with thread affinity in the worker's thread. Each block tests its pointer
// first, so a second start of the thread neither creates the helpers nor connects their signals
// again.
void CloudSyncWorker::init()
{
    setState(CLOUD_IDLE);
    if (!m_syncLock)
        m_syncLock = new QMutex;
    // The floor is scaled the opposite way to the time-out. If TimeScale::scaled(1000) returns
    // 100, the floor becomes ten times kFloorBytesPerSecond, so the bytes expected within a scaled
    // second stay the same.
    if (!m_webdav) {
        m_webdav = new QWebdav(this);
        connect(m_webdav, &QWebdav::errorChanged, this, &CloudSyncWorker::printError, Qt::UniqueConnection);
        connect(m_webdav, &QNetworkAccessManager::finished, this, &CloudSyncWorker::replyFinished,
                Qt::UniqueConnection);
        // The time-out ends a request the share never answers; the run then reports it.
        m_webdav->setTransferTimeoutMs(
            m_transferTimeoutMs > 0 ? m_transferTimeoutMs : TimeScale::scaled(QWebdav::kTransferTimeoutMs));
        // A share that trickles ends the transfer too, at the floor's bytes per (scaled) second.
        m_webdav->setTransferFloorBytesPerSecond(TransferWatchdog::kFloorBytesPerSecond * 1000.0 /
                                                 TimeScale::scaled(1000));
        connect(m_webdav, &QWebdav::currentBytesTransferredChanged, this, [this]() {
            m_progress = m_webdav->uploadFraction();
            emit progressChanged();
        });
    }
    if (!m_parser) {
        m_parser = new QWebdavDirParser(this);
        // The two signals share the work: errorChanged() just notes the failure, and finished()
        // makes printList() act on it. The error therefore has to arrive before the end of the
        // listing.
        connect(m_parser, &QWebdavDirParser::finished, this, &CloudSyncWorker::printList,
                Qt::UniqueConnection);
        connect(m_parser, &QWebdavDirParser::errorChanged, this, &CloudSyncWorker::listingFailed,
                Qt::UniqueConnection);
    }
    if (!m_probe) {
        m_probe = new QTcpSocket(this);
        m_probeTimeout = new QTimer(this);
        m_probeTimeout->setSingleShot(true);
        // A probe can end in three ways, by a connection, an error or the time-out, and all three
        // meet in probeFinished(), which stops the timer and resets the socket for the next probe.
        connect(m_probe, &QTcpSocket::connected, this, [this]() { probeFinished(true); });
        connect(m_probe, &QTcpSocket::errorOccurred, this, [this]() { probeFinished(false); });
        connect(m_probeTimeout, &QTimer::timeout, this, [this]() { probeFinished(false); });
    }
    if (!m_connectivityTimer) {
        m_connectivityTimer = new QTimer(this);
        connect(m_connectivityTimer, &QTimer::timeout, this, &CloudSyncWorker::checkConnectivity);
        m_connectivityTimer->start(TimeScale::scaled(kCheckIntervalMs));
    }
    checkStart();
}

void CloudSyncWorker::setTransferTimeoutMs(int timeoutMs)
{
    // The minimum of 1 keeps a set value apart from "not set": init() takes a value above 0 as it
    // is and otherwise uses the scaled default. Called before init(), the value is just
    // remembered.
    m_transferTimeoutMs = qMax(timeoutMs, 1);
    if (m_webdav)
        m_webdav->setTransferTimeoutMs(m_transferTimeoutMs);
}

void CloudSyncWorker::checkConnectivity()
{
    // No host configured: nothing to probe, the share counts as offline.
    if (!m_probe || m_cloudHost.isEmpty()) {
        if (m_online.load())
            onlineStateChanged(false);
        return;
    }
    // A probe is still under way; its own time-out will end it. Another connectToHost() on a
    // socket in use would not start a new probe.
    if (m_probe->state() != QAbstractSocket::UnconnectedState)
        return;
    m_probeTimeout->start(TimeScale::scaled(kProbeTimeoutMs));
    m_probe->connectToHost(m_cloudHost, quint16(m_cloudPort));
}

// Whether the host accepts a connection is all the probe asks, so the socket is dropped after a
// success as well. abort() brings it back to the unconnected state that checkConnectivity() waits
// for.
void CloudSyncWorker::probeFinished(bool reachable)
{
    m_probeTimeout->stop();
    m_probe->abort();
    if (m_online.load() != reachable)
        onlineStateChanged(reachable);
}

// Tells listeners about a real change only, but runs checkStart() either way, since readiness also
// depends on the settings.
void CloudSyncWorker::onlineStateChanged(bool isOnline)
{
    qCDebug(lcCloud) << "Cloud online state changed. is online: " << isOnline;
    if (m_online.exchange(isOnline) != isOnline)
        emit onlineChanged();
    checkStart();
}

// The argument just starts or stops the regular probes. Whether a run may start follows from the
// stored setting, which checkStart() reads again, so the setting has to be written before this
// call.
void CloudSyncWorker::setEnabled(bool enabled)
{
    if (m_connectivityTimer) {
        if (enabled) {
            m_connectivityTimer->start(TimeScale::scaled(kCheckIntervalMs));
            checkConnectivity();
        } else {
            m_connectivityTimer->stop();
        }
    }
    checkStart();
}

// Splits "nas.local:8443" into the host "nas.local" and port 8443; without a port it takes 443 for
// HTTPS and 80 for HTTP. An IPv6 address needs brackets, because its colons could not be told from
// the one before the port. On false, host and port keep their old values.
bool CloudSyncWorker::parseHost(const QString &text, bool https, QString &host, int &port)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(?::(\\d{1,5}))?$"));
    // Each label has 1 to 63 characters and neither begins nor ends with a hyphen, so "-nas" and
    // "a..b" are refused although the looser form above lets them through. A dotted IPv4 address
    // passes as a name.
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    QString h = match.captured(1);
    if (h.startsWith(QLatin1Char('['))) {
        h = h.mid(1, h.size() - 2);
        if (QHostAddress(h).protocol() != QAbstractSocket::IPv6Protocol)
            return false;
    } else if (!name.match(h).hasMatch() || h.size() > 253) {
        return false;
    }
    int p = https ? 443 : 80;
    if (!match.captured(2).isEmpty()) {
        // At most five digits were matched, so the conversion cannot overflow. The range test then
        // refuses 0 and values such as 70000.
        p = match.captured(2).toInt();
        if (p < 1 || p > 65535)
            return false;
    }
    host = h;
    port = p;
    return true;
}

// Reads the share's settings again and passes them to the connection. An address that is empty or
// malformed leaves the host empty, which checkStart() takes as not ready and checkConnectivity()
// as offline. Before init() has made the connection, just host and port are kept.
void CloudSyncWorker::setupDavConnection()
{
    Helper *helper = Helper::instance();
    const bool https = helper->getSetting(QStringLiteral("CloudSync/UseHTTPS")).toBool();
    const QString address = helper->getSetting(QStringLiteral("CloudSync/AddressFTP")).toString();
    QString host;
    int port = 0;
    if (!address.trimmed().isEmpty() && !parseHost(address, https, host, port))
        qCWarning(lcCloud) << "CloudSync/AddressFTP is not a host name:" << address;
    m_cloudHost = host;
    m_cloudPort = port;
    if (!m_webdav)
        return;
    m_webdav->setConnectionSettings(
        https ? QWebdav::HTTPS : QWebdav::HTTP, host, QString::fromLatin1(kRootPath),
        helper->getSetting(QStringLiteral("CloudSync/User")).toString(),
        helper->getSetting(QStringLiteral("CloudSync/Password"), true, 0).toString(), port,
        helper->getSetting(QStringLiteral("CloudSync/CertificateSha256")).toString(),
        helper->getSetting(QStringLiteral("CloudSync/CaFile")).toString());
}

// Works out again whether a run may start: the host answers, the setting is on and the address is
// usable. Work is done when this turns from false to true. Turning false stops no run that is
// under way, since m_ready is asked in autoSync() alone.
void CloudSyncWorker::checkStart()
{
    qCDebug(lcCloud) << "Cloud: checkStart()";
    m_enabled = Helper::instance()->getSetting(QStringLiteral("CloudSync/Enabled")).toBool();
    setupDavConnection();
    const bool ready = m_online.load() && m_enabled && !m_cloudHost.isEmpty();
    if (ready != m_ready) {
        m_ready = ready;
        if (ready) {
            resetSync();
            qCDebug(lcCloud) << "Cloud: Ready()";
        }
    }
}

// ---- run ----

void CloudSyncWorker::autoSync()
{
    if (!m_ready) {
        qCDebug(lcCloud) << "Cloud sync not ready, aborting sync";
        return;
    }
    // Starts a run from a clean slate. Leftover items and downloads go first, so that nothing of
    // an earlier run still uses the Incoming and Outgoing folders when they are emptied.
    clearSyncState();
    resetLocalFolders();
    m_categoryErrors.clear();
    m_firstItemFailure.clear();
    m_failedItems = 0;
    m_conflictCount = 0;
    // The record of kept copies has to be loaded before the work folder is cleared, because the
    // recovery adds to it the copies it keeps.
    m_kept.load(cloudPath() + QStringLiteral("kept.json"));
    clearWorkFolder();
    {
        QMutexLocker locker(&m_textMutex);
        m_runError.clear();
    }
    // Loaded anew for the run. The category listing asks it for objects seen earlier, and
    // saveLedger() writes it after each category.
    m_ledger.load(cloudPath() + QStringLiteral("ledger.json"));
    m_ledgerFailed = false;
    setCategory(CloudSyncStore::Kits);
    m_folderAttempts = 0;
    m_folderCreations = 0;
    setState(CLOUD_ASSURE_SESSION_DIR);
}

void CloudSyncWorker::setCategory(int category)
{
    if (m_category.exchange(category) != category)
        emit categoryChanged();
}

// The one place where the state changes. It takes the run lock on leaving CLOUD_IDLE, gives it
// back on return to it, and then starts the action of the new state.
void CloudSyncWorker::setState(int state)
{
    const int old = m_stateValue.load();
    qCDebug(lcCloud).noquote() << "CloudSyncWorker Transition. OldState: " + stateName(old) +
                                      " new State: " + stateName(state) +
                                      " SyncCategory: " + QString::number(m_category.load());
    bool completed = false;
    // The lock is touched on the way out of and into CLOUD_IDLE, not between other states, so a
    // run does not lock it twice. A QMutex has to be unlocked by the thread that locked it, so
    // both changes belong in the same thread.
    if (old == CLOUD_IDLE && state != CLOUD_IDLE) {
        if (m_syncLock)
            m_syncLock->lock();
        // A share that refused a streamed upload may take one again after a change of its set-up.
        if (m_webdav)
            m_webdav->allowStreaming();
    } else if (old != CLOUD_IDLE && state == CLOUD_IDLE) {
        qCDebug(lcCloud) << "COMPLETE: CloudSync is complete. ";
        if (m_syncLock)
            m_syncLock->unlock();
        completed = true;
    }
    // The state is stored before syncComplete() goes out, so a listener already sees the worker
    // idle. enterState() can call setState() again: CLOUD_SESSION_DIR_EXISTS moves on within this
    // very call, and the signal below then reports the later state.
    m_stateValue = state;
    if (completed)
        emit syncComplete();
    enterState(state);
    emit stateStringChanged();
}

void CloudSyncWorker::listFolder(const QString &path)
{
    qCDebug(lcCloud) << "Cloud: DAV List " << path;
    // Forgets the failure of the previous listing; otherwise printList() would take a good listing
    // for a failed one. The result arrives later through the parser's signals.
    m_listingFailed = false;
    m_listingError.clear();
    if (!m_parser->listDirectory(m_webdav, path))
        endRun(tr("Sync failed: the share listing could not be started"));
}

// Starts the action that belongs to a state. States without a case need none: the queue drives
// CLOUD_SYNCING, and the idle and credentials states wait for the next run.
void CloudSyncWorker::enterState(int state)
{
    const QString session = Helper::instance()->getSessionName();
    switch (state) {
    case CLOUD_ASSURE_SESSION_DIR:
        qCDebug(lcCloud) << "Cloud: DAV List Root";
        listFolder(QStringLiteral("/"));
        break;
    case CLOUD_CREATE_SESSION_DIR:
        // A share that takes the folder but never lists it would have the run go round for ever.
        if (++m_folderCreations > kMaxFolderCreations) {
            endRun(tr("Sync failed: the share does not keep the folder %1").arg(QLatin1Char('/') + session));
            break;
        }
        qCDebug(lcCloud) << " Creating session dir: " << QLatin1Char('/') + session;
        // replyFinished() recognises the answer by this pointer. A success leads back to listing
        // the parent, so the run goes on once the folder is really listed and does not rely on the
        // answer to the request.
        m_pendingFolderCreation = m_webdav->mkdir(QLatin1Char('/') + session);
        break;
    case CLOUD_SESSION_DIR_EXISTS:
        // The first category's folder gets attempts of its own.
        m_folderAttempts = 0;
        m_folderCreations = 0;
        setState(SYNCRONIZE_ITEMS_ASSURE_DIRECTORY);
        break;
    case SYNCRONIZE_ITEMS_ASSURE_DIRECTORY:
        listFolder(QLatin1Char('/') + session + QLatin1Char('/'));
        break;
    case CLOUD_CREATE_CATEGORY_REMOTE:
        if (++m_folderCreations > kMaxFolderCreations) {
            failCategory(tr("the share does not keep the folder %1").arg(remoteCategoryPath()));
            break;
        }
        qCDebug(lcCloud) << " Creating Item dir: " << remoteCategoryPath();
        m_pendingFolderCreation =
            m_webdav->mkdir(QLatin1Char('/') + session + QLatin1Char('/') + categoryFolder());
        break;
    case CLOUD_LIST_CATEGORY_REMOTE:
        listFolder(remoteCategoryPath());
        break;
    case CLOUD_DOWNLOAD_META:
        startMetaDownloads();
        break;
    case CLOUD_MERGE_META:
        qCDebug(lcCloud) << "Cloud: Merge Meta Data now";
        // CLOUD_SYNCING has to be set before the queue is built, because buildSyncQueue() ends in
        // workQueue(), which returns at once in another state.
        setState(CLOUD_SYNCING);
        // Remote items have to be queued before local ones. addItem() can give a queued remote
        // item its local side, but drops a remote item that comes after a local one of the same
        // id, and the share's copy would then go unnoticed.
        indexDownLoadComplete();
        buildSyncQueue();
        break;
    default:
        break;
    }
}

// Notes the failure for printList(), which decides about a retry. printError() may move the run to
// CLOUD_CREDENTIALS_WRONG; the listing is then ignored, as that state does not wait for one.
void CloudSyncWorker::listingFailed(QString errorMsg)
{
    m_listingFailed = true;
    m_listingError = errorMsg;
    printError(errorMsg);
}

// Takes a finished listing and picks the next state by what the current one was looking for. A
// listing that arrives in another state belongs to a step the run has left.
void CloudSyncWorker::printList()
{
    const int state = m_stateValue.load();
    if (state != CLOUD_ASSURE_SESSION_DIR && state != SYNCRONIZE_ITEMS_ASSURE_DIRECTORY &&
        state != CLOUD_LIST_CATEGORY_REMOTE)
        return;
    if (m_listingFailed) {
        retryOrGiveUp(state, m_listingError);
        return;
    }
    const QList<WebdavListEntry> entries = m_parser->currentItems();
    auto hasFolder = [&entries](const QString &name) {
        for (const WebdavListEntry &entry : entries) {
            // A plain file of the same name does not count as the folder, and the comparison is
            // case-sensitive.
            if (entry.dir && entry.name == name)
                return true;
        }
        return false;
    };
    if (state == CLOUD_ASSURE_SESSION_DIR) {
        if (hasFolder(Helper::instance()->getSessionName())) {
            qCDebug(lcCloud) << "session directory exists: ";
            setState(CLOUD_SESSION_DIR_EXISTS);
        } else {
            setState(CLOUD_CREATE_SESSION_DIR);
        }
    } else if (state == SYNCRONIZE_ITEMS_ASSURE_DIRECTORY) {
        setState(hasFolder(categoryFolder()) ? CLOUD_LIST_CATEGORY_REMOTE : CLOUD_CREATE_CATEGORY_REMOTE);
    } else {
        QSet<quint64> listed;
        // A listed size is cut to 2^62 before the cast to qint64. A larger number could otherwise
        // turn negative, and CloudSyncObject uses -1 for an archive without a listed size.
        m_listedArchiveSizes.clear();
        for (const WebdavListEntry &entry : entries) {
            if (entry.dir)
                continue;
            if (const quint64 id = objectFileId(entry.name, QLatin1String(".json"))) {
                m_remoteMetaNames.insert(entry.name);
                listed.insert(id);
            } else if (const quint64 archive = objectFileId(entry.name, QLatin1String(".zip"))) {
                // What a download of it may bring.
                if (entry.sizeKnown)
                    m_listedArchiveSizes.insert(archive, qint64(qMin<quint64>(entry.size, quint64(1) << 62)));
            } else {
                qCInfo(lcCloud) << "Skipping a file of the share that is no object's file:" << entry.name;
            }
        }
        // An object the last runs saw on the share but this listing leaves out
        // is not new to the share: its meta file is asked for by name.
        m_unlistedMeta.clear();
        for (const quint64 id : m_ledger.ids(categoryFolder())) {
            if (listed.contains(id))
                continue;
            // If the ledger knows 1a and 2b but the listing shows 1a.json alone, 2b.json is
            // requested as well. A 404 then confirms that it is gone, while another failure gives
            // up the category.
            const QString name = idToHexString(id) + QStringLiteral(".json");
            m_remoteMetaNames.insert(name);
            m_unlistedMeta.insert(name);
        }
        m_metaError.clear();
        m_metaLeft = m_remoteMetaNames.size();
        // With no names to fetch, startMetaDownloads() goes straight on to merging, so an empty
        // folder on the share still gets the local objects uploaded.
        setState(CLOUD_DOWNLOAD_META);
    }
}

void CloudSyncWorker::retryOrGiveUp(int state, const QString &why)
{
    // Counts failures, not retries: with a limit of 3, two failures are retried and the third
    // gives up. The count covers the steps of a category together and starts again with the next
    // one.
    if (++m_folderAttempts >= kMaxFolderAttempts) {
        const QString reason =
            why.isEmpty() ? tr("the share does not answer. Check the connection and the share settings.")
                          : why;
        // Without the session folder no category can be synchronised, so the whole run ends. A
        // failure further down costs just the current category.
        if (state == CLOUD_ASSURE_SESSION_DIR || state == CLOUD_CREATE_SESSION_DIR)
            endRun(tr("Sync failed: %1").arg(reason));
        else
            failCategory(reason);
        return;
    }
    // Unless the run has moved on meanwhile (given up, or the credentials refused).
    const int now = m_stateValue.load();
    // now and state can differ: when creating the session folder failed, now is
    // CLOUD_CREATE_SESSION_DIR while state is CLOUD_ASSURE_SESSION_DIR, the step to go back to.
    // The timer therefore compares with now and continues with state.
    QTimer::singleShot(TimeScale::scaled(kRetryDelayMs), this, [this, now, state]() {
        if (m_stateValue.load() == now)
            setState(state);
    });
}

void CloudSyncWorker::printError(QString errorMsg)
{
    qCWarning(lcCloud).noquote() << "Cloud WebDav::errorMsg " + errorMsg + " code: " +
                                        QString::fromLatin1(
                                            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(
                                                m_webdav ? m_webdav->lastNetworkError() : 0));
    // These two errors would meet the other requests of the run as well, so it stops at once
    // instead of retrying. They are recognised by their text, which has to be the same as what
    // QWebdav reports.
    if (errorMsg == QWebdav::authenticationErrorText() || errorMsg == QWebdav::plainHttpErrorText()) {
        const int state = m_stateValue.load();
        // Several requests can fail for the same reason; the first one changes the state and the
        // rest are just logged.
        if (state != CLOUD_IDLE && state != CLOUD_CREDENTIALS_WRONG) {
            clearSyncState();
            NotificationHub::instance()->sendProgressIO(errorMsg, -1);
            setState(CLOUD_CREDENTIALS_WRONG);
        }
    }
}

void CloudSyncWorker::replyFinished(QNetworkReply *reply)
{
    // Works on a copy of the list, because an item that handles its reply may change the queue.
    // Items taken out meanwhile are skipped by the test below; they are deleted through
    // deleteLater(), so asking their id is still possible within this call.
    const QList<CloudSyncObject *> items = m_queue.values();
    for (CloudSyncObject *item : items) {
        if (m_queue.contains(item->getId()) && m_queue.value(item->getId()) == item)
            item->replyFinished(reply);
    }
    if (reply == m_pendingFolderCreation) {
        m_pendingFolderCreation = nullptr;
        // The answer may come after the run has gone on to another state, such as refused
        // credentials. It must not pull the run back then.
        const int state = m_stateValue.load();
        if (state != CLOUD_CREATE_SESSION_DIR && state != CLOUD_CREATE_CATEGORY_REMOTE)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // 405: the folder exists already (made by another client meanwhile).
        // A redirect made nothing: it is not followed.
        if ((reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) && status != 405) {
            retryOrGiveUp(
                state == CLOUD_CREATE_SESSION_DIR ? CLOUD_ASSURE_SESSION_DIR
                                                  : SYNCRONIZE_ITEMS_ASSURE_DIRECTORY,
                tr("the share did not create the folder %1 (HTTP %2)").arg(reply->url().path()).arg(status));
            return;
        }
        // Lists the parent folder again, which has to show the new folder before the run goes on.
        setState(state == CLOUD_CREATE_SESSION_DIR ? CLOUD_ASSURE_SESSION_DIR
                                                   : SYNCRONIZE_ITEMS_ASSURE_DIRECTORY);
    } else if (m_metaDownloads.contains(reply)) {
        // Taken out of the map first, which frees its slot for startMetaDownloads() below and
        // leaves this function to delete the buffer.
        const MetaDownload download = m_metaDownloads.take(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool unlisted = m_unlistedMeta.contains(download.name);
        QString unreadable;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            // One that cannot be read would leave the object looking new to the share.
            if (!readableMeta(download.name, download.buffer->data(), &unreadable))
                unreadable =
                    tr("the share's meta file %1 could not be read (%2)").arg(download.name, unreadable);
            else
                m_downloadedMeta.insert(download.name, download.buffer->data());
        } else if (unlisted && status == 404) {
            qCWarning(lcCloud) << "The share no longer has" << download.name
                               << "which an earlier run saw there";
            // Without its ledger entry the object is no longer asked for by name in later
            // listings, unless a run records it again.
            m_ledger.remove(categoryFolder(), objectFileId(download.name, QLatin1String(".json")));
        } else {
            // Without it the object would look local only and be uploaded over the share's copy.
            const QString why = reply->property(kTooLargeProperty).toBool()
                                    ? tr("larger than %1 KB").arg(kMaxMetaBytes / 1024)
                                : status != 0
                                    ? tr("HTTP %1").arg(status)
                                    : NetworkFailures::describe(reply->error(), reply->errorString());
            // The size limit is looked at before the HTTP status, because a reply aborted for its
            // size may already carry status 200 and "HTTP 200" would explain nothing. The network
            // error is used when no HTTP answer came at all.
            unreadable = tr("the share's meta file %1 could not be read (%2)").arg(download.name, why);
        }
        // The first reason is kept for the user. The other downloads still finish, and
        // startMetaDownloads() gives up the category once none is left.
        if (!unreadable.isEmpty() && m_metaError.isEmpty())
            m_metaError = unreadable;
        delete download.buffer;
        if (m_stateValue.load() == CLOUD_DOWNLOAD_META) {
            qCDebug(lcCloud) << "Dowloaded Meta File";
            startMetaDownloads();
            emit stateStringChanged();
        }
    }
}

void CloudSyncWorker::startMetaDownloads()
{
    // A few at a time: each is tiny, so the round trips dominate.
    while (m_metaDownloads.size() < kParallelMetaDownloads && !m_remoteMetaNames.isEmpty()) {
        const QString name = *m_remoteMetaNames.begin();
        m_remoteMetaNames.erase(m_remoteMetaNames.begin());
        downloadMetaFile(name);
    }
    // Counts waiting and running downloads, so the number shown drops when a file is finished and
    // not when its download starts.
    m_metaLeft = m_remoteMetaNames.size() + m_metaDownloads.size();
    if (!m_metaDownloads.isEmpty() || !m_remoteMetaNames.isEmpty())
        return;
    // Reached when the last download is done. One unreadable meta file gives up the whole category
    // before anything of it is merged.
    if (!m_metaError.isEmpty())
        failCategory(m_metaError);
    else
        setState(CLOUD_MERGE_META);
}

void CloudSyncWorker::downloadMetaFile(const QString &name)
{
    const QString remote = remoteCategoryPath() + name;
    qCDebug(lcCloud) << " Downloading Meta File: " + remote;
    // Meta files stay in memory: a run over many objects would otherwise
    // write, and the next run delete, one small file per object.
    auto *buffer = new QBuffer;
    buffer->open(QIODevice::WriteOnly);
    // The buffer belongs to the entry in m_metaDownloads and has to outlive the transfer that
    // writes into it. It is deleted when the reply is finished, in clearSyncState() or in the
    // destructor.
    QNetworkReply *reply = m_webdav->get(remote, buffer, 0);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxMetaBytes) {
            qCWarning(lcCloud) << "Remote meta file too large:" << reply->url().path();
            // Set before abort(), which emits finished() at once: replyFinished() reads the
            // property while abort() is still running.
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
    m_metaDownloads.insert(reply, {buffer, name});
}

// Tells whether a downloaded meta file can be used, before it is stored for merging. Unlike in
// parseRemoteMeta(), why must not be null here.
bool CloudSyncWorker::readableMeta(const QString &name, const QByteArray &content, QString *why)
{
    MetaEntry meta;
    if (!parseRemoteMeta(content, &meta, why))
        return false;
    // A file 1a.json whose "Id" is "2b" is refused. Merged, it would put the item under 2b and
    // leave 1a looking as if the share had nothing of it.
    if (idToHexString(meta.id) + QStringLiteral(".json") != name) {
        *why = tr("it does not describe the object it is named after");
        return false;
    }
    return true;
}

// Reads a meta file strictly: fields of a wrong shape refuse the whole file. The fields are filled
// in after the checks have passed, so on false the entry holds its default values. why may be null
// if the reason is not wanted.
bool CloudSyncWorker::parseRemoteMeta(const QByteArray &content, MetaEntry *entry, QString *why)
{
    *entry = MetaEntry();
    auto refuse = [why](const QString &reason) {
        qCWarning(lcCloud) << "Error parsing file from cloud: " << reason;
        if (why)
            *why = reason;
        return false;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(error.errorString());
    if (!doc.isObject())
        return refuse(tr("no JSON object"));
    const QJsonObject meta = doc.object();
    // A field of another shape would be read as 0 and decide wrongly: the file is not read at all.
    auto text = [&meta](const char *key, const QRegularExpression &form, QString *value) {
        // A missing key gives an undefined value, which is no string either. The numbers have to
        // be written as text: "State": "3" is accepted and "State": 3 is not.
        const QJsonValue field = meta.value(QLatin1String(key));
        if (!field.isString() || !form.match(field.toString()).hasMatch())
            return false;
        *value = field.toString();
        return true;
    };
    // Sixteen hex digits are the most a 64-bit id can have, so a longer text is refused before it
    // could overflow.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{1,16}$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,19}$"));
    // Matches any text, the empty one included: the label merely has to be a string.
    static const QRegularExpression anything(QStringLiteral("^"));
    QString id, changed, label, state;
    if (!text("Id", hex, &id))
        return refuse(tr("its \"Id\" is missing or no hexadecimal text"));
    if (!text("LocalChangeTime", decimal, &changed))
        return refuse(tr("its \"LocalChangeTime\" is missing or no decimal text"));
    if (!text("Label", anything, &label))
        return refuse(tr("its \"Label\" is missing or no text"));
    if (!text("State", decimal, &state))
        return refuse(tr("its \"State\" is missing or no decimal text"));
    bool timeOk = false;
    // Nineteen digits can still exceed a qint64, whose largest value is 9223372036854775807.
    // "9999999999999999999" fits the pattern but fails here.
    const qint64 time = changed.toLongLong(&timeOk);
    const uint stateValue = state.toUInt();
    if (!timeOk || time < 0)
        return refuse(tr("its \"LocalChangeTime\" %1 is out of range").arg(changed));
    // toUInt() returns 0 when the number does not fit, so "4294967296" would pass as state 0. The
    // length test catches it; the value test refuses 256 to 999, which would be cut off in a
    // quint8.
    if (state.size() > 3 || stateValue > 255)
        return refuse(tr("its \"State\" %1 is no state").arg(state));
    entry->id = idFromHexString(id);
    // 0 means "no id" in objectFileId(), so it cannot name an object.
    if (entry->id == 0)
        return refuse(tr("its \"Id\" is 0"));
    entry->changeTime = quint64(time);
    entry->state = quint8(stateValue);
    // The digest covers the bytes as downloaded, not the parsed fields, so a file that differs
    // merely in its label or spacing gets another digest.
    entry->digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    return true;
}

QByteArray CloudSyncWorker::remoteMeta(quint64 id) const
{
    // The bytes as they came from the share; empty when the current category has no meta file for
    // this id.
    return m_remoteMetaById.value(id);
}

// Turns the downloaded meta files into queue items that have just a remote side. The local sides
// follow in buildSyncQueue().
void CloudSyncWorker::indexDownLoadComplete()
{
    qCDebug(lcCloud) << "---CloudSync merging remote meta files of" << categoryFolder() << "---";
    m_remoteMetaById.clear();
    for (auto it = m_downloadedMeta.cbegin(); it != m_downloadedMeta.cend(); ++it) {
        MetaEntry meta;
        // A meta file must describe the object it is named after.
        if (!parseRemoteMeta(it.value(), &meta) ||
            it.key() != idToHexString(meta.id) + QStringLiteral(".json")) {
            qCWarning(lcCloud) << "Ignoring remote meta file that does not match its name:" << it.key();
            continue;
        }
        // The content is stored before the item is queued, so remoteMeta() already answers for it
        // when the item starts to work.
        m_remoteMetaById.insert(meta.id, it.value());
        addItem(new CloudSyncObject(m_webdav, this, meta.id, meta.changeTime, meta.state));
    }
    m_downloadedMeta.clear();
}

void CloudSyncWorker::buildSyncQueue()
{
    const int category = m_category.load();
    const QList<Storable *> objects = m_store ? m_store->localObjects(category) : QList<Storable *>();
    const char *what = category == CloudSyncStore::Devices ? " Added DEVICE sync item to queue: "
                       : category == CloudSyncStore::Kits  ? " Added KIT sync item to queue: "
                                                           : " Added DATA sync item to queue: ";
    for (Storable *object : objects) {
        if (!object)
            continue;
        qCDebug(lcCloud) << what << idToHexString(object->getId());
        addItem(new CloudSyncObject(m_webdav, this, object));
    }
    qCDebug(lcCloud) << " SyncObjects before working queue:" << m_queue.size();
    // Called even with an empty queue, since workQueue() is also what finishes the category and
    // goes on to the next.
    workQueue();
}

// Takes over the item and keeps one per id. If the share has 1a.json and there is a local object
// 1a, the remote item receives the local object and the second item is discarded. The caller must
// not use the item afterwards, as it may be due for deletion.
void CloudSyncWorker::addItem(CloudSyncObject *item)
{
    auto it = m_queue.find(item->getId());
    if (it == m_queue.end()) {
        m_queue.insert(item->getId(), item);
        m_queueSize = m_queue.size();
        emit stateStringChanged();
        return;
    }
    if (!it.value()->hasLocalObject() && item->hasLocalObject()) {
        // The remote item of this id gets its local side.
        it.value()->setLocalObject(item->localObject());
    }
    item->deleteLater();
}

// Called once to begin the queue and again after an item's syncDone(). It takes a finished item
// off the front, then starts the next one or, with the queue empty, closes the category.
void CloudSyncWorker::workQueue()
{
    qCDebug(lcCloud) << "CloudSync work Queue. SyncObjects: " << m_queue.size();
    if (m_stateValue.load() != CLOUD_SYNCING)
        return;
    if (!m_queue.isEmpty()) {
        // An item stays at the front while it works, so its state tells why this call came: SYNCED
        // or FAILED means it is done, anything else that it has yet to be started.
        CloudSyncObject *first = m_queue.first();
        const int itemState = first->getSyncState();
        if (itemState == CloudSyncObject::SYNCED || itemState == CloudSyncObject::FAILED) {
            qCDebug(lcCloud) << " Remove sync item from queue: " << first->hexId();
            if (itemState == CloudSyncObject::FAILED) {
                ++m_failedItems;
                // The result text names the first failure as an example and gives the others as a
                // number, so just one reason is kept.
                if (m_firstItemFailure.isEmpty()) {
                    const QString why = first->failure();
                    m_firstItemFailure = tr("%1 %2: %3")
                                             .arg(categoryText(m_category.load()), first->hexId(),
                                                  why.isEmpty() ? tr("its transfer failed") : why);
                }
            }
            m_queue.erase(m_queue.begin());
            m_queueSize = m_queue.size();
            first->disconnect(this);
            first->deleteLater();
            emit stateStringChanged();
        }
        if (!m_queue.isEmpty()) {
            CloudSyncObject *next = m_queue.first();
            // The queued connection lets start() return before this function runs again. With a
            // direct one, a long row of items that finish at once would nest a call for each of
            // them. The unique flag keeps a repeated call from connecting the same item twice.
            connect(next, &CloudSyncObject::syncDone, this, &CloudSyncWorker::workQueue,
                    static_cast<Qt::ConnectionType>(Qt::UniqueConnection | Qt::QueuedConnection));
            next->start();
            const int done = categoryIndex(m_category.load());
            // Half a step stands for a category in progress: Devices, at position 1, reports (1 +
            // 0.5) / 3 = 0.5.
            NotificationHub::instance()->sendProgressIO(getStateString(), (done + 0.5) / 3.0);
            return;
        }
    }

    const int category = m_category.load();
    qCDebug(lcCloud) << "Checking next category, current: " << category;
    // The ledger is saved before the owner re-reads the files, and the re-reading happens even if
    // saving failed, because the items may have changed files already. After a failure
    // saveLedger() has ended the run, so no next category may start.
    const bool recorded = saveLedger();
    if (m_store)
        m_store->reloadCategory(category);
    if (recorded)
        nextCategory();
}

// Returns false when the run is over: endRun() has then been called and the state is idle, so a
// caller must not go on with the run. m_ledgerFailed keeps endRun() from trying to save again.
bool CloudSyncWorker::saveLedger()
{
    if (m_ledger.save())
        return true;
    // Without the record the next run cannot tell which side changed: the run stops and failed.
    m_ledgerFailed = true;
    endRun(tr("Sync failed: %1").arg(ledgerFailure()));
    return false;
}

QString CloudSyncWorker::ledgerFailure() const
{
    return tr("the record of what was synchronised could not be written (%1)").arg(m_ledger.errorString());
}

// Gives up one category and lets the run go on with the next. The reason goes into the result text
// at the end of the run.
void CloudSyncWorker::failCategory(const QString &why)
{
    qCWarning(lcCloud).noquote() << "Cloud sync of" << categoryFolder() << "given up:" << why;
    m_categoryErrors << categoryText(m_category.load()) + QStringLiteral(": ") + why;
    // Its items, meta files and transfers go; nothing of it was changed on either side.
    clearSyncState();
    if (saveLedger())
        nextCategory();
}

// Moves on in kCategoryOrder with fresh counts of attempts and folder creations. After the last
// category it puts the collected errors together and ends the run.
void CloudSyncWorker::nextCategory()
{
    const int index = categoryIndex(m_category.load());
    if (index + 1 < 3) {
        setCategory(kCategoryOrder[index + 1]);
        m_folderAttempts = 0;
        m_folderCreations = 0;
        NotificationHub::instance()->sendProgressIO(getStateString(), (index + 1) / 3.0);
        setState(SYNCRONIZE_ITEMS_ASSURE_DIRECTORY);
        return;
    }
    QString result;
    // Given-up categories come first in the text, and failed items are added as "other errors".
    // With neither, the text stays empty, which endRun() takes as success.
    if (!m_categoryErrors.isEmpty()) {
        result = tr("Sync failed: %1").arg(m_categoryErrors.join(QStringLiteral("; ")));
        if (m_failedItems.load() > 0)
            result += tr("; %1 other errors (first: %2)").arg(m_failedItems.load()).arg(m_firstItemFailure);
    } else if (m_failedItems.load() > 0) {
        result =
            tr("Sync finished with %1 errors (first: %2)").arg(m_failedItems.load()).arg(m_firstItemFailure);
    }
    endRun(result);
}

// The common end of a run, whether it finished or broke off; an empty error means success. The
// order matters: the result is put together from the counters, then stored, and the return to idle
// comes last.
void CloudSyncWorker::endRun(const QString &error)
{
    if (m_parser && m_parser->isBusy())
        m_parser->abort();
    // What did happen is recorded however the run ends; a run whose record is not written failed.
    QString result = error;
    if (!m_ledgerFailed && !m_ledger.save()) {
        const QString why = ledgerFailure();
        // saveLedger() may already have put this reason into the error, so it is not added a
        // second time.
        if (!result.contains(why))
            result = result.isEmpty() ? tr("Sync failed: %1").arg(why) : result + QStringLiteral("; ") + why;
    }
    // Every copy kept since the last run that said so: this run's conflicts, and copies an
    // interrupted run or install kept.
    m_conflictCount = m_kept.made();
    // A run with no errors and 2 kept copies ends with "Sync finished, 2 conflicts (...)". As the
    // text is then not empty, it is logged and reported like a failure, with -1 as progress.
    if (m_conflictCount.load() > 0) {
        result += (result.isEmpty() ? tr("Sync finished") : QString()) +
                  tr(", %1 conflicts (the other copies are kept in CloudSync/Conflicts)")
                      .arg(m_conflictCount.load());
    }
    // Cleared after its number has been read, so that the next run does not report the same copies
    // again.
    if (!m_kept.clear())
        qCWarning(lcCloud) << "The kept copies reported now will be reported again";
    {
        QMutexLocker locker(&m_textMutex);
        // Has to be stored before the change to CLOUD_IDLE below, since getStateString() returns
        // it in that state and setState() tells listeners to ask.
        m_runError = result;
    }
    const bool failed = !result.isEmpty();
    clearSyncState();
    if (failed)
        qCWarning(lcCloud) << result;
    NotificationHub::instance()->sendProgressIO(failed ? result : stateText(CLOUD_IDLE), failed ? -1.0 : 1.0);
    // Comes last: it releases the run lock and emits syncComplete(), and by then the queue and the
    // downloads are gone.
    setState(CLOUD_IDLE);
}

void CloudSyncWorker::clearWorkFolder()
{
    // Only this run uses the work folder: what is there was left by a run
    // that was stopped while unpacking, and can be the only local copy of an object.
    CloudSyncInstaller::clearWorkFolder(workPath(), Helper::instance()->getBasePath(), m_categories.values(),
                                        conflictsPath(),
                                        [this](const QString &path) { return m_kept.add(path); });
}

void CloudSyncWorker::recoverInterruptedInstalls()
{
    // Recovers what an interrupted run left, without starting a run. The record is loaded first so
    // that copies kept now are added to the ones not yet reported. It clears the work folder, so
    // it must not be called while a run is using it.
    m_kept.load(cloudPath() + QStringLiteral("kept.json"));
    clearWorkFolder();
}

void CloudSyncWorker::resetLocalFolders()
{
    Helper *helper = Helper::instance();
    for (const QString &folder : {QStringLiteral("Incoming/"), QStringLiteral("Outgoing/")}) {
        // Deletes whatever an earlier run left in these two folders, so this has to happen before
        // a transfer begins. Work and Conflicts are left alone, as they can hold the single
        // remaining copy of an object.
        QDir(cloudPath() + folder).removeRecursively();
        helper->AssureDirectoryExists(cloudPath() + folder);
        helper->AssureDirectoryExists(cloudPath() + folder + QStringLiteral("Data/"));
    }
}

// Forgets the folder request without aborting it. Its answer then matches nothing in
// replyFinished() and changes no state.
void CloudSyncWorker::resetSync()
{
    m_pendingFolderCreation = nullptr;
}

// Drops the items, names and downloads of the category in progress. The error texts and counters
// of the run stay, because failCategory() calls this in the middle of a run.
void CloudSyncWorker::clearSyncState()
{
    const QList<CloudSyncObject *> items = m_queue.values();
    m_queue.clear();
    m_queueSize = 0;
    for (CloudSyncObject *item : items) {
        // deleteLater() is needed because this can be reached from replyFinished(), which may
        // still be going through the same items.
        item->disconnect(this);
        item->deleteLater();
    }
    m_remoteMetaNames.clear();
    m_unlistedMeta.clear();
    m_downloadedMeta.clear();
    m_remoteMetaById.clear();
    m_listedArchiveSizes.clear();
    m_metaLeft = 0;
    // The map is emptied before the aborts, because abort() emits finished() at once.
    // replyFinished() would otherwise find the entry, note an error, delete the buffer and start
    // further downloads.
    const QMap<QNetworkReply *, MetaDownload> downloads = m_metaDownloads;
    m_metaDownloads.clear();
    resetSync();
    for (auto it = downloads.cbegin(); it != downloads.cend(); ++it) {
        it.key()->abort();
        // Deleted after the abort, when the reply no longer writes into it.
        delete it.value().buffer;
    }
    emit stateStringChanged();
}
