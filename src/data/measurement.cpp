/*
 * Keeps the record of one measurement, stores it as a versioned binary stream and manages what
 * hangs on it: kits, track lists per device and video mappings. writeToStream and readRecord walk
 * the same fields in the same order, and the reader skips fields that are newer than the file.
 * Many setters emit persistentChanged after a change. m_recordMutex guards the device sets,
 * address maps and device labels, m_kitMutex the kits and their ids; where both are held, the
 * record lock is taken first. The status is derived from the kits, and exports go to a runner
 * installed from outside.
 */
#include "measurement.h"

#include "edition.h"
#include "kit.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "ownfile.h"
#include "storablewriter.h"
#include "utils.h"
#include "videomapping.h"

#include <QDebug>
#include <QDir>
#include <QQmlEngine>

#include <mutex>

namespace {

// Versions after which the gated fields of the measurement record exist.
constexpr qint64 kGateLabelAndAttributes = 20140409;
// A field is present when the record's version is greater than its gate, not equal to it. Version
// 20160706, for example, has the device set and the device labels but not yet the stop time.
constexpr qint64 kGateDeviceSet = 20160623;
constexpr qint64 kGateDeviceLabels = 20160705;
constexpr qint64 kGateStopTime = 20160706;
constexpr qint64 kGateMeasurementType = 20161103;
constexpr qint64 kGateKitIds = 20170200;
constexpr qint64 kGateUploadedDevices = 20170705;
constexpr qint64 kGateVideoMappings = 20170825;
constexpr qint64 kGateChangeTime = 20171219;
constexpr qint64 kGateStatus = 20180605;

// Least bytes of one embedded video-mapping record: version, id, an empty URL, offset.
constexpr qint64 kMinVideoMappingBytes = 8 + 8 + 4 + 4;
constexpr qint64 kMaxVideoMappings = 100000;

struct Hooks
{
    std::mutex mutex;
    Measurement::ExportRunner exportRunner;
};

Hooks &hooks()
{
    // Built on the first call, so a runner can be installed before a measurement exists.
    static Hooks h;
    return h;
}

// Reads what the stream operator of QSet<quint64> wrote: a 32-bit count, then the values. Reading
// them singly lets a truncated file end the loop at the first bad value; the set is emptied then,
// so the caller gets the whole set or nothing. Duplicates merge: 7, 7, 9 gives two serials.
bool readSerialSet(QDataStream &stream, QSet<quint64> &set)
{
    set.clear();
    quint32 count = 0;
    if (!Storable::readCount(stream, count, 8, Storable::kDefaultCap))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint64 value = 0;
        stream >> value;
        if (!Storable::streamOk(stream)) {
            set.clear();
            return false;
        }
        set.insert(value);
    }
    return true;
}

// Types that the QML screens receive from a measurement.
void registerTypes()
{
    // Measurements can be made on several threads; one of them registers the types while the
    // others wait for it.
    static std::once_flag once;
    std::call_once(once, []() {
        qRegisterMetaType<VideoMapping *>();
        qRegisterMetaType<QList<QObject *>>();
        qRegisterMetaType<QList<quint32>>();
        // The name the invokables were declared with, for the QML engine's look-up.
        qRegisterMetaType<QList<quint32>>("QList<quint32>");
        qRegisterMetaType<QList<double>>();
        qRegisterMetaType<Measurement *>();
    });
}

} // namespace

Measurement::Measurement(QObject *parent, quint64 measurementId)
    : Storable(nullptr), m_kits(new QList<Storable *>)
{
    // The parent is not passed on, so Qt does not delete the measurement along with it. Qt also
    // refuses to move an object that has a parent to another thread.
    Q_UNUSED(parent)
    registerTypes();
    setId(measurementId);
    makeLeases();
    KorvanHelper::instance()->countMeasurementCreated();
}

void Measurement::makeLeases()
{
    // Called with the leases locked; they stop calling it once closed (before this goes).
    m_leases = std::make_shared<TrackLeases>([this](quint64 serial) {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        // Serial 0 asks for the lists of all devices. Another serial gives one list, or an empty
        // result when that device has none loaded.
        if (serial == 0)
            return m_trackLists.values();
        QList<TrackList *> lists;
        if (TrackList *list = m_trackLists.value(serial, nullptr))
            lists.append(list);
        return lists;
    });
}

