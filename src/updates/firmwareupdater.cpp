/*
 * Fetches the newest firmware image and flashes it, or a file chosen by hand, onto devices through
 * their bootloader. The fetch runs in two steps, index then image, tracked by m_fetch; a non-zero
 * m_updateRevision means the image has arrived. The update follows m_pollingState: 0 looks for
 * devices to update, 1 restarts and flashes them, 2 waits for them to come back, and
 * finishUpdate() leads back to 0. The polling timer drives the states, so setEnabled(true) has to
 * precede start(). m_portProgress marks the ports a run has taken, and m_waitTimer ends a run that
 * gets stuck.
 */
#include "firmwareupdater.h"

#include "bootloaderserialquery.h"
#include "commands.h"
#include "devicemanager.h"
#include "filedownloader.h"
#include "firmwareimagename.h"
#include "interfacemanager.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "notificationhub.h"
#include "serialportlist.h"
#include "timescale.h"
#include "usbcommunication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString IndexName = QStringLiteral("index.txt");

} // namespace

FirmwareUpdater::FirmwareUpdater(DeviceManager *deviceManager, MeasurementController *measurementController,
                                 QObject *parent)
    : AppController(deviceManager, nullptr, parent), m_devices(deviceManager)
{
    KorvanHelper *helper = KorvanHelper::instance();
    m_variant = helper->getFirmwareVariant();
    m_localFolder = helper->getFirmwarePath();
    // Base and branch are joined without a separator, so the slash between them has to come from
    // the settings. The slash after the variant makes resolved() append a file name instead of
    // replacing the variant.
    const QString base = helper->getSetting(QStringLiteral("Updater/FirmwareUrl")).toString();
    // An empty server address means updates are not configured.
    if (!base.isEmpty())
        m_firmwareFolder = QUrl(base + helper->getSetting(QStringLiteral("Updater/RemoteBranch")).toString() +
                                QLatin1Char('/') + m_variant + QLatin1Char('/'));
    m_pollingTimer.setInterval(TimeScale::scaled(PollingIntervalMs));
    // Single shot, because pollingTasks() starts it again after its work: a slow poll delays the
    // next one instead of piling up.
    m_pollingTimer.setSingleShot(true);
    m_progressTimer.setInterval(TimeScale::scaled(ProgressIntervalMs));
    m_rebootTimer.setInterval(TimeScale::scaled(RebootIntervalMs));
    connect(&m_pollingTimer, &QTimer::timeout, this, &FirmwareUpdater::pollingTasks);
    connect(&m_progressTimer, &QTimer::timeout, this, &FirmwareUpdater::reportProgressToGUI);
    connect(&m_rebootTimer, &QTimer::timeout, this, &FirmwareUpdater::rebootNextDeviceToBootloader);
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &FirmwareUpdater::waitTimedOut);
    m_downloader = new FileDownloader(this);
    // One downloader serves both steps, so m_fetch decides which one has just ended.
    connect(m_downloader, &FileDownloader::finished, this, [this] {
        if (m_fetch == Fetch::Index)
            indexFetched();
        else if (m_fetch == Fetch::Image)
            imageFetched();
    });
    connect(m_downloader, &FileDownloader::failed, this, &FirmwareUpdater::fetchFailed);
}

FirmwareUpdater::~FirmwareUpdater()
{
    // The transfers are also children of this object; deleting them here removes them from the
    // parent, so QObject does not delete them a second time.
    qDeleteAll(m_transfers);
}

// Resets the state to 0 whichever way it is called, so calling it after start() would take the run
// out of its flashing or waiting state.
void FirmwareUpdater::setEnabled(bool enable)
{
    m_pollingState = 0;
    m_polling = enable;
    if (enable)
        m_pollingTimer.start();
    else
        m_pollingTimer.stop();
}

void FirmwareUpdater::setAutomatic(bool automatic)
{
    m_automatic = automatic;
}

QString FirmwareUpdater::getUpdateRevision() const
{
    // The number is not padded: without a fetched image the text is "0" followed by the variant.
    return QString::number(m_updateRevision) + m_variant;
}

