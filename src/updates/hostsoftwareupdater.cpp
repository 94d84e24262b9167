/*
 * Runs the application's self-update as a state machine: fetch the index, compare build dates,
 * fetch the archive, unpack it, start the updater program and exchange records with it until the
 * application may quit. stepStateMachine acts on the current state and is entered again by
 * finished downloads, by the step timer and by its own branches. The proxy queues its calls to the
 * worker and reads the worker's values under the worker's m_lock. Init has to run on the worker
 * before a download, since it creates the downloaders. Problems with the index, the unpacking or
 * the program start lead back to Idle with a reason.
 */
#include "hostsoftwareupdater.h"

#include "archiveextractor.h"
#include "filedownloader.h"
#include "hostupdateindex.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "timescale.h"
#include "updaterhandover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

HostSoftwareUpdater::HostSoftwareUpdater(QObject *parent, bool proxy) : ThreadProxy(parent)
{
    setProxy(proxy);
    if (proxy) {
        // The worker gets no parent because Qt refuses to move an object that has one to another
        // thread; its release is therefore arranged by hand in the destructor and
        // registerWorkerThread.
        auto *workerObject = new HostSoftwareUpdater(nullptr, false);
        // Signal to signal by name: the queued deliveries carry no slot
        // object that the worker's thread would release at its end.
        connect(workerObject, SIGNAL(updaterStateChanged()), this, SIGNAL(updaterStateChanged()));
        connect(workerObject, SIGNAL(softwareVersionsChanged()), this, SIGNAL(softwareVersionsChanged()));
        connect(workerObject, SIGNAL(isOutdatedChanged()), this, SIGNAL(isOutdatedChanged()));
        registerWorkerObject(workerObject);
        // The proxy's own settings, paths and timer stay unset from here on, so code that needs
        // them has to go through worker().
        return;
    }
    KorvanHelper *helper = KorvanHelper::instance();
    m_autoUpdate = helper->getSetting(QStringLiteral("Updater/AutoUpdateToLatestVersion")).toBool();
    // Address, branch and the rest are joined as they stand, so a slash between address and branch
    // has to come from the settings: "base/" and "stable" with code name "X" on 64-bit Linux give
    // "base/stable/KorvanX/linux-x86_64".
    const QString url = helper->getSetting(QStringLiteral("Updater/HostSoftwareUrl")).toString();
    // An empty server address means updates are not configured.
    if (!url.isEmpty())
        m_remoteBase = url + helper->getSetting(QStringLiteral("Updater/RemoteBranch")).toString() +
                       QStringLiteral("/Korvan") + helper->getAppCodeName() + QLatin1Char('/') +
                       platformName();
    m_localIndexFile = helper->getHostSoftwarePath() + QStringLiteral("index.json");
    m_localArchiveFile = helper->getHostSoftwarePath() + QStringLiteral("currentUpdate.zip");
    m_tempFolder = helper->getTempPath();
    // As a child of the worker the timer changes threads together with it, which a member without
    // a parent would not do.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setInterval(TimeScale::scaled(StepIntervalMs));
    // Started when the updater program is launched, in the worker's thread: a
    // timer running here would be handed to a thread that may never start.
    m_quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
}

HostSoftwareUpdater::~HostSoftwareUpdater()
{
    if (!isProxy())
        return;
    HostSoftwareUpdater *workerObject = worker();
    if (!workerObject)
        return;
    QThread *thread = workerObject->thread();
    // A worker whose thread still runs is deleted by the thread's end.
    if (thread == QThread::currentThread() || !thread->isRunning())
        delete workerObject;
}

void HostSoftwareUpdater::registerWorkerThread(QThread *thread, QString name)
{
    // Covers the case the destructor leaves alone: when the thread ends, Qt still carries out
    // deferred deletions for the objects living in it.
    if (isProxy() && thread && worker())
        connect(thread, &QThread::finished, worker(), &QObject::deleteLater);
    ThreadProxy::registerWorkerThread(thread, name);
}

const HostSoftwareUpdater *HostSoftwareUpdater::worker() const
{
    return isProxy() ? static_cast<const HostSoftwareUpdater *>(workerObject()) : this;
}

HostSoftwareUpdater *HostSoftwareUpdater::worker()
{
    return isProxy() ? static_cast<HostSoftwareUpdater *>(workerObject()) : this;
}

QString HostSoftwareUpdater::platformName()
{
    return QSysInfo::kernelType() + QLatin1Char('-') + QSysInfo::buildCpuArchitecture();
}

