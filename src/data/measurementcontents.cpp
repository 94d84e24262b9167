// The measurement's contents: per-device track lists with their loading,
// releasing and saving, and the measurement's own copies of its kits.
#include "edition.h"
#include "measurement.h"

#include "kit.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "notificationhub.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <memory>
#include <mutex>

// ---------------------------------------------------------------- track lists

namespace {

// Runs once no lease reads the list: in the releasing thread, or in the thread of the read that
// outlasted the release's wait (the measurement may be gone by then).
void freeTrackList(TrackList *list, const QString &measurementId)
{
    if (!list)
        return;
    // It tells nobody anything more (its tracks going is no replacement the measurement
    // announces), and the measurement may go before the list is deleted in its own thread.
    QObject::disconnect(list, nullptr, nullptr, nullptr);
    list->setLeases({});
    if (!list->clearTracks()) {
        // The samples that could not be written go with the tracks: say so, never leave it to a
        // message that assumes the release stored them.
        const QString text = Measurement::tr("Not every sample of device %1 could be saved before its data "
                                             "left measurement %2: the samples not saved are lost.")
                                 .arg(idToHexString(list->getDeviceSerial()), measurementId);
        qCCritical(lcData()).noquote() << text;
        NotificationHub::instance()->warning(text);
    }
    TrackLeases::deleteLater(list);
}

} // namespace

bool Measurement::releaseTrackList(quint64 deviceSerial, bool replaced,
                                   const std::function<TrackList *()> &detach)
{
    emit deviceTracksReleasing(deviceSerial, replaced);
    auto taken = std::make_shared<TrackList *>(nullptr);
    const QString id = getMeasurementIdString();
    return m_leases->release(
        deviceSerial,
        [&detach, taken] {
            *taken = detach();
            return *taken;
        },
        [taken, id] { freeTrackList(*taken, id); });
}

TrackLease Measurement::leaseTracks(quint64 deviceSerial, std::function<void()> onWithdrawn)
{
    return m_leases->lease(deviceSerial, std::move(onWithdrawn));
}