bool FirmwareUpdater::downloadFile(QUrl url, QUrl saveAs)
{
    // Each call gets a downloader of its own, so it neither waits for nor disturbs the firmware
    // fetch in m_downloader. It is released with deleteLater() because the lambdas run inside its
    // own signal.
    auto *downloader = new FileDownloader(this);
    downloader->setLimits(MaxIndexBytes, IndexTimeoutMs);
    connect(downloader, &FileDownloader::finished, this, [this, downloader, saveAs] {
        downloader->deleteLater();
        emit fileDownloaded(saveAs, true);
    });
    connect(downloader, &FileDownloader::failed, this, [this, downloader, saveAs] {
        downloader->deleteLater();
        emit fileDownloaded(saveAs, false);
    });
    return downloader->start(url, saveAs, false);
}

bool FirmwareUpdater::isFetching() const
{
    return m_fetch != Fetch::None;
}

// True means a fetch is under way and latestFirmwareFetched() will bring its result. The early
// exits with false emit no such signal; apart from variant "NONE", they leave their reason in the
// check error.
bool FirmwareUpdater::downloadLatestFirmware()
{
    // A second opening of the dialog while the first fetch runs waits for that one.
    if (isFetching())
        return true;
    // Cleared until the new image has arrived, so a failed fetch cannot leave an older revision on
    // offer.
    m_updateRevision = 0;
    if (m_variant == QLatin1String("NONE"))
        return false;
    if (!m_firmwareFolder.isValid() || m_firmwareFolder.isEmpty()) {
        qCInfo(lcUpdate()) << "No firmware server configured for variant" << m_variant;
        setCheckError(tr("No firmware server is configured: its address (Updater/FirmwareUrl in the settings "
                         "file) is empty."));
        return false;
    }
    if (!QDir().mkpath(m_localFolder)) {
        qCWarning(lcUpdate()) << "Could not create directory: " + m_localFolder;
        setCheckError(tr("The firmware cannot be stored in %1. Check that the folder is writable.")
                          .arg(QDir::toNativeSeparators(m_localFolder)));
        return false;
    }
    setCheckError(QString());
    m_fetch = Fetch::Index;
    m_downloader->setLimits(MaxIndexBytes, IndexTimeoutMs);
    return m_downloader->start(m_firmwareFolder.resolved(QUrl(IndexName)),
                               QUrl::fromLocalFile(m_localFolder + IndexName), false);
}

void FirmwareUpdater::indexFetched()
{
    // An index that cannot be opened is treated as an empty one: the name becomes "-", the
    // revision 0, and the branch below reports it.
    QFile index(m_localFolder + IndexName);
    const QByteArray text = index.open(QIODevice::ReadOnly) ? index.read(MaxIndexBytes) : QByteArray();
    // Only a name of our own variant is fetched: it becomes a local path.
    QString name;
    m_fetchedRevision = FirmwareImageName::newestInIndex(text, m_variant, &name);
    if (m_fetchedRevision == 0) {
        m_fetch = Fetch::None;
        const QString why =
            QStringLiteral("the firmware index names no image of variant ") + m_variant + ": " + name;
        qCWarning(lcUpdate()) << "Newest firmware not fetched:" << why;
        setCheckError(tr("The firmware server at %1 lists no firmware for these sensors (%2). Check its "
                         "address.")
                          .arg(m_firmwareFolder.toDisplayString(), m_variant));
        emit latestFirmwareFetched(false, why);
        return;
    }
    // Runs inside the downloader's finished() signal. start() ignores calls while a download is
    // running, so this relies on the downloader being idle before it emits.
    m_fetch = Fetch::Image;
    m_downloader->setLimits(USBcommunication::MaxImageBytes, ImageTimeoutMs);
    // The name has matched the pattern of this variant, so it equals what
    // FirmwareImageName::make() builds from the revision. startTransfer() depends on that to find
    // the file again.
    m_downloader->start(m_firmwareFolder.resolved(QUrl(name)), QUrl::fromLocalFile(m_localFolder + name),
                        true);
}

void FirmwareUpdater::imageFetched()
{
    // Has to be cleared before checkUpdatableDevices() below, which returns at once while a fetch
    // is running.
    m_fetch = Fetch::None;
    // Taken over only now that the verified image is stored, so a revision on offer has a file to
    // flash.
    m_updateRevision = m_fetchedRevision;
    emit latestFirmwareFetched(true, QString());
    // The open dialog learns of the update at once, not at the next poll.
    if (m_polling && m_pollingState == 0)
        checkUpdatableDevices();
}