void HostSoftwareUpdater::setQuitHandler(std::function<void()> handler)
{
    // m_quit is not guarded by m_lock, so the handler has to be set before the worker can reach
    // its quitting step.
    worker()->m_quit = std::move(handler);
}

int HostSoftwareUpdater::updaterState() const
{
    return worker()->state();
}

// Reads this object's own m_state. The proxy's copy never leaves Idle, so outside callers use
// updaterState(), which asks the worker.
HostSoftwareUpdater::UpdaterStates HostSoftwareUpdater::state() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_state;
}

bool HostSoftwareUpdater::isOutdated() const
{
    const HostSoftwareUpdater *w = worker();
    std::lock_guard<std::mutex> locker(w->m_lock);
    return w->m_isOutdated;
}

QString HostSoftwareUpdater::newestBuild() const
{
    const HostSoftwareUpdater *w = worker();
    std::lock_guard<std::mutex> locker(w->m_lock);
    return w->m_newestBuild;
}

QString HostSoftwareUpdater::errorString() const
{
    const HostSoftwareUpdater *w = worker();
    std::lock_guard<std::mutex> locker(w->m_lock);
    return w->m_error;
}

QJsonArray HostSoftwareUpdater::getSoftwareVersions() const
{
    const HostSoftwareUpdater *w = worker();
    std::lock_guard<std::mutex> locker(w->m_lock);
    // The array is copied while the lock is held, so the caller can walk it while the worker
    // stores a newer index.
    return w->m_remoteIndex;
}

QString HostSoftwareUpdater::getSoftwareVersionsString() const
{
    return QString::fromUtf8(QJsonDocument(getSoftwareVersions()).toJson(QJsonDocument::Indented));
}

// Each change replaces the error too: without a second argument the previous reason is cleared, so
// errorString() belongs to the current state.
void HostSoftwareUpdater::setState(UpdaterStates state, const QString &error)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_state = state;
        m_error = error;
    }
    if (!error.isEmpty())
        qCWarning(lcUpdate()) << "HostSoftwareUpdater:" << error;
    // Emitted after the lock is released: a directly connected slot that reads the state or error
    // would otherwise lock the same non-recursive mutex again and hang.
    emit updaterStateChanged();
}

void HostSoftwareUpdater::Init()
{
    if (isProxy())
        return;
    m_indexDownloader = new FileDownloader(this);
    m_indexDownloader->setLimits(MaxIndexBytes, IndexTimeoutMs);
    m_zipDownloader = new FileDownloader(this);
    m_zipDownloader->setLimits(MaxArchiveBytes, ArchiveTimeoutMs, ArchiveStallMs);
    connect(m_indexDownloader, &FileDownloader::finished, this, &HostSoftwareUpdater::indexDownloaded);
    connect(m_zipDownloader, &FileDownloader::finished, this, &HostSoftwareUpdater::zipFileDownloaded);
    m_handover = std::make_unique<UpdaterHandover>();
    // The state is still Idle at this point, so this call starts the first check for updates.
    stepStateMachine();
}

void HostSoftwareUpdater::checkForUpdate()
{
    if (isProxy()) {
        // The slot is looked up by name at run time, so renaming it means changing this string as
        // well. The call returns at once; the result arrives through the signals.
        QMetaObject::invokeMethod(worker(), "checkForUpdate", Qt::QueuedConnection);
        return;
    }
    const UpdaterStates current = state();
    // WaitingStartUpdate counts as busy too, so a check does not discard an update that is already
    // unpacked.
    if (current != Idle && current != WaitingToDownload) {
        qCInfo(lcUpdate()) << "SoftwareUpdater: not checking for update because busy...";
        return;
    }
    // Leaves WaitingToDownload and clears an old error, so that the step below takes the Idle
    // branch and fetches the index anew.
    setState(Idle);
    stepStateMachine();
}

void HostSoftwareUpdater::startDownloadUpdate()
{
    if (isProxy()) {
        QMetaObject::invokeMethod(worker(), "startDownloadUpdate", Qt::QueuedConnection);
        return;
    }
    // In this state readIndex() has found a newer build with a usable archive name;
    // downloadUpdate() itself does not test for that.
    if (state() == WaitingToDownload)
        downloadUpdate();
}

void HostSoftwareUpdater::launchUpdate()
{
    if (isProxy()) {
        QMetaObject::invokeMethod(worker(), "launchUpdate", Qt::QueuedConnection);
        return;
    }
    if (state() != WaitingStartUpdate)
        return; // nothing unpacked to start from
    // The state changes before the delay, so a second call within it fails the test above and
    // cannot launch the program twice.
    setState(StartingUpdater);
    QTimer::singleShot(TimeScale::scaled(LaunchDelayMs), this, &HostSoftwareUpdater::stepStateMachine);
}