void Measurement::followTrackList(TrackList *list)
{
    list->setLeases(m_leases);
    connect(list, &TrackList::trackListChanged, this, &Measurement::trackIDsChanged, Qt::UniqueConnection);
    connect(list, &TrackList::tracksReleasing, this, &Measurement::trackListReleasing,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void Measurement::trackListReleasing(quint64 deviceSerial)
{
    emit deviceTracksReleasing(deviceSerial, true);
}

TrackList *Measurement::getTrackList(quint64 deviceSerial)
{
    if (deviceSerial == 0)
        return nullptr;
    TrackList *list = nullptr;
    bool created = false;
    {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        list = m_trackLists.value(deviceSerial, nullptr);
        if (!list) {
            qDebug() << " Tracklist was not found in trackmap, created new tracklist ";
            list = KorvanFactory::instance()->createTrackList(deviceSerial, getId());
            m_trackLists.insert(deviceSerial, list);
            created = true;
        }
    }
    KORVAN_CHECK_TRACK_USE(m_leases.get(), list->thread(), "Measurement::getTrackList");
    followTrackList(list);
    if (created)
        emit trackIDsChanged();
    return list;
}

TrackList *Measurement::findTrackList(quint64 deviceSerial)
{
    TrackList *list = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        list = m_trackLists.value(deviceSerial, nullptr);
    }
    if (list) {
        KORVAN_CHECK_TRACK_USE(m_leases.get(), list->thread(), "Measurement::findTrackList");
        followTrackList(list);
    }
    return list;
}

TrackList *Measurement::tryLockTrackList(quint64 deviceSerial)
{
    // Under the map's lock: a release takes the list out of the map before it empties it (under
    // the list's lock) and deletes it, so a list found here and locked stays whole until unlocked.
    std::lock_guard<std::mutex> locker(m_trackListMutex);
    TrackList *list = m_trackLists.value(deviceSerial, nullptr);
    return list && list->tryLock() ? list : nullptr;
}

bool Measurement::hasTrackList(quint64 deviceSerial) const
{
    std::lock_guard<std::mutex> locker(m_trackListMutex);
    return m_trackLists.contains(deviceSerial);
}

QList<quint64> Measurement::getTrackListSerials() const
{
    std::lock_guard<std::mutex> locker(m_trackListMutex);
    return m_trackLists.keys();
}

void Measurement::setDeviceTrackList(TrackList *tracklist)
{
    if (!tracklist)
        return;
    const quint64 serial = tracklist->getDeviceSerial();
    bool replaces = false;
    {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        TrackList *previous = m_trackLists.value(serial, nullptr);
        replaces = previous && previous != tracklist;
        if (!replaces)
            m_trackLists.insert(serial, tracklist);
    }
    // Swapped under the leases' lock: a read gets the old list, held until it ends, or the new one.
    if (replaces) {
        releaseTrackList(serial, true, [this, serial, tracklist] {
            std::lock_guard<std::mutex> locker(m_trackListMutex);
            TrackList *previous = m_trackLists.value(serial, nullptr);
            m_trackLists.insert(serial, tracklist);
            return previous != tracklist ? previous : nullptr;
        });
    }
    followTrackList(tracklist);
    tracklist->emitComplete();
    emit trackIDsChanged();
}

Track *Measurement::addTrackForDevice(quint64 deviceSerial, quint16 trackId, quint8 configIndex)
{
    TrackList *list = getTrackList(deviceSerial);
    if (!list)
        return nullptr;
    Track *track = KorvanFactory::instance()->createTrack(trackId);
    track->setConfigIndex(configIndex);
    list->AddTrack(track, true);
    emit trackIDsChanged();
    return track;
}

Track *Measurement::getTrack(quint64 deviceSerial, quint16 trackId)
{
    TrackList *list = getTrackList(deviceSerial);
    Track *track = list ? list->getTrack(trackId, false) : nullptr;
    if (!track) {
        qCDebug(lcData()).noquote() << " Warning, Track: " + QString::number(trackId, 16) + " " +
                                           Track::getTrackNameById(trackId) + "  not found, returning NULL.";
    }
    return track;
}

void Measurement::loadMeasurementDataFromDisk()
{
    if (m_measurementDataLoaded.load()) {
        emit loadedMeasurementDataFromDisk(this);
        return;
    }
    // Gone when the scan is: this may run in a pool thread, which has no event loop for a deferred
    // deletion.
    std::unique_ptr<TrackList> probe(KorvanFactory::instance()->createTrackList(0, getId()));
    probe->setLoadMode(Storable::HeaderOnly);
    // Set in the loading thread before this returns: a caller (a processing run) looks the tracks
    // up right after, and a list swapped in later from the GUI thread would delete them under it.
    // A thread that reads this measurement's lists (a run that loads what it lacks) keeps the lists
    // it has: swapping one would wait for its own read. They hold at least what was saved of them.
    const bool keepLoaded = m_leases->isReadHere();
    connect(
        probe.get(), &TrackList::loadedTrackListFromDisk, this,
        [this, keepLoaded](TrackList *loaded) {
            if (loaded && keepLoaded && hasTrackList(loaded->getDeviceSerial())) {
                loaded->deleteLater();
                return;
            }
            setDeviceTrackList(loaded);
        },
        Qt::DirectConnection);
    probe->scanFolder();
    probe.reset();
    NotificationHub::instance()->sendProgressIO(tr("Finished"), 1);
    // Loaded before it is announced, so a receiver that asks again finds it loaded.
    m_measurementDataLoaded.store(true);
    emit loadedMeasurementDataFromDisk(this);
}

void Measurement::parallelLoadMeasurementDataFromDisk()
{
    QtConcurrent::run([this]() { loadMeasurementDataFromDisk(); });
}

bool Measurement::unloadDeviceData(quint64 deviceSerial, bool toReplace)
{
    {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        if (!m_trackLists.contains(deviceSerial))
            return true;
    }
    // A reader still on the tracks would go on with deleted ones: the leases stop and wait for it.
    const bool inTime = releaseTrackList(deviceSerial, toReplace, [this, deviceSerial] {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        return m_trackLists.take(deviceSerial);
    });
    // The device's data is out of memory and on disk only once that reader has stopped: the next
    // load reads it again.
    if (!inTime)
        m_measurementDataLoaded.store(false);
    return inTime;
}

void Measurement::unloadAllData()
{
    for (quint64 serial : getTrackListSerials())
        unloadDeviceData(serial);
    m_measurementDataLoaded.store(false);
    NotificationHub::instance()->sendProgressIO(tr("Finished"), 1);
    emit unloadedMeasurementDataFromDisk(this);
}

void Measurement::parallelUnloadAllData()
{
    QtConcurrent::run([this]() { unloadAllData(); });
}

void Measurement::releaseDataForDevice(quint64 deviceSerial)
{
    TrackList *list = getTrackList(deviceSerial);
    if (!list) {
        qDebug().noquote() << " Failed to release tracklist for measurement " + getMeasurementIdString() +
                                  " device: " + idToHexString(deviceSerial);
        return;
    }
    qCDebug(lcData()).noquote() << " measurement " + getMeasurementIdString() +
                                       " releases tracklist for device: " + idToHexString(deviceSerial);
    for (Track *track : list->getTracks()) {
        qCDebug(lcData()).noquote() << " measurement " + getMeasurementIdString() +
                                           " releases track for device: " + idToHexString(deviceSerial) +
                                           "track  :" + QString::number(track->getTrackId(), 16);
        track->releaseData(0, 0xFFFFFFFFu);
    }
}

bool Measurement::saveTrackListOfDevice(quint64 deviceSerial)
{
    TrackList *list = getTrackList(deviceSerial);
    if (!list) {
        qDebug().noquote() << " Failed to save tracklist for measurement " + getMeasurementIdString() +
                                  " device: " + idToHexString(deviceSerial);
        return false;
    }
    std::lock_guard<Storable> guard(*list);
    bool ok = list->saveToDisk();
    for (Track *track : list->getTracks())
        ok = track->saveToDisk() && ok;
    return ok;
}

bool Measurement::saveAllDeviceData()
{
    bool ok = true;
    for (quint64 serial : getTrackListSerials())
        ok = saveTrackListOfDevice(serial) && ok;
    return ok;
}

void Measurement::parallelSaveMeasurementData()
{
    saveToDisk();
    QtConcurrent::run([this]() { saveAllDeviceData(); });
}

void Measurement::clearDataForDevice(quint64 deviceSerial)
{
    bool wasUploaded = false;
    {
        std::lock_guard<std::mutex> locker(m_recordMutex);
        wasUploaded = m_uploadedDevices.remove(deviceSerial);
    }
    if (wasUploaded)
        emit persistentChanged(this);
    if (!unloadDeviceData(deviceSerial)) {
        // The tracks go when their reader stops, and write what they hold into their folder then:
        // removed now, it would come back half.
        qCCritical(lcData()).noquote() << "clearDataForDevice: the data of device " +
                                              idToHexString(deviceSerial) +
                                              " is still being read; its folder is kept";
        return;
    }
    if (deviceSerial == 0)
        return;
    const QString path = deviceFolder(deviceSerial) + QLatin1Char('/');
    qCDebug(lcData()).noquote() << "clearDataForDevice, about to delete: " + path;
    QDir folder(path);
    if (folder.exists() && !folder.removeRecursively())
        qCDebug(lcData()).noquote() << " could not delete device dir: " + path;
}

void Measurement::removeUploadedDevicesWithoutData()
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    for (quint64 serial : m_uploadedDevices.values()) {
        if (!QFileInfo::exists(trackListFile(serial)))
            m_uploadedDevices.remove(serial);
    }
}