void FirmwareUpdater::fetchFailed(const QString &why)
{
    // Read before m_fetch is reset, since the step that failed decides which message is shown.
    const bool index = m_fetch == Fetch::Index;
    m_fetch = Fetch::None;
    qCWarning(lcUpdate()) << "Newest firmware not fetched:" << why;
    // Said as the host-software check says it, with what to check.
    if (index)
        setCheckError(tr("The firmware server could not be reached: %1. Check its address (%2) and the "
                         "network connection.")
                          .arg(why, m_firmwareFolder.toDisplayString()));
    else
        setCheckError(tr("The newest firmware could not be downloaded: %1. Check the network connection "
                         "and open the updater again.")
                          .arg(why));
    emit latestFirmwareFetched(false, why);
    // The open dialog learns of it at once, not at the next poll.
    if (m_polling && m_pollingState == 0)
        checkUpdatableDevices();
}

void FirmwareUpdater::setCheckError(const QString &text)
{
    if (text == m_checkError)
        return;
    m_checkError = text;
    emit checkErrorChanged();
}

void FirmwareUpdater::checkUpdatableDevices()
{
    // While the newest image is fetched nothing is known yet: the dialog keeps saying it checks.
    if (isFetching())
        return;
    // Rebuilt on each check. In automatic mode start() copies this list, so the devices updated
    // are those found by the last check.
    m_updatableDevices.clear();
    NotificationHub *hub = NotificationHub::instance();
    if (m_variant == QLatin1String("NONE")) {
        // A count of 0 comes with a text that tells the cases apart: "NONE" for no variant, "0"
        // for no fetched image, otherwise the revision on offer.
        hub->sendUpdatableDevices(0, QStringLiteral("NONE"));
        return;
    }
    if (m_updateRevision == 0) {
        hub->sendUpdatableDevices(0, QStringLiteral("0"));
        return;
    }
    const QList<quint64> serials = m_devices->getConnectedDeviceSerials();
    for (const quint64 serial : serials) {
        const QString firmware = m_devices->deviceFirmware(serial);
        // An unreadable firmware text gives 0, which would count as older than any image; the test
        // below therefore excludes it explicitly.
        const quint64 revision = FirmwareImageName::deviceRevision(firmware);
        // Only older firmware is replaced: a newer one stays, no silent downgrade.
        if (revision != 0 && revision < m_updateRevision &&
            FirmwareImageName::deviceVariant(firmware) == m_variant) {
            qCInfo(lcUpdate()) << "Device" << QString::number(serial, 16) << "can be updated from" << revision
                               << "to" << m_updateRevision;
            m_updatableDevices.append(serial);
        }
    }
    hub->sendUpdatableDevices(m_updatableDevices.size(), getUpdateRevision());
}

bool FirmwareUpdater::setManualUpdateFile(QString file)
{
    const QString path = QUrl(file).isLocalFile() ? QUrl(file).toLocalFile() : QUrl(file).path();
    // completeSuffix() takes everything after the first dot, so the name may hold no dot other
    // than the one before "bin".
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // Any existing image file will do (an expert may flash a build of their own); an empty one or
    // one larger than the device's flash is no image.
    if (info.completeSuffix() != QLatin1String("bin") || !info.isFile() ||
        info.size() > USBcommunication::MaxImageBytes || info.size() == 0) {
        qCWarning(lcUpdate()) << "File not valid. Aborting firmware update... " + folder;
        return false;
    }
    m_manualUpdateFile = file;
    // Named as published, the file tells which revision the devices come back with.
    m_manualRevision = FirmwareImageName::revisionOf(info.fileName(), m_variant);
    KorvanHelper::instance()->setSetting(QStringLiteral("LastManualFirmwarePath"), folder);
    qCInfo(lcUpdate()) << "Set manual firmware update file to:" + folder;
    return true;
}

QStringList FirmwareUpdater::bootloaderPorts() const
{
    // A port that the interface manager has connected is in use and is left out; without a manager
    // every port with the bootloader's IDs is listed.
    InterfaceManager *links = m_devices->getInterfaceManager();
    QStringList ports;
    const QList<ListedSerialPort> listed = SerialPortList::available();
    for (const ListedSerialPort &port : listed) {
        if (port.is(BootloaderVendorId, BootloaderProductId) &&
            !(links && links->isInterfaceConnected(port.name)))
            ports.append(port.name);
    }
    return ports;
}