void HostSoftwareUpdater::indexDownloaded()
{
    stepStateMachine();
}

void HostSoftwareUpdater::zipFileDownloaded()
{
    stepStateMachine();
}

void HostSoftwareUpdater::downloadUpdate()
{
    if (isProxy())
        return;
    m_downloadingFile = m_newestFile;
    // Set before the download is started, so that a start that fails can put Idle and its reason
    // last.
    setState(Downloading);
    qCInfo(lcUpdate()) << "HostSoftwareUpdater: Download Zip: " + m_downloadingFile;
    if (!m_zipDownloader->downloadVerifiedTo(QUrl(m_remoteBase + QLatin1Char('/') + m_downloadingFile),
                                             QUrl::fromLocalFile(m_localArchiveFile)))
        setState(Idle, tr("The update could not be downloaded: %1").arg(m_zipDownloader->errorString()));
}

QString HostSoftwareUpdater::readIndex()
{
    // Cleared first, so that no early return leaves the file name of a previous index behind.
    m_newestFile.clear();
    QFile file(m_localIndexFile);
    if (!file.open(QIODevice::ReadOnly))
        return tr("The downloaded update index could not be read: %1").arg(file.errorString());
    const HostUpdateIndex index = HostUpdateIndex::parse(file.read(MaxIndexBytes));
    if (!index.valid)
        return tr("The update server's index is not a list of builds; no update can be taken from it.");
    // Both dates are compared as text: own build "2024.03.01.10.00.00" against
    // "2024.03.02.08.00.00" differs first at the day, 01 before 02, and so is outdated. Equal
    // dates are not.
    const bool outdated = index.isNewerThan(KorvanHelper::instance()->buildDateHostSoftware());
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_remoteIndex = index.entries;
        m_isOutdated = outdated;
        if (outdated)
            m_newestBuild = index.newestBuild;
    }
    // Not under the lock because only the worker's steps use this name, unlike the values above,
    // which the proxy reads.
    if (outdated)
        m_newestFile = index.newestFile;
    emit isOutdatedChanged();
    emit softwareVersionsChanged();
    qCInfo(lcUpdate()) << "newestBuild:" + index.newestBuild + " file name: " + m_newestFile;
    // A newer build without a usable name is reported as a problem; there is no falling back to an
    // older entry.
    if (outdated && m_newestFile.isEmpty())
        return tr("Build %1 is published, but its archive name \"%2\" is not a plain zip file name, "
                  "so it cannot be downloaded. Ask the keeper of the update server to correct the index.")
            .arg(index.newestBuild, index.namedFile);
    return {};
}

void HostSoftwareUpdater::stepStateMachine()
{
    if (isProxy()) {
        QMetaObject::invokeMethod(worker(), "stepStateMachine", Qt::QueuedConnection);
        return;
    }
    // One snapshot decides the branch, although the branches change the state while they run.
    const UpdaterStates current = state();
    qCDebug(lcUpdate()) << "HostSoftwareUpdater: StepStateMachine, state: " << current;
    switch (current) {
    case Idle:
        qCInfo(lcUpdate()) << "HostSoftwareUpdater: Idle";
        if (m_remoteBase.isEmpty()) {
            setState(Idle, tr("No update server is configured."));
            return;
        }
        // Has to precede the request: the finished download steps the machine again, and only this
        // state makes that step read the index.
        setState(CheckingForUpdate);
        if (!m_indexDownloader->downloadTo(QUrl(m_remoteBase + QStringLiteral("/index.json")),
                                           QUrl::fromLocalFile(m_localIndexFile)))
            setState(Idle,
                     tr("The update server could not be reached: %1").arg(m_indexDownloader->errorString()));
        break;
    case CheckingForUpdate:
        qCInfo(lcUpdate()) << "HostSoftwareUpdater: CheckingForUpdate";
        if (const QString problem = readIndex(); !problem.isEmpty()) {
            setState(Idle, problem);
        } else if (!isOutdated()) {
            setState(Idle);
            qCInfo(lcUpdate()) << "HostSoftwareUpdater: Software is up to date.";
        } else if (m_autoUpdate) {
            qCInfo(lcUpdate()) << "HostSoftwareUpdater: Updating to newest version.";
            downloadUpdate();
        } else {
            setState(WaitingToDownload);
        }
        break;
    case Downloading:
        qCInfo(lcUpdate()) << "HostSoftwareUpdater: Download Zip done: " + m_downloadingFile;
        // Removes what an earlier unpacking left, so that files of two builds do not mix;
        // startExtracting() creates the folder again.
        QDir(m_tempFolder).removeRecursively();
        setState(Extracting);
        stepStateMachine();
        break;
    case Extracting:
        startExtracting();
        break;
    case StartingUpdater:
        startUpdaterProgram();
        break;
    case WaitingToConnect:
        // Flags read in one tick take effect in the next. If the first tick reads both as true,
        // the second moves to UpdaterConnected and the third quits, about three seconds after the
        // launch at an unscaled interval.
        if (m_updaterConnected) {
            qCInfo(lcUpdate()) << "HostSoftwareUpdater: Connected!";
            setState(UpdaterConnected);
        } else {
            qCDebug(lcUpdate()) << "HostSoftwareUpdater: Polling updatelauncher, wait to connect.";
            // Repeated at each tick until the updater answers, so a write that fails is simply
            // tried again; its result is not needed here.
            writeHostRecord();
            readUpdaterRecord();
        }
        break;
    case UpdaterConnected:
        if (m_hostMayQuit) {
            qCInfo(lcUpdate()) << "HostSoftwareUpdater: Quitting now...";
            // Stopped first, because the quit is only queued by default and a further tick would
            // request it again.
            m_stepTimer->stop();
            m_quit();
        } else {
            qCDebug(lcUpdate()) << "HostSoftwareUpdater: not shutting down...";
            readUpdaterRecord();
        }
        break;
    case WaitingToDownload:
    case WaitingStartUpdate:
        break;
    }
}