// ---------------------------------------------------------------- kits

QList<quint64> Measurement::getKitIds() const
{
    std::lock_guard<std::mutex> locker(m_kitMutex);
    return m_kitIds.values();
}

int Measurement::getNumberOfKits() const
{
    std::lock_guard<std::mutex> locker(m_kitMutex);
    return m_kitIds.size();
}

QString Measurement::getFirstKitIdInMeasurementString() const
{
    const QList<quint64> ids = getKitIds();
    return ids.isEmpty() ? QStringLiteral("0") : idToHexString(ids.first());
}

QList<KitUse> Measurement::useKits()
{
    std::lock_guard<std::mutex> locker(m_kitMutex);
    QList<KitUse> uses;
    for (Storable *item : qAsConst(*m_kits)) {
        if (auto *kit = qobject_cast<Kit *>(item))
            uses << KitUse(kit);
    }
    return uses;
}

Kit *Measurement::getKit(quint64 kitId)
{
    {
        std::lock_guard<std::mutex> locker(m_kitMutex);
        for (Storable *item : qAsConst(*m_kits)) {
            if (item && item->getId() == kitId)
                return qobject_cast<Kit *>(item);
        }
    }
    qCCritical(lcData()).noquote() << "Returning Null, Kit with id " + idToHexString(kitId) +
                                          " not found in measurement " + getMeasurementIdString();
    return nullptr;
}