// Begins a run with all per-run records cleared. The work itself happens later: m_rebootTimer
// sends devices into their bootloader while the polls pick up the ports that appear.
void FirmwareUpdater::start()
{
    m_pollingState = 1;
    qDeleteAll(m_transfers);
    m_transfers.clear();
    m_portProgress.clear();
    m_failedAttempts.clear();
    m_bootloadersAtStart.clear();
    if (m_automatic) {
        m_rebootList = m_updatableDevices;
        m_expectedDevices = m_rebootList.size();
    } else {
        m_rebootList = m_devices->getConnectedDeviceSerials();
        // Devices already in their bootloader have no known serial yet, so they are remembered by
        // port name and startTransfer() admits them by it. Two connected devices and one waiting
        // make three expected.
        const QStringList waiting = bootloaderPorts();
        m_bootloadersAtStart = QSet<QString>(waiting.begin(), waiting.end());
        m_expectedDevices = m_rebootList.size() + waiting.size();
    }
    if (!m_rebootList.isEmpty()) {
        m_rebootIndex = 0;
        m_rebootTimer.start();
    }
    // Covers the time until the first transfer. startTransfer() and reportProgress() start it
    // again, so it runs out only when neither happens for a whole interval.
    m_waitTimer.start(TimeScale::scaled(StallTimeoutMs));
}

// Restarts one device per timer tick, which spreads the restarts over time.
void FirmwareUpdater::rebootNextDeviceToBootloader()
{
    if (m_rebootIndex < m_rebootList.size()) {
        auto *reboot = new Reboot(m_rebootList.at(m_rebootIndex), 1);
        // A message that was not accepted still belongs to this method and is deleted here. The
        // index moves on regardless, so that device is not asked a second time.
        if (!scheduleMessage(reboot))
            delete reboot;
        ++m_rebootIndex;
    }
    if (m_rebootIndex >= m_rebootList.size())
        m_rebootTimer.stop();
}

void FirmwareUpdater::pollingTasks()
{
    switch (m_pollingState) {
    case 0:
        qCDebug(lcUpdate()) << "FW updater checks for automatically updatable devices";
        checkUpdatableDevices();
        break;
    case 1:
        qCDebug(lcUpdate()) << "FW updater starts updates for devices in bootloader";
        listAndFlashDevicesInBootloader();
        break;
    case 2:
        qCDebug(lcUpdate()) << "FW updater checks if all devices rebooted after firmware update";
        checkRebootedDevices();
        break;
    default:
        break;
    }
    // Starts the timer again after the work, whatever state the work has left behind; once polling
    // is disabled the chain ends here.
    if (m_polling)
        m_pollingTimer.start();
}

void FirmwareUpdater::listAndFlashDevicesInBootloader()
{
    const QStringList ports = bootloaderPorts();
    for (const QString &port : ports) {
        if (m_portProgress.contains(port))
            continue;
        // Entered before the bootloader has answered, so the next poll does not query the same
        // port again. Removing the entry is what releases a port for another try.
        m_portProgress.insert(port, 0.0);
        startUpdate(port);
    }
}

void FirmwareUpdater::startUpdate(QString portName)
{
    // Both modes ask the bootloader who it is: only devices this update
    // restarted (or, manually, found waiting in their bootloader) are
    // flashed. The answer comes later; the GUI thread does not wait for it.
    auto *query = new BootloaderSerialQuery(portName, this);
    // startTransfer() gets the answer, and the query then disposes of itself; deleteLater() waits
    // until the signal has been delivered.
    connect(query, &BootloaderSerialQuery::finished, this, &FirmwareUpdater::startTransfer);
    connect(query, &BootloaderSerialQuery::finished, query, &QObject::deleteLater);
    query->start();
}

