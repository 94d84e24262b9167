/*
 * Keeps the measurements stored on this computer in one host list, and those reported by devices
 * in a separate list per serial number. Upload slots find their target in the host list by id, so
 * a measurement must be listed there before its tracks, sampling rate or page addresses arrive;
 * otherwise the event is logged and dropped. New, scanned and reloaded measurements enter the host
 * list through addMeasurementOnHostToList, which tests the edition and settles ownership. The
 * sample-data import runs in a background task, hands its outcome back to the controller's thread
 * and, on success, triggers a full reload. Exports are let through one at a time by a shared
 * mutex.
 */
#include "measurementcontroller.h"

#include "archiveextractor.h"
#include "edition.h"

#include "filteredmeasurementsmodel.h"
#include "kit.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementsmodel.h"
#include "notificationhub.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include <cmath>
#include <limits>
#include <memory>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtConcurrent>

namespace {

// The sample data shipped beside the program; far above what it holds.
constexpr qint64 kMaxSampleDataBytes = qint64(4) * 1024 * 1024 * 1024;

QString hex(quint64 value)
{
    return idToHexString(value);
}

} // namespace

MeasurementController::MeasurementController() : QObject(nullptr)
{
    // Track lists travel to the upload readers' threads with DeviceTrackListChanged.
    qRegisterMetaType<TrackList *>();
    m_hostModel = new MeasurementsModel();
    connect(m_hostModel, &MeasurementsModel::measurementDeleted, this,
            &MeasurementController::measurementsChanged);
    // The four views read the same host model, so a measurement is added or removed in m_hostModel
    // alone. They keep a pointer to it, which is why it is created first.
    m_allView = new FilteredMeasurementsModel(m_hostModel, 0);
    m_pendingView = new FilteredMeasurementsModel(m_hostModel, 1);
    m_activeView = new FilteredMeasurementsModel(m_hostModel, 2);
    m_finishedView = new FilteredMeasurementsModel(m_hostModel, 3);
    // The screens receive these; the controller keeps and deletes them.
    for (QObject *model : std::initializer_list<QObject *>{m_hostModel, m_allView, m_pendingView,
                                                           m_activeView, m_finishedView})
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    m_hub = NotificationHub::instance();
    // The default until setSampleDataFolder names another folder.
    m_sampleDataFolder = QCoreApplication::applicationDirPath();
}

MeasurementController::~MeasurementController()
{
    // The sample-data task reports to this object; let it end first.
    m_sampleDataTask.waitForFinished();
    // Views before the model they show.
    delete m_allView;
    delete m_pendingView;
    delete m_activeView;
    delete m_finishedView;
    delete m_hostModel;
    // The measurements put in by foundCompleteMeasurement are children of this controller, not of
    // the device models, so those still alive go in the QObject destructor after this body.
    qDeleteAll(m_deviceModels);
    m_deviceModels.clear();
}

// Null counts as not belonging, so callers can pass a look-up or load result without testing it
// first.
bool MeasurementController::belongsToEdition(Measurement *measurement) const
{
    return measurement && Edition::current().ownsMeasurementType(measurement->getMeasurementType());
}

// ---------------------------------------------------------------- look-ups

Measurement *MeasurementController::getMeasurement(quint64 measurementId)
{
    // Searches the host list only. A measurement known solely from a device is in m_deviceModels
    // and yields null here, even though its id is valid.
    Measurement *measurement = m_hostModel->findMeasurement(measurementId);
    if (!measurement)
        qDebug().noquote() << " MeasurementController was asked for non-existing measurement: " +
                                  hex(measurementId);
    return measurement;
}

QList<Measurement *> MeasurementController::getMeasurements()
{
    return m_hostModel->getMeasurements();
}

// An unknown id gives an empty list, so the result alone does not tell it from a measurement
// without devices.
QList<quint64> MeasurementController::getDeviceSerialsOfMeasurement(quint64 measurementId)
{
    Measurement *measurement = getMeasurement(measurementId);
    return measurement ? measurement->getDeviceSerials() : QList<quint64>();
}