void Measurement::setKitsModel(StandardModel *model)
{
    m_kitsModel = model;
    refreshKitsModel();
}

void Measurement::releaseKitsModel(StandardModel *model)
{
    if (m_kitsModel == model)
        m_kitsModel = nullptr;
}

void Measurement::refreshKitsModel()
{
    // Pool threads read the list under the kit lock; the model changes it only under that lock too.
    if (m_kitsModel)
        m_kitsModel->setItems(*m_kits, &m_kitMutex);
}

void Measurement::adoptKit(Kit *kit)
{
    kit->setFolderOverride(true);
    kit->setFolderPath(measurementFolder());
    connect(kit, &Storable::persistentChanged, this, &Storable::persistentChanged, Qt::UniqueConnection);
    std::lock_guard<std::mutex> locker(m_kitMutex);
    m_kits->prepend(kit);
}

Kit *Measurement::addKitCopy(Kit *kit)
{
    if (!kit)
        return nullptr;
    {
        std::lock_guard<std::mutex> locker(m_kitMutex);
        if (m_kitIds.contains(kit->getId()))
            return nullptr;
        m_kitIds.insert(kit->getId());
    }
    emit numberOfKitsChanged();
    Kit *copy = Kit::hasKitClass(Edition::current()) ? kit->clone() : nullptr;
    if (!copy) {
        qCritical() << "FATAL: kit for application not defined! aborting...";
        return nullptr;
    }
    adoptKit(copy);
    copy->saveToDiskImmediate();
    refreshKitsModel();
    return copy;
}

void Measurement::addKit(Kit *kitToAdd)
{
    if (!kitToAdd)
        return;
    adoptKit(kitToAdd);
    refreshKitsModel();
}

bool Measurement::loadKitsForMeasurement()
{
    QList<Storable *> previous;
    {
        std::lock_guard<std::mutex> locker(m_kitMutex);
        previous = *m_kits;
        m_kits->clear();
    }
    for (Storable *item : qAsConst(previous)) {
        disconnect(item, &Storable::persistentChanged, this, &Storable::persistentChanged);
        // A processing run may still use the kit; it goes when that run ends.
        if (auto *kit = qobject_cast<Kit *>(item))
            kit->disposeWhenUnused();
    }
    const QList<quint64> ids = getKitIds();
    qDebug().noquote() << "Measurement " + getLabelText() + " has " + QString::number(ids.size()) +
                              " kits to load";
    const Edition edition = Edition::current();
    for (quint64 id : ids) {
        Kit *kit = Kit::createForEdition(edition, 0);
        if (!kit)
            continue;
        connect(kit, &Kit::loadedKitFromDisk, this, &Measurement::addKit);
        const QString path =
            measurementFolder() + QLatin1Char('/') + idToHexString(id) + QLatin1Char('.') + kit->extension();
        qDebug().noquote() << " Measurement " + generateFileName() + " loads kit:  " + path;
        if (!kit->loadFromPath(path))
            delete kit;
    }
    refreshKitsModel();
    return true;
}

void Measurement::removeKit(QString kitIDString)
{
    const quint64 id = idFromHexString(kitIDString);
    Kit *removed = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_kitMutex);
        if (!m_kitIds.contains(id))
            return;
        for (int i = 0; i < m_kits->size(); ++i) {
            Storable *item = m_kits->at(i);
            if (item && item->getId() == id) {
                removed = qobject_cast<Kit *>(item);
                m_kits->removeAt(i);
                m_kitIds.remove(id);
                break;
            }
        }
    }
    if (!removed)
        return;
    refreshKitsModel();
    emit persistentChanged(this);
    emit numberOfKitsChanged();
    emit kitInMeasurementDeleted();
    // The measurement owned the copy; a processing run may still use it.
    removed->disposeWhenUnused();
}