// Decides, once the bootloader has told its serial, whether the port is flashed and with which
// image. An answer may arrive late, so state and port are checked again first.
void FirmwareUpdater::startTransfer(QString portName, quint64 serial)
{
    if (m_pollingState != 1 || !m_portProgress.contains(portName) || m_transfers.contains(portName))
        return; // the run this query belonged to is over
    QString image;
    if (m_automatic) {
        // Automatic runs flash only serials they restarted themselves. A manual run also takes
        // ports that were waiting in the bootloader when it began.
        if (serial != 0 && m_rebootList.contains(serial))
            image = m_localFolder + FirmwareImageName::make(m_updateRevision, m_variant);
    } else if (serial != 0 && (m_rebootList.contains(serial) || m_bootloadersAtStart.contains(portName))) {
        image = m_manualUpdateFile;
    }
    if (serial == 0) {
        // No answer yet (the port may still be held by a transfer that just
        // ended): a later poll asks again.
        m_portProgress.remove(portName);
        return;
    }
    // The port keeps its entry in m_portProgress, so a bootloader that does not belong to this run
    // is not asked again at each poll.
    if (image.isEmpty()) {
        qCWarning(lcUpdate()) << "Bootloader on" << portName << "with serial" << QString::number(serial, 16)
                              << "is not part of this update";
        return;
    }
    qCInfo(lcUpdate()) << "Start update for port: " + portName + " with File " + image;
    m_waitTimer.start(TimeScale::scaled(StallTimeoutMs));
    auto *transfer = new USBcommunication(portName, image, this);
    m_transfers.insert(portName, transfer);
    connect(transfer, &USBcommunication::UpgradeDoneSuccessful, this, &FirmwareUpdater::UpdateDone);
    connect(transfer, &USBcommunication::UpgradeDoneFailed, this, &FirmwareUpdater::transferFailed);
    connect(transfer, &USBcommunication::progress, this, &FirmwareUpdater::reportProgress);
}