// Copies the record into a new object with the same id, and so the same file name. Loaded kits,
// track lists, video mappings and the status are not taken over. The copy makes its own leases,
// because their callback holds a pointer to the object whose lists it reads.
Measurement::Measurement(const Measurement &other) : Storable(nullptr), m_kits(new QList<Storable *>)
{
    setId(other.getId());
    std::lock_guard<std::mutex> otherLock(other.m_recordMutex);
    m_startAddresses = other.m_startAddresses;
    m_stopAddresses = other.m_stopAddresses;
    m_lastUploadedPages = other.m_lastUploadedPages;
    m_userName = other.m_userName;
    m_appName = other.m_appName;
    m_setupName = other.m_setupName;
    m_label = other.m_label;
    m_startTime = other.m_startTime;
    m_stopTime = other.m_stopTime;
    m_samplingRate = other.m_samplingRate;
    const QVariantMap attributes = other.getAttributes();
    // The base setter is called because the one of this class would emit persistentChanged for
    // each copied attribute.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        Storable::setAttribute(it.key(), it.value());
    m_devices = other.m_devices;
    m_uploadedDevices = other.m_uploadedDevices;
    {
        // Taken inside the record lock, as in readRecord. Code that needs both has to keep this
        // order, or two threads could block each other.
        std::lock_guard<std::mutex> kitLock(other.m_kitMutex);
        m_kitIds = other.m_kitIds;
    }
    m_deviceLabels = other.m_deviceLabels;
    m_measurementType = other.m_measurementType;
    makeLeases();
    KorvanHelper::instance()->countMeasurementCreated();
}

Measurement::~Measurement()
{
    KorvanHelper::instance()->countMeasurementDestroyed();
    // No lease reads after this; the reads under way end before their lists go. Track lists live
    // in the track thread; they go there. First: a holder told to stop may still look at the
    // kits while it ends its read (a run between two checks), so they stay until the reads ended.
    m_leases->closeAll();
    for (quint64 serial : getTrackListSerials())
        unloadDeviceData(serial);
    // Kits may still be used by a processing run; they go once it ends. Taken out under the kit
    // lock, so a late reader finds none rather than a freed list.
    QList<Storable *> kits;
    {
        std::lock_guard<std::mutex> locker(m_kitMutex);
        kits.swap(*m_kits);
    }
    for (Storable *item : qAsConst(kits)) {
        if (auto *kit = qobject_cast<Kit *>(item))
            kit->disposeWhenUnused();
    }
    delete m_kits;
}

// ---------------------------------------------------------------- Storable

QString Measurement::label()
{
    return m_label;
}

QString Measurement::generateFileName()
{
    return sanitizeFileName(idToHexString(getId()));
}

quint8 Measurement::state()
{
    return m_status;
}

QString Measurement::storagePath()
{
    return KorvanHelper::instance()->getDataPath();
}

QString Measurement::typeName()
{
    return tr("Measurement");
}

QString Measurement::extension()
{
    return QStringLiteral("kqm");
}

QString Measurement::cloudSubfolder()
{
    return QStringLiteral("Data/");
}

QString Measurement::measurementFolder() const
{
    // The id is appended without a separator, so getDataPath() has to end in one; otherwise the id
    // would run into the name of the last folder.
    return KorvanHelper::instance()->getDataPath() + idToHexString(getId());
}

QString Measurement::deviceFolder(quint64 deviceSerial) const
{
    return measurementFolder() + QLatin1Char('/') + idToHexString(deviceSerial);
}

QString Measurement::trackListFile(quint64 deviceSerial) const
{
    // With measurement id A and serial B in hex, the file is A/A_B.kqt below the data path: beside
    // the device folder A/B, not inside it.
    return measurementFolder() + QLatin1Char('/') + getMeasurementIdString() + QLatin1Char('_') +
           idToHexString(deviceSerial) + QStringLiteral(".kqt");
}

bool Measurement::eraseFromDisk()
{
    // Only the folder named by this measurement's own id; a measurement read from a file always has the
    // id of that file (the reader refuses others), and id 0 has no folder.
    bool folderRemoved = true;
    if (getId() != 0) {
        QDir folder(measurementFolder());
        // Queued saves of the kits and tracks inside would bring the folder back.
        StorableWriter::instance().discard(folder.absolutePath());
        // A folder that does not exist counts as removed, so a measurement without device data can
        // still be erased successfully.
        if (folder.exists())
            folderRemoved = folder.removeRecursively();
    }
    // The record file is erased even if the folder could not be removed; the result is true when
    // both steps succeeded.
    const bool fileRemoved = Storable::eraseFromDisk();
    if (!folderRemoved) {
        qDebug() << " Deletion of measurement data folder failed.";
        return false;
    }
    return fileRemoved;
}