TrackList *MeasurementController::getTrackList(quint64 measurementId, quint64 deviceSerial)
{
    Measurement *measurement = getMeasurement(measurementId);
    // Null has two causes, an unknown measurement or no list for this device. In the first case
    // getMeasurement has already logged its own line, which tells them apart in the log.
    TrackList *list = measurement ? measurement->getTrackList(deviceSerial) : nullptr;
    if (!list) {
        qDebug().noquote() << "Warning, get Tracklist returns null for dev " + hex(deviceSerial) +
                                  " MeasurementId " + hex(measurementId);
    }
    return list;
}

MeasurementsModel *MeasurementController::getMeasurementsModelForDevice(quint64 deviceSerial)
{
    // Creates the model on first request, whether or not a device with this serial has been seen,
    // so the result is never null. The entry then stays until the destructor, and later calls
    // return the same pointer.
    MeasurementsModel *model = m_deviceModels.value(deviceSerial, nullptr);
    if (!model) {
        model = new MeasurementsModel();
        // Kept here and handed to QML again on every request: the engine must never collect it.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        m_deviceModels.insert(deviceSerial, model);
        qDebug().noquote() << "Created Measurements Model for device: " + hex(deviceSerial);
    }
    return model;
}

Measurement *MeasurementController::getMeasurementOnDeviceByIndex(quint64 deviceSerial, int index)
{
    // The serial is written in decimal here, while the other messages use hex; keep that in mind
    // when searching the log for a device.
    const QString head = QStringLiteral("Measurement Controller was asked for measurement on device  ") +
                         QString::number(deviceSerial) + QStringLiteral(", at index: ") +
                         QString::number(index);
    // Looks the device up without creating a model, unlike getMeasurementsModelForDevice, so
    // asking for an unknown device leaves no empty entry behind.
    MeasurementsModel *model = m_deviceModels.value(deviceSerial, nullptr);
    if (!model) {
        qDebug().noquote() << head + " Device does not exist. ";
        return nullptr;
    }
    // Valid indexes run from 0 to rowCount() - 1: with three rows, index 2 is served and index 3
    // gives null.
    if (index < 0 || index >= model->rowCount()) {
        qDebug().noquote() << head + " Index does not exist. ";
        return nullptr;
    }
    return model->getMeasurementAt(index);
}

Measurement *MeasurementController::getMeasurementOnDevice(quint64 deviceSerial, quint64 measurementId)
{
    MeasurementsModel *model = m_deviceModels.value(deviceSerial, nullptr);
    return model ? model->findMeasurement(measurementId) : nullptr;
}

QObject *MeasurementController::measurementsModelOfDevice(quint64 serial)
{
    return getMeasurementsModelForDevice(serial);
}

QList<quint64> MeasurementController::deviceSerialsOfMeasurement(quint64 measurementId)
{
    return getDeviceSerialsOfMeasurement(measurementId);
}

// Each call makes a new model that the controller neither stores nor marks as C++-owned, so it
// belongs to the caller.
QObject *MeasurementController::createEmptyMeasurementsModel()
{
    return new MeasurementsModel();
}

// ---------------------------------------------------------------- host measurements

Measurement *MeasurementController::generateMeasurementOnHost()
{
    // A fresh id that no listed measurement and no stored file or folder uses yet.
    const QString data = KorvanHelper::instance()->getDataPath();
    // Zero makes the loop run at least once and also rejects a random zero, because
    // scanMeasurement treats id 0 as no measurement. The file names are appended to the data path
    // without a separator, so that path has to end in one.
    quint64 id = 0;
    while (id == 0 || m_hostModel->findMeasurement(id) || QFileInfo::exists(data + hex(id)) ||
           QFileInfo::exists(data + hex(id) + QStringLiteral(".kqm")))
        id = random64();
    auto *measurement = new Measurement(nullptr, id);
    // The result is neither listed nor given a parent, so no owner holds it yet. The caller passes
    // it to addMeasurementOnHostToList or deletes it.
    QQmlEngine::setObjectOwnership(measurement, QQmlEngine::CppOwnership);
    return measurement;
}

void MeasurementController::addMeasurementOnHost(quint64 measurementID)
{
    // Made here, so this edition created it: untyped it would fail the host list's edition test,
    // never be listed and be lost (an upload into it would then fail).
    auto *measurement = new Measurement(nullptr, measurementID);
    measurement->setMeasurementType(Edition::current().index());
    measurement->saveToDisk();
    addMeasurementOnHostToList(measurement);
    // Adoption gives a listed measurement a parent, so a missing parent means the list refused it
    // and it must be freed here. This relies on the call coming in the controller's thread, since
    // adopt skips objects of other threads.
    if (!measurement->parent())
        delete measurement;
}