void FirmwareUpdater::reportProgress(QString port, double progress)
{
    // A late report from a released port must not enter it again, or
    // listAndFlashDevicesInBootloader() would skip the port and the retry would never start.
    if (!m_portProgress.contains(port))
        return;
    m_portProgress.insert(port, qBound(0.0, progress, 1.0));
    // Only while flashing: in state 2 the same timer limits the wait for the devices to return,
    // and progress must not prolong it.
    if (m_pollingState == 1)
        m_waitTimer.start(TimeScale::scaled(StallTimeoutMs));
    // Starting an active timer would set it back, and frequent reports could then keep it from
    // ever firing.
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void FirmwareUpdater::reportProgressToGUI()
{
    double sum = 0;
    for (const double p : qAsConst(m_portProgress))
        sum += p;
    // Divides by the devices expected, not the ports seen, so devices yet to appear count as 0.
    // With two expected, one at 1.0 and one at 0.5 give 0.75, shown as 75%.
    double x = m_expectedDevices > 0 ? sum / m_expectedDevices : 0.0;
    // Full progress means the images are written, not that the devices are back. The display stays
    // at 99% until finishUpdate() reports 1.0.
    if (x > 0.99) {
        enterReturnWait();
        x = 0.99;
    }
    const QString text = tr("Update in progress: ") + QString::number(qRound(x * 100)) + QStringLiteral("%.");
    NotificationHub::instance()->sendProgressFwUpdate(text, float(x), float(m_transfers.size()));
}

void FirmwareUpdater::UpdateDone(QString portName)
{
    // Only logged: progress moves the run on to state 2, and the transfer stays in m_transfers
    // until finishUpdate() drops it.
    qCInfo(lcUpdate()) << " Update done on port: " + portName;
}

void FirmwareUpdater::dropTransfer(const QString &portName)
{
    // take() gives null for an unknown port, which makes a repeated call harmless. deleteLater()
    // is needed because transferFailed() runs inside the transfer's own signal.
    if (USBcommunication *transfer = m_transfers.take(portName))
        transfer->deleteLater();
}

// A failed transfer leaves the device in its bootloader: the port is taken
// again by a later poll, a few times, before the update gives up.
void FirmwareUpdater::transferFailed(QString portName)
{
    dropTransfer(portName);
    // A port without an entry starts at 0, so the first failure counts as 1. The counts last for
    // one run; start() clears them.
    const int failures = ++m_failedAttempts[portName];
    if (failures < MaxTransferAttempts) {
        qCWarning(lcUpdate()) << "Firmware transfer on" << portName << "failed, trying again";
        m_portProgress.remove(portName);
        return;
    }
    qCWarning(lcUpdate()) << "Firmware transfer on" << portName << "failed" << failures << "times, giving up";
    // Ends the run for all devices: finishUpdate() also drops the transfers on other ports.
    failUpdate(tr("the transfer to the device on %1 failed %2 times").arg(portName).arg(failures));
}

void FirmwareUpdater::enterReturnWait()
{
    // reportProgressToGUI() may call this more than once; without the test each call would start
    // the return timeout anew.
    if (m_pollingState == 2)
        return;
    m_pollingState = 2;
    m_progressTimer.stop();
    m_waitTimer.start(TimeScale::scaled(ReturnTimeoutMs));
}

// Strikes each device that is back with the expected revision off m_rebootList and ends the run
// once the conditions are met. The result tells waitTimedOut() whether the run has just finished.
bool FirmwareUpdater::checkRebootedDevices()
{
    bool complete = false;
    const QList<quint64> connected = m_devices->getConnectedDeviceSerials();
    // Back means back with the new firmware, read from the device, where the revision is known.
    const quint64 revision = m_automatic ? m_updateRevision : m_manualRevision;
    if (m_automatic || revision != 0) {
        for (const quint64 serial : connected) {
            const quint64 now = FirmwareImageName::deviceRevision(m_devices->deviceFirmware(serial));
            // A manual image may be older than what the device ran: only its own revision counts.
            if (m_automatic ? now >= revision : now == revision)
                m_rebootList.removeAll(serial);
        }
    }
    // Devices that waited in their bootloader from the start are not in m_rebootList, so a manual
    // run also compares counts: two restarted and one waiting need three connected.
    if (m_automatic)
        complete = m_rebootList.isEmpty();
    else
        complete = connected.size() == m_expectedDevices && (revision == 0 || m_rebootList.isEmpty());
    if (complete) {
        qCInfo(lcUpdate()) << "Finished updating all devices";
        finishUpdate(tr("Update done"), 1.0);
    }
    return complete;
}

void FirmwareUpdater::waitTimedOut()
{
    QString reason;
    if (m_pollingState == 1) {
        reason = m_transfers.isEmpty()
                     ? tr("no device started its update within %1 s").arg(StallTimeoutMs / 1000)
                     : tr("the update made no progress for %1 s").arg(StallTimeoutMs / 1000);
    } else if (m_pollingState == 2) {
        // The last poll may be a second old: look once more before giving up.
        if (checkRebootedDevices())
            return;
        // Names only the devices that are not connected at all. If there are none, the general
        // text covers those that are connected but not yet seen with the new revision.
        QStringList missing;
        for (const quint64 serial : qAsConst(m_rebootList)) {
            if (!m_devices->getConnectedDeviceSerials().contains(serial))
                missing << QString::number(serial, 16);
        }
        reason = missing.isEmpty() ? tr("not every device came back with the new firmware within %1 s")
                                         .arg(ReturnTimeoutMs / 1000)
                                   : tr("device %1 did not come back within %2 s")
                                         .arg(missing.join(QStringLiteral(", ")))
                                         .arg(ReturnTimeoutMs / 1000);
    } else {
        // In state 0 no run is left to fail.
        return;
    }
    qCWarning(lcUpdate()) << "Firmware update failed:" << reason;
    failUpdate(reason);
}

void FirmwareUpdater::failUpdate(const QString &reason)
{
    m_progressTimer.stop();
    // Devices still in the list must not be sent into their bootloader after the run has been
    // given up.
    m_rebootTimer.stop();
    finishUpdate(tr("Update failed: %1. Reconnect the device and start the update again.").arg(reason),
                 FailedProgress);
}

void FirmwareUpdater::finishUpdate(const QString &text, double progress)
{
    // Set first, so that a bootloader answer arriving from now on is turned away by
    // startTransfer().
    m_pollingState = 0;
    m_waitTimer.stop();
    // Counted before the loop empties m_transfers, because the final message reports how many
    // there were.
    const int transfers = m_transfers.size();
    // A copy of the keys, since dropTransfer() changes the container during the loop.
    const QStringList ports = m_transfers.keys();
    for (const QString &port : ports)
        dropTransfer(port);
    NotificationHub::instance()->sendProgressFwUpdate(text, float(progress), float(transfers));
}