void Measurement::writeToStream(QDataStream &stream)
{
    // The track ids go with the record, so the list can show them before the data is loaded.
    // An attribute, so that files stay readable by programs that do not know it; unloaded data
    // keeps the ids stored before.
    const QStringList trackIds = loadedTrackIDs();
    // Set through the base class, so that writing the record does not itself emit
    // persistentChanged.
    if (!trackIds.isEmpty())
        Storable::setAttribute(QLatin1String(kTrackIdsAttribute), trackIds);
    std::lock_guard<std::mutex> locker(m_recordMutex);
    writeFormatVersion(stream);
    // This order is the file format, and readRecord has to follow it. The rate goes out as qint16
    // and is cast back on reading: 40000 is stored as -25536 and comes back as 40000.
    stream << qint64(getId()) << m_startAddresses << m_stopAddresses << m_appName << m_setupName << m_label
           << m_userName << m_startTime << m_stopTime << qint16(m_samplingRate) << m_lastUploadedPages;
    writeAttributes(stream);
    const QList<quint64> kitIds = getKitIds();
    // The kit ids are turned from a list into a set to get the same layout as the two device sets,
    // which readSerialSet reads back.
    stream << m_devices << m_uploadedDevices << QSet<quint64>(kitIds.begin(), kitIds.end());
    stream << m_deviceLabels << qint32(m_measurementType);
    stream << qint32(m_videoMappings.size());
    for (VideoMapping *mapping : qAsConst(m_videoMappings))
        mapping->writeToStream(stream);
    stream << getLocalChangeTime() << qint8(m_status);
}

// Fills t field by field and stops at the first one that fails. Fields read until then keep their
// new values, and those gated out by an older version keep what t had before, so after a false
// result t must not be taken for a loaded measurement.
bool Measurement::readRecord(QDataStream &stream, Measurement *t)
{
    qint64 version = 0;
    if (!readFormatVersion(stream, version))
        return false;
    t->m_fileVersion = quint64(version);
    qint64 id = 0;
    if (!readFields(stream, id))
        return false;
    t->setId(quint64(id));

    std::lock_guard<std::mutex> locker(t->m_recordMutex);
    if (!readFields(stream, t->m_startAddresses)) {
        // An address map that fails to read is emptied, so that no part of a damaged map is used
        // later.
        t->m_startAddresses.clear();
        return false;
    }
    if (!readFields(stream, t->m_stopAddresses)) {
        t->m_stopAddresses.clear();
        return false;
    }
    if (!readFields(stream, t->m_appName, t->m_setupName))
        return false;
    if (version > kGateLabelAndAttributes && !readFields(stream, t->m_label))
        return false;
    if (!readFields(stream, t->m_userName, t->m_startTime))
        return false;
    if (version > kGateStopTime && !readFields(stream, t->m_stopTime))
        return false;
    qint16 rate = 0;
    if (!readFields(stream, rate))
        return false;
    t->m_samplingRate = quint16(rate);
    if (!readFields(stream, t->m_lastUploadedPages)) {
        t->m_lastUploadedPages.clear();
        return false;
    }
    if (version > kGateLabelAndAttributes && !t->readAttributes(stream))
        return false;
    if (version > kGateDeviceSet && !readSerialSet(stream, t->m_devices))
        return false;
    if (version > kGateUploadedDevices && !readSerialSet(stream, t->m_uploadedDevices))
        return false;
    if (version > kGateKitIds) {
        // Read into a local set, so the kit lock is held for the assignment alone. The set is
        // assigned on failure too; readSerialSet has emptied it by then, so no earlier ids remain.
        QSet<quint64> kitIds;
        const bool ok = readSerialSet(stream, kitIds);
        std::lock_guard<std::mutex> kitLock(t->m_kitMutex);
        t->m_kitIds = kitIds;
        if (!ok)
            return false;
    }
    if (version > kGateDeviceLabels && !readStringList(stream, t->m_deviceLabels, kDefaultCap))
        return false;
    if (version > kGateMeasurementType) {
        qint32 type = 0;
        if (!readFields(stream, type))
            return false;
        t->m_measurementType = type;
    }
    if (version > kGateVideoMappings) {
        qint32 count = 0;
        // Checked before the first mapping is made. A record takes at least 24 bytes, so ten
        // mappings need 240 or more; a count from a damaged file should fail here rather than
        // drive the loop.
        if (!readFields(stream, count) ||
            !checkCount(stream, count, kMinVideoMappingBytes, kMaxVideoMappings))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            VideoMapping *mapping = VideoMapping::readFromStream(stream);
            if (!mapping) {
                // The mappings read so far are deleted and the list is cleared with them, as it
                // would otherwise keep dangling pointers.
                qDeleteAll(t->m_videoMappings);
                t->m_videoMappings.clear();
                return false;
            }
            // The measurement owns its mappings; as its children they also move with it.
            mapping->setParent(t);
            t->m_videoMappings.append(mapping);
            // A mapping is stored inside this record, so a change to it has to save the whole
            // measurement.
            connect(mapping, &VideoMapping::persistenChanged, t, &Storable::saveToDisk);
        }
    }
    if (version > kGateChangeTime) {
        QDateTime changed;
        if (!readFields(stream, changed))
            return false;
        t->setLocalChangeTime(changed);
    }
    if (version > kGateStatus) {
        qint8 status = 0;
        if (!readFields(stream, status))
            return false;
        t->m_status = quint8(status);
    }
    return streamOk(stream);
}