// Null or a measurement of another edition is ignored without a message, and ownership stays with
// the caller.
void MeasurementController::addMeasurementOnHostToList(Measurement *measurement)
{
    if (!belongsToEdition(measurement))
        return;
    adopt(measurement);
    m_hostModel->addItem(measurement);
}

// Qt requires parent and child to live in the same thread, so an object from another thread is
// left without a parent. One that already has a parent keeps it.
void MeasurementController::adopt(Measurement *measurement)
{
    // A listed measurement without an owner goes with the controller, as the ones found on devices do.
    if (!measurement->parent() && measurement->thread() == thread())
        measurement->setParent(this);
}

// ---------------------------------------------------------------- discovery

void MeasurementController::foundCompleteMeasurement(quint64 DeviceSerial, quint64 MeasurementId,
                                                     quint32 StartAddress, quint32 StopAddress)
{
    // A device may report the same measurement repeatedly. The first report stands, and the
    // addresses of later ones are not taken over.
    if (getMeasurementOnDevice(DeviceSerial, MeasurementId))
        return;
    // This object is separate from a host measurement with the same id: it goes into the device's
    // model and never into m_hostModel, and no edition test is applied.
    auto *measurement = new Measurement(nullptr, MeasurementId);
    measurement->setParent(this);
    measurement->setDeviceStartAddress(DeviceSerial, StartAddress);
    measurement->setDeviceStopAddress(DeviceSerial, StopAddress);
    getMeasurementsModelForDevice(DeviceSerial)->addItem(measurement);
    // Sent after the insertion, so a receiver can already find the measurement through
    // getMeasurementOnDevice.
    emit newMeasurementFound(DeviceSerial, MeasurementId);
}

// Adds the track to the host measurement being uploaded into, not to the copy in the device's
// model.
void MeasurementController::DeviceTrackFound(quint64 DeviceSerial, quint64 MeasurementId, quint16 trackID,
                                             quint8 dataWidth, quint16 downSampling, quint8 configIndex)
{
    qDebug().noquote() << " DeviceTrack Track: " + QString::number(trackID, 16);
    Measurement *measurement = getMeasurement(MeasurementId);
    if (!measurement) {
        qDebug().noquote() << " DeviceTrackFound was emitted for unknown measurement: " + hex(MeasurementId);
        return;
    }
    if (dataWidth == 0) {
        qCDebug(lcUpload()) << "found invisible track. not creating host track";
        return;
    }
    TrackList *list = measurement->getTrackList(DeviceSerial);
    if (!list)
        return;
    // AddTrack takes the down-sampling before the width, the reverse of this slot's parameters.
    // Both are integers, so swapping them would still compile.
    list->AddTrack(trackID, downSampling, dataWidth, configIndex);
    // Sent once per added track, so receivers see the list grow and must not take it for complete;
    // trackListComplete marks the end.
    emit DeviceTrackListChanged(DeviceSerial, MeasurementId, list);
}

void MeasurementController::BaseFrequencyFound(quint64 DeviceSerial, quint64 MeasurementId,
                                               quint16 baseFrequency)
{
    // The rate is set for the measurement as a whole, so reports from several devices all go to
    // the same setting.
    Q_UNUSED(DeviceSerial)
    Measurement *measurement = getMeasurement(MeasurementId);
    if (!measurement) {
        qDebug().noquote() << " BaseFrequencyFound complete was emitted for unknown meausrement: " +
                                  hex(MeasurementId);
        return;
    }
    measurement->setSamplingRate(baseFrequency);
}

void MeasurementController::trackListComplete(quint64 DeviceSerial, quint64 MeasurementId)
{
    qDebug() << " TrackList complete: ";
    Measurement *measurement = getMeasurement(MeasurementId);
    if (!measurement) {
        qDebug().noquote() << " Tracklist complete was emitted for unknown measurement: " +
                                  hex(MeasurementId);
        return;
    }
    TrackList *list = measurement->getTrackList(DeviceSerial);
    if (!list)
        return;
    for (Track *track : list->getTracks())
        qDebug().noquote() << " Track " + track->getName();
    // The list announces its completion before the measurement does, so whoever reacts to the
    // measurement finds this device's list already announced.
    list->emitComplete();
    measurement->notifyTrackListComplete();
}