void HostSoftwareUpdater::startExtracting()
{
    qCInfo(lcUpdate()) << "HostSoftwareUpdater: Extracting Zip: " + m_downloadingFile;
    const QString archive = m_localArchiveFile;
    const QString target = m_tempFolder;
    const QString staging = KorvanHelper::instance()->getHostSoftwarePath();
    // The worker has a thread of its own: unpacking here keeps the GUI
    // thread free and leaves nothing running that could outlive the worker.
    QDir().mkpath(target);
    const ArchiveExtractor::Result result =
        ArchiveExtractor::extract(archive, target, staging, MaxUnpackedBytes);
    extractionEnded(result.ok, result.error);
}

void HostSoftwareUpdater::extractionEnded(bool ok, const QString &error)
{
    if (!ok) {
        setState(Idle, tr("The update could not be unpacked: %1").arg(error));
        return;
    }
    // With automatic updates the step below launches the program at once; otherwise it does
    // nothing and the machine rests until launchUpdate().
    setState(m_autoUpdate ? StartingUpdater : WaitingStartUpdate);
    stepStateMachine();
}

void HostSoftwareUpdater::startUpdaterProgram()
{
    const QString folder = m_tempFolder + QDir::separator() + QStringLiteral("bin");
    const QString program = folder + QDir::separator() + UpdaterProgram;
    // Archives carry no file modes through the extraction.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ReadOwner);
    // Started detached so that it outlives this application, which quits during the handover.
    if (!QProcess::startDetached(program, {}, folder)) {
        setState(Idle, tr("The updater program %1 could not be started.").arg(program));
        return;
    }
    // Answers read during an earlier launch must not count for this one.
    m_updaterConnected = false;
    m_hostMayQuit = false;
    setState(WaitingToConnect);
    // A second connection would run two steps per timeout, so it is made once, however often the
    // program is launched.
    if (!m_stepTimerConnected) {
        connect(m_stepTimer, &QTimer::timeout, this, &HostSoftwareUpdater::stepStateMachine);
        m_stepTimerConnected = true;
    }
    m_stepTimer->start();
}

void HostSoftwareUpdater::writeHostRecord()
{
    UpdaterHandover::Record record;
    record.insert(UpdaterHandover::UnpackedFolder, m_tempFolder);
    record.insert(UpdaterHandover::BinFolder, QCoreApplication::applicationDirPath());
    record.insert(UpdaterHandover::Valid, true);
    record.insert(UpdaterHandover::ApplicationPath, QCoreApplication::applicationFilePath());
    m_handover->writeHostRecord(record);
}

void HostSoftwareUpdater::readUpdaterRecord()
{
    UpdaterHandover::Record record;
    // Without a segment to read, both flags keep their values. A record that lacks a key, such as
    // the empty one from unreadable bytes, sets that flag to false.
    if (!m_handover->readUpdaterRecord(&record))
        return;
    m_updaterConnected = record.value(UpdaterHandover::UpdaterConnected).toBool();
    m_hostMayQuit = record.value(UpdaterHandover::HostMayQuit).toBool();
}