// In place, the record is read into this object; otherwise into a new one, which starts with id 0
// and takes its id from the stream. On failure the new object is deleted and out stays untouched.
// On success out is the object that was filled, which is this one when reading in place.
bool Measurement::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    Measurement *target = inPlace ? this : new Measurement(nullptr, 0);
    target->setLoadMode(loadMode());
    // The file check comes second because it needs the id that readRecord has just set; it is
    // skipped when the record is already bad.
    const bool ok = readRecord(stream, target) && readsOwnFile(stream, target);
    if (!ok) {
        if (!inPlace)
            delete target;
        return false;
    }
    // Comes last: once moved, the object belongs to another thread, and the reading thread should
    // no longer change it.
    moveToHomeThread(target);
    out = target;
    return true;
}

void Measurement::announceLoaded(Storable *loaded)
{
    // The cast is unchecked; it holds because readFromStream hands out nothing but measurements.
    emit loadedMeasurementFromDisk(static_cast<Measurement *>(loaded));
}

// ---------------------------------------------------------------- Record

void Measurement::setLabelText(const QString &label)
{
    // An equal value ends here without signals, so a screen that writes back what it was just told
    // does not start a loop or another save. The setters for the times and the rate work the same
    // way.
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged(m_label);
    emit persistentChanged(this);
}

QString Measurement::getLabelText() const
{
    // The dash is for display; label() and the stored record keep the empty text.
    return m_label.isEmpty() ? QStringLiteral("-") : m_label;
}

void Measurement::setStartTime(const QDateTime &time)
{
    if (time == m_startTime)
        return;
    m_startTime = time;
    emit startTimeChanged(time);
    emit persistentChanged(this);
}

void Measurement::setStopTime(const QDateTime &time)
{
    if (time == m_stopTime)
        return;
    m_stopTime = time;
    emit stopTimeChanged(time);
    emit persistentChanged(this);
}

void Measurement::setSamplingRate(quint16 rate)
{
    if (rate == m_samplingRate)
        return;
    m_samplingRate = rate;
    emit samplingRateChanged();
    emit persistentChanged(this);
}

// A rate fixed by the edition wins over the stored one. The edition is looked up from the
// measurement's own type, not from the current edition, so an old measurement keeps its rate under
// another edition.
quint16 Measurement::getSamplingRate() const
{
    // The edition that made the measurement may fix its rate.
    if (const quint16 fixed = Edition::fromIndex(m_measurementType).fixedSamplingRate())
        return fixed;
    if (m_samplingRate != 0)
        return m_samplingRate;
    qDebug() << "ERROR: returning sampling rate of 1 !!!";
    // One instead of zero, so that a caller dividing by the rate gets a wrong scale but no
    // division by zero.
    return 1;
}

QString Measurement::getMeasurementIdString() const
{
    return idToHexString(getId());
}

void Measurement::setMeasurementType(int MeasurementType)
{
    if (MeasurementType == m_measurementType)
        return;
    // The type is also the index by which getSamplingRate finds the edition, so changing it can
    // change the rate returned.
    m_measurementType = MeasurementType;
    emit persistentChanged(this);
}