void MeasurementController::uploadPageDone(quint64 DeviceSerial, quint64 MeasurementId, quint32 Address,
                                           float progress)
{
    // Only the address is recorded, separately for each device. An unknown id is logged by
    // getMeasurement and otherwise ignored.
    Q_UNUSED(progress)
    if (Measurement *measurement = getMeasurement(MeasurementId))
        measurement->setLastUploadedPage(DeviceSerial, Address);
}

void MeasurementController::saveMeasurementStateToDisk(quint64 DeviceSerial, quint64 MeasurementId)
{
    qCDebug(lcData()).noquote() << " saveMeasurementStateToDisk for measurement: " + hex(MeasurementId) +
                                       " and device: " + hex(DeviceSerial);
    Measurement *measurement = getMeasurement(MeasurementId);
    if (!measurement) {
        qDebug().noquote() << " saveMeasurementStateToDisk was called for unknown meausrement: " +
                                  hex(MeasurementId);
        return;
    }
    // A device whose data did not reach the disk is not marked uploaded.
    if (!measurement->saveTrackListOfDevice(DeviceSerial)) {
        // This method returns nothing, so the hub is how a failed save becomes known. The device's
        // state is left as it was.
        emit m_hub->error(tr("The data of device %1 could not be saved.").arg(hex(DeviceSerial)));
        return;
    }
    measurement->setDeviceUploaded(DeviceSerial);
}

void MeasurementController::releaseMeasurementData(quint64 DeviceSerial, quint64 MeasurementId)
{
    qCDebug(lcData()).noquote() << " release  data for measurement: " + hex(MeasurementId) +
                                       " and device: " + hex(DeviceSerial);
    // Addresses one device's data at a time; the measurement itself stays in the host list.
    if (Measurement *measurement = getMeasurement(MeasurementId))
        measurement->releaseDataForDevice(DeviceSerial);
}

// ---------------------------------------------------------------- export

void MeasurementController::exportMeasurement(Measurement *measurement)
{
    // With a timeout of 0 the lock is tried without waiting. A request made while another export
    // holds it is dropped, not queued. The other overload uses the same mutex, so the two exclude
    // each other as well.
    if (!m_exportMutex.tryLock(0))
        return;
    if (measurement) {
        qDebug().noquote() << " Measurement to export: " + measurement->generateFileName();
        // Empty sets and the pair 0, 0 are also what the other overload passes when it is given
        // empty lists, so both spell "no restriction" the same way.
        measurement->Export({}, {}, qMakePair(quint32(0), quint32(0)));
    }
    m_exportMutex.unlock();
}

void MeasurementController::exportMeasurement(Measurement *measurement, QVariantList devsToExport,
                                              QVariantList tracksToExport, QVariantList exportRange)
{
    qDebug() << "about to export devices " << devsToExport << " and tracks " << tracksToExport;
    if (!m_exportMutex.tryLock(0))
        return;
    if (measurement) {
        // Device serials arrive as hex text. Sets drop duplicates, so a device or track named
        // twice is passed on once.
        QSet<quint64> devices;
        for (const QVariant &device : qAsConst(devsToExport))
            devices.insert(idFromHexString(device.toString()));
        // Track numbers are read as decimal, unlike the serials, and text that is not a number
        // becomes 0. Values must fit 16 bits, because the cast would wrap 65537 to 1.
        QSet<quint16> tracks;
        for (const QVariant &track : qAsConst(tracksToExport))
            tracks.insert(quint16(track.toString().toInt()));
        // A list that does not hold exactly two entries, such as the empty one from exportRangeOf,
        // leaves 0, 0 and so no cut.
        QPair<quint32, quint32> range(0, 0);
        if (exportRange.size() == 2)
            range = qMakePair(exportRange.at(0).toUInt(), exportRange.at(1).toUInt());
        measurement->Export(devices, tracks, range);
    }
    m_exportMutex.unlock();
}