void Measurement::setAttribute(QString Key, QVariant Value)
{
    Storable::setAttribute(Key, Value);
    emit persistentChanged(this);
}

void Measurement::addDevice(quint64 deviceSerial)
{
    {
        // The lock ends before the signal. A directly connected slot may ask for the serials or
        // write the record, and both take this non-recursive mutex again.
        std::lock_guard<std::mutex> locker(m_recordMutex);
        m_devices.insert(deviceSerial);
    }
    emit persistentChanged(this);
}

QList<quint64> Measurement::getDeviceSerials() const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_devices.values();
}

void Measurement::addDeviceLabel(const QString &label)
{
    // Labels keep their order and duplicates. No signal is sent, so a new label reaches the file
    // with the next save that something else causes.
    std::lock_guard<std::mutex> locker(m_recordMutex);
    m_deviceLabels.append(label);
}

QString Measurement::getDeviceLabelsJoined() const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_deviceLabels.join(QLatin1Char(';'));
}

void Measurement::setDeviceUploaded(quint64 deviceSerial)
{
    {
        std::lock_guard<std::mutex> locker(m_recordMutex);
        // A repeated call for the same serial changes nothing and sends no signals, so listeners
        // hear of an upload once.
        if (m_uploadedDevices.contains(deviceSerial))
            return;
        m_uploadedDevices.insert(deviceSerial);
    }
    emit persistentChanged(this);
    emit deviceUploaded(deviceSerial, this);
}

void Measurement::announceDeviceDataReplaced(quint64 deviceSerial)
{
    // Sends the upload signal without touching the set. setDeviceUploaded would return early for a
    // device already in it, and listeners would not learn of the new data.
    emit deviceUploaded(deviceSerial, this);
}

bool Measurement::isDeviceUploaded(quint64 deviceSerial) const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_uploadedDevices.contains(deviceSerial);
}

QList<quint64> Measurement::getUploadedDevices() const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_uploadedDevices.values();
}

void Measurement::setDeviceStartAddress(quint64 deviceSerial, quint32 address)
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    // A later address for the same device overwrites the earlier one. As with the stop address and
    // the last uploaded page, no signal follows.
    m_startAddresses.insert(deviceSerial, address);
}

void Measurement::setDeviceStopAddress(quint64 deviceSerial, quint32 address)
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    m_stopAddresses.insert(deviceSerial, address);
}

quint32 Measurement::getDeviceStartAddress(quint64 deviceSerial) const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    // A device without an entry gives 0, which cannot be told from a stored 0; the two getters for
    // the stop address and last page behave alike.
    return m_startAddresses.value(deviceSerial, 0);
}

quint32 Measurement::getDeviceStopAddress(quint64 deviceSerial) const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_stopAddresses.value(deviceSerial, 0);
}

void Measurement::setLastUploadedPage(quint64 deviceSerial, quint32 address)
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    m_lastUploadedPages.insert(deviceSerial, address);
}

quint32 Measurement::getLastUploadedPage(quint64 deviceSerial) const
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    return m_lastUploadedPages.value(deviceSerial, 0);
}

QString Measurement::getUserName() const
{
    return m_userName.isEmpty() ? QStringLiteral("Default") : m_userName;
}

// Counts the kits that have reached the given state and sums them up: with three kits, three
// reached gives STATUS_COMPLETELY, one or two STATUS_PARTLY, none STATUS_NONE. A measurement
// without kits gives STATUS_NONE.
int Measurement::isInKitStateQML(int state)
{
    const QList<KitUse> kits = useKits();
    if (kits.isEmpty())
        return STATUS_NONE;
    // If the current edition has no kit class, the loop skips the kits and both counts stay 0.
    // They are then equal, so the result is STATUS_COMPLETELY and the kits do not hold the
    // measurement back.
    const bool participates = Kit::hasKitClass(Edition::current());
    int reached = 0;
    int asked = 0;
    for (const KitUse &kit : kits) {
        if (!participates)
            continue;
        ++asked;
        // Attribute 0 holds the kit's state; an absent or non-numeric value becomes 0 through
        // toInt().
        if (kit->isStateAtLeast(kit->getKitAttribute(0).toInt(), state))
            ++reached;
    }
    if (reached == asked)
        return STATUS_COMPLETELY;
    return reached > 0 ? STATUS_PARTLY : STATUS_NONE;
}

// Derives the status from two questions to the kits: has one reached state 2, and has one reached
// state 3. With two kits at state 2 the target is MEASUREMENT_ACTIVE; once one of them reaches 3,
// it is MEASUREMENT_FINISHED. Returns true if the status changed.
bool Measurement::updateMeasurementStatus()
{
    const int stopped = isInKitStateQML(2);
    const int uploaded = isInKitStateQML(3);
    quint8 target = MEASUREMENT_FINISHED;
    if (stopped == STATUS_NONE)
        target = MEASUREMENT_PENDING;
    else if (uploaded == STATUS_NONE)
        target = MEASUREMENT_ACTIVE;
    // The status moves forward here but not back, which relies on the constants rising from
    // pending over active to finished. A finished measurement whose kits are not loaded yields the
    // target pending and so stays finished.
    if (m_status >= target)
        return false;
    m_status = target;
    emit measurementStatusChanged();
    emit persistentChanged(this);
    return true;
}

void Measurement::notifyTrackListComplete()
{
    emit measurementTrackListComplete(this);
    emit trackIDsChanged();
}

void Measurement::notifySignalProcessingComplete()
{
    emit signalProcessingComplete(this);
}

// ---------------------------------------------------------------- Video mappings

void Measurement::addVideoMapping(QUrl videoFile)
{
    // The measurement is the parent and so the owner, as for mappings read from a file.
    auto *mapping = new VideoMapping(this, getId(), videoFile);
    m_videoMappings.append(mapping);
    emit persistentChanged(this);
    emit videoMappingsChanged();
    connect(mapping, &VideoMapping::persistenChanged, this, &Storable::saveToDisk);
}

void Measurement::deleteVideoMapping(int index)
{
    if (index >= 0 && index < m_videoMappings.size())
        m_videoMappings.removeAt(index);
    emit persistentChanged(this);
    emit videoMappingsChanged();
}

VideoMapping *Measurement::getVideoMapping(int index) const
{
    if (index < 0 || index >= m_videoMappings.size())
        return nullptr;
    VideoMapping *mapping = m_videoMappings.at(index);
    // Keeps the QML engine from deleting the mapping during garbage collection while
    // m_videoMappings still points to it.
    QQmlEngine::setObjectOwnership(mapping, QQmlEngine::CppOwnership);
    return mapping;
}

QVariant Measurement::getVideoMappings() const
{
    // Built anew on each call as a list of QObject pointers, a form QML accepts as a model. A
    // screen has to fetch it again after videoMappingsChanged.
    QList<QObject *> list;
    for (VideoMapping *mapping : m_videoMappings) {
        QQmlEngine::setObjectOwnership(mapping, QQmlEngine::CppOwnership);
        list << mapping;
    }
    return QVariant::fromValue(list);
}

// ---------------------------------------------------------------- Export and hooks

void Measurement::setExportRunner(ExportRunner runner)
{
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().exportRunner = std::move(runner);
}

void Measurement::Export(const QSet<quint64> &devices, const QSet<quint16> &tracks,
                         QPair<quint32, quint32> range)
{
    ExportRunner runner;
    {
        // The runner is copied under the lock and called without it, so a long export does not
        // block setExportRunner and a runner may itself install another.
        std::lock_guard<std::mutex> guard(hooks().mutex);
        runner = hooks().exportRunner;
    }
    if (!runner) {
        // Without a runner the call ends with this warning; allExportsDone is not emitted, so a
        // caller must not wait for it.
        qCWarning(lcData()) << "No exporter installed; measurement" << getMeasurementIdString()
                            << "not exported";
        return;
    }
    runner(this, devices, tracks, range);
}

void Measurement::setPendingExports(int pending)
{
    // Call this before the first export of a batch can finish, as it sets the count of finished
    // ones back to 0.
    m_pendingExports = pending;
    m_finishedExports = 0;
}

void Measurement::exportFinished()
{
    ++m_finishedExports;
    // With three pending exports, the first two calls just count and the third emits the signal. A
    // pending number of 0 emits nothing by itself; the signal then comes with the first call.
    if (m_finishedExports >= m_pendingExports)
        emit allExportsDone(this);
}

QStringList Measurement::getDeviceLabelsStringInMeasurement()
{
    QStringList labels;
    // Asks for the present label of each serial instead of using the stored m_deviceLabels. The
    // serials come from a hash set, so the order of the labels is not fixed.
    for (quint64 serial : getDeviceSerials())
        labels << KorvanHelper::instance()->getDeviceLabelBySerial(serial);
    return labels;
}