QVariantList MeasurementController::exportRangeOf(Measurement *measurement, double from, double to)
{
    if (!measurement)
        return {};
    const double end = measurement->getMaxSample(0);
    // Written as negated comparisons so that NaN, for which every comparison is false, counts as
    // an unset limit, just like a start at or below 0 or an end at or past the last sample.
    const bool wholeStart = !(from > 0);
    const bool openEnd = !(to < end);
    if (wholeStart && openEnd)
        return {};
    // Bounded before the cast, because converting a double outside the quint32 range is undefined
    // in C++. A start of -5 becomes 0.
    const auto sample = [](double value) {
        return quint32(qBound(0.0, std::round(value), double(std::numeric_limits<quint32>::max())));
    };
    return {sample(from), openEnd ? std::numeric_limits<quint32>::max() : sample(to)};
}

// ---------------------------------------------------------------- reload

void MeasurementController::reloadStorables()
{
    // The list is emptied at once and refilled as the scan reports, so until the scan ends
    // look-ups can miss measurements that are on disk.
    m_hostModel->clear();
    m_hub->sendProgressIO(tr("Initializing..."), -1);
    // Reloads may overlap (the start-up and the main window each ask for one): only the latest
    // scan fills the list, and a measurement already listed is not listed again, so each stored
    // measurement shows once whatever overlapped.
    const quint64 generation = ++m_reloadGeneration;
    auto *prototype = new Measurement(nullptr, 0);
    // What the scan reads and does not list goes once the scan has finished, because the
    // scanning thread still marks each one loaded after announcing it.
    auto strays = std::make_shared<QList<Measurement *>>();
    // With this object as context, the handler runs in the controller's thread even when the scan
    // emits from another, so the list and the generation need no lock. The captured generation is
    // the value at the start of this scan.
    connect(prototype, &Measurement::loadedMeasurementFromDisk, this,
            [this, strays, generation](Measurement *measurement) {
                if (!measurement)
                    return;
                // If reload 2 starts while scan 1 is running, scan 1 still carries generation 1
                // and whatever it delivers from then on goes to its own strays, while scan 2 fills
                // the list.
                if (generation == m_reloadGeneration && belongsToEdition(measurement) &&
                    !m_hostModel->findMeasurement(measurement->getId()))
                    addMeasurementOnHostToList(measurement);
                else
                    strays->append(measurement);
            });
    // An outdated scan still frees its own strays, but leaves the "Ready" message and the
    // reordering to the latest one.
    connect(prototype, &Storable::scanFinished, this, [this, strays, generation] {
        qDeleteAll(*strays);
        strays->clear();
        if (generation == m_reloadGeneration)
            reloadStorablesFinished();
    });
    // Started after both connections are made, so no announcement is missed.
    prototype->startScan(true);
}

void MeasurementController::reloadStorablesFinished()
{
    m_hub->sendProgressIO(tr("Ready"), 1);
    emit measurementsChanged();
    // Ordering is done once for the whole batch, after the last measurement has been listed.
    m_hostModel->reorder();
}

void MeasurementController::scanMeasurement(quint64 MeasurementId)
{
    // Id 0 and already listed ids are skipped, so asking again for the same measurement neither
    // reads the disk nor lists it twice.
    if (MeasurementId == 0 || m_hostModel->findMeasurement(MeasurementId))
        return;
    // Without a parent until it is listed, so when loading fails or the edition does not match,
    // the delete below is its only release.
    auto *measurement = new Measurement(nullptr, MeasurementId);
    if (measurement->loadFromDisk() && belongsToEdition(measurement))
        addMeasurementOnHostToList(measurement);
    else
        delete measurement;
    m_hostModel->reorder();
}

void MeasurementController::setSampleDataFolder(const QString &folder)
{
    // Setting the same folder again must not announce a change; receivers would re-read for
    // nothing.
    if (folder == m_sampleDataFolder)
        return;
    m_sampleDataFolder = folder;
    emit sampleDataFolderChanged();
}

bool MeasurementController::hasSampleData() const
{
    // The archive beside the programs holds one edition's measurements; the others would list none.
    return Edition::current().offersSampleData() &&
           QFileInfo::exists(m_sampleDataFolder + QStringLiteral("/sampledata.zip"));
}

void MeasurementController::loadSampleData()
{
    qDebug() << "Korvan loads sample data";
    // The path is fixed here and copied into the task, so a later setSampleDataFolder does not
    // affect a running import.
    const QString archive = m_sampleDataFolder + QStringLiteral("/sampledata.zip");
    if (!QFileInfo::exists(archive)) {
        qDebug() << "sample data not available!";
        return;
    }
    // The flag is set here and cleared in sampleDataImportEnded, both in the controller's thread,
    // so a second request during an import is ignored.
    if (m_importingSampleData)
        return;
    m_importingSampleData = true;
    // Made on every import, but the unique flag keeps it single; otherwise the third import would
    // reload three times.
    connect(this, &MeasurementController::extractedSampleData, this, &MeasurementController::reloadStorables,
            Qt::UniqueConnection);
    m_hub->sendProgressIO(tr("Importing..."), -1);
    const QString dataFolder = KorvanHelper::instance()->getDataPath();
    const QString staging = KorvanHelper::instance()->getTempPath();
    NotificationHub *hub = m_hub;
    // The task may use this object because the destructor waits for it. A queued outcome not yet
    // delivered by then is discarded with the object.
    m_sampleDataTask = QtConcurrent::run([this, hub, archive, dataFolder, staging]() {
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, dataFolder, staging, kMaxSampleDataBytes);
        // Kits are stored before the outcome is queued, so they are in place when the reload
        // begins. A failed extraction adopts none.
        if (result.ok)
            adoptSampleKits(dataFolder, result.files);
        if (!result.ok) {
            // A failed import is reported as such, never as "Ready".
            hub->sendProgressIO(tr("Sample data could not be imported"), -1);
            emit hub->error(tr("Sample data could not be imported: %1").arg(result.error));
        } else {
            hub->sendProgressIO(tr("Ready"), 1);
            qDebug() << "sample data copied, reloading...";
        }
        // The outcome is handed over in this object's thread, where the import
        // ends: a request made once the outcome is seen starts a new import
        // instead of being taken for a duplicate of one still winding down.
        QMetaObject::invokeMethod(
            this, [this, result] { sampleDataImportEnded(result.ok, result.error); }, Qt::QueuedConnection);
    });
}

// Runs in the import task's thread and works on its arguments and local kits, without touching the
// controller's fields.
void MeasurementController::adoptSampleKits(const QString &dataFolder, const QStringList &files)
{
    // The sample measurement's kits join the kits of this computer, so that the kit page lists the
    // kit the measurement shows. A kit already there is left as it is.
    std::unique_ptr<Kit> prototype(Kit::createForEdition(Edition::current(), 0));
    if (!prototype)
        return;
    const QString suffix = QLatin1Char('.') + prototype->extension();
    const QString kitsFolder = KorvanHelper::instance()->getKitsPath();
    for (const QString &file : files) {
        // The archive path is reduced to its file name: sub/a.x is looked for as a.x directly in
        // the kits folder, whose path has to end in a separator.
        if (!file.endsWith(suffix) || QFileInfo::exists(kitsFolder + QFileInfo(file).fileName()))
            continue;
        std::unique_ptr<Kit> probe(Kit::createForEdition(Edition::current(), 0));
        Kit *read = nullptr;
        // The kit is delivered through the signal, not the return value. Without a context object
        // the lambda is called directly in the emitting thread, so read is filled before
        // loadFromFile returns.
        connect(probe.get(), &Kit::loadedKitFromDisk, [&read](Kit *kit) { read = kit; });
        // Both results are needed: a failed load, or a load that announced no kit, skips this file
        // and goes on with the next.
        if (!probe->loadFromFile(QDir(dataFolder).filePath(file), false) || !read)
            continue;
        std::unique_ptr<Kit> kit(read);
        // Detaches every receiver of this signal from the kit, leaving the explicit save below as
        // the one write made here.
        disconnect(kit.get(), &Storable::persistentChanged, nullptr, nullptr);
        // A kit that cannot be stored is logged and the loop goes on; the import still counts as
        // successful.
        if (!kit->saveToDiskImmediate())
            qCWarning(lcData()).noquote() << "The sample kit " + kit->getKitName() + " could not be stored";
    }
}

void MeasurementController::sampleDataImportEnded(bool ok, const QString &error)
{
    // Cleared before the signals go out, so a receiver that starts another import right away is
    // not turned down by loadSampleData.
    m_importingSampleData = false;
    if (ok)
        emit extractedSampleData();
    else
        emit sampleDataFailed(error);
}
