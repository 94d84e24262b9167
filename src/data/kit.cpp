/*
 * Keeps the record of one kit: numbered attributes inside a single stored map, processing
 * versions, selection and storage folder. Persistent changes are made under a mutex and announced
 * after it is released; reading goes through readFromStream and readKitInto to readKitFields,
 * whose field order mirrors writeToStream. A registry shared by all kits holds the creators of the
 * editions' kit classes and the source of current processing versions. An atomic word counts uses
 * and carries the owner's wish to drop the kit, which together decide when it is deleted.
 */
#include "kit.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "ownfile.h"
#include "utils.h"

#include <QDebug>

#include <mutex>

namespace {

// Versions before which a field of the kit record did not exist yet.
constexpr qint64 kVersionProcessorVersions = 20180225;
constexpr qint64 kVersionChangeTime = 20190106;

// Bytes of one processor-version entry on the stream: quint16 id + double.
constexpr qint64 kProcessorVersionEntryBytes = 10;
// No processing ids beyond 16 bits exist; a map cannot hold more entries.
constexpr qint64 kMaxProcessorVersions = 65536;

// One mutex guards both members, since registration and lookup may run on different threads.
struct KitClasses
{
    std::mutex mutex;
    QMap<Edition::Id, std::function<Kit *(quint64)>> creators;
    std::function<double(quint16)> versionSource;
};

// The function-local static is built on first use, so a registration made during static
// initialisation of another source file finds it ready.
KitClasses &kitClasses()
{
    static KitClasses classes;
    return classes;
}

} // namespace

Kit::Kit(quint64 id) : Storable(nullptr)
{
    // The storable id is the kit id from the start, so that a new kit is staged and listed under its
    // own id before it was ever read back from its file.
    setId(id);
}

Kit::Kit(const Kit &other) : Storable(nullptr)
{
    setId(other.getId());
}

Kit::~Kit()
{
    // The last release may have come from another thread and handed the deletion over through
    // the event queue: reading the use state orders that thread's last touch before the delete.
    m_useState.load(std::memory_order_acquire);
}

QString Kit::label()
{
    return QStringLiteral("Kit Name");
}

QString Kit::generateFileName()
{
    return sanitizeFileName(idToHexString(getId()));
}

QString Kit::storagePath()
{
    // The flag alone decides: a path set by setFolderPath has no effect until
    // setFolderOverride(true), and a set flag without a path gives an empty path.
    if (m_ownFolder)
        return m_ownFolderPath;
    return KorvanHelper::instance()->getKitsPath();
}

QString Kit::typeName()
{
    return QStringLiteral("Kit");
}

QString Kit::extension()
{
    return QStringLiteral("none");
}

QString Kit::cloudSubfolder()
{
    return QStringLiteral("Kits/");
}

bool Kit::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    // Id 0 of the new kit is a placeholder that the record's id replaces; readKitInto deletes that
    // kit if the read fails.
    return readKitInto(stream, inPlace ? this : new Kit(0), inPlace, out);
}

void Kit::writeToStream(QDataStream &stream)
{
    writeFormatVersion(stream);
    stream << qint64(getId());
    writeAttributes(stream);
    // QDataStream writes a map as a quint32 count followed by its key and value pairs, and
    // readKitFields takes it apart in that form. Changing the map's types changes the file format.
    stream << getProcessorVersions();
    stream << getLocalChangeTime();
}

QList<quint64> Kit::deviceSerials()
{
    return {};
}

bool Kit::isStateAtLeast(int state, int reference)
{
    return state >= reference;
}

Kit *Kit::clone()
{
    return nullptr;
}

// Only the attributes are carried over here, so the copy must already have been constructed with
// the right id.
void Kit::copyInto(Kit *copy)
{
    const QVariantMap attributes = getAttributes();
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        copy->setAttribute(it.key(), it.value());
}

quint64 Kit::serialAttribute(int attribute)
{
    return idFromHexString(getKitAttribute(attribute).toString());
}

void Kit::setSelected(bool selected)
{
    m_selected.store(selected);
    // The selection is not part of the written record, hence the volatile signal instead of the
    // persistent one. It is emitted even when the value stays the same.
    emit volatileChanged(this);
}

QString Kit::getKitAttributeQML(int kitAttribute)
{
    return getKitAttribute(kitAttribute).toString();
}

void Kit::setKitAttributeQML(int kitAttribute, QString value)
{
    setKitAttribute(kitAttribute, QVariant(value));
}

QString Kit::getKitIdString() const
{
    return idToHexString(getId());
}

QString Kit::getKitName()
{
    return getKitAttribute(1).toString();
}

// Attributes are keyed by their number as decimal text, so attribute 7 is found under "7". An
// absent one reads as an empty string, not as an invalid variant.
QVariant Kit::getKitAttribute(int attribute)
{
    const QVariantMap map = getAttribute(QLatin1String(kKitMapKey), QVariantMap()).toMap();
    return map.value(QString::number(attribute), QVariant(QString()));
}

void Kit::setKitAttribute(int attribute, const QVariant &value)
{
    {
        // The lock spans the comparison and the rewrite of the whole map; otherwise two threads
        // setting different attributes could each write back an old map and lose the other's
        // change.
        std::lock_guard<std::mutex> locker(m_attributeMutex);
        // Because an absent attribute reads as an empty string, setting it to an empty string also
        // ends here, with nothing stored and no signal.
        if (getKitAttribute(attribute) == value)
            return;
        QVariantMap map = getAttribute(QLatin1String(kKitMapKey), QVariantMap()).toMap();
        map.insert(QString::number(attribute), value);
        setAttribute(QLatin1String(kKitMapKey), map);
    }
    // Emitted outside the lock: the mutex is not recursive, so a directly connected slot that sets
    // an attribute would otherwise deadlock.
    emit persistentChanged(this);
}

void Kit::amendReadAttribute(int attribute, const QVariant &value)
{
    std::lock_guard<std::mutex> locker(m_attributeMutex);
    QVariantMap map = getAttribute(QLatin1String(kKitMapKey), QVariantMap()).toMap();
    map.insert(QString::number(attribute), value);
    setAttribute(QLatin1String(kKitMapKey), map);
}

void Kit::setKitState(int attribute, int state)
{
    {
        // The change's own save would write the record a second time: the one below holds it.
        SaveHold hold(this);
        setKitAttribute(attribute, QVariant(int(state)));
    }
    // The hold ended with the block above, before this save. The signal follows the save and is
    // sent even when the state was already the same.
    saveToDiskImmediate();
    emit kitStateChanged(state);
}

double Kit::getProcessorVersion(quint16 processorId) const
{
    std::lock_guard<std::mutex> locker(m_versionsMutex);
    return m_processorVersions.value(processorId, 0.0);
}

bool Kit::hasProcessorVersion(quint16 processorId) const
{
    std::lock_guard<std::mutex> locker(m_versionsMutex);
    // A stored 0.0 counts as no version, in line with the 0.0 that getProcessorVersion gives for
    // an absent entry.
    return m_processorVersions.contains(processorId) && m_processorVersions.value(processorId) != 0.0;
}

bool Kit::needsReprocessing(quint16 processorId) const
{
    // With current version 2.1 a kit at 2.0 needs another run, and so does one never processed
    // (0.0). A processing without a known current version gives 0.0, so a kit at 0.0 or above is
    // left alone.
    return currentProcessorVersion(processorId) > getProcessorVersion(processorId);
}

void Kit::setProcessorVersion(quint16 processorId)
{
    {
        std::lock_guard<std::mutex> locker(m_versionsMutex);
        // The version source runs while this kit's version mutex is held, so it must not call the
        // version methods of the same kit.
        m_processorVersions.insert(processorId, currentProcessorVersion(processorId));
    }
    emit persistentChanged(this);
}

void Kit::setProcessorVersion(quint16 processorId, double version)
{
    {
        std::lock_guard<std::mutex> locker(m_versionsMutex);
        m_processorVersions.insert(processorId, version);
    }
    emit persistentChanged(this);
}

QMap<quint16, double> Kit::getProcessorVersions() const
{
    std::lock_guard<std::mutex> locker(m_versionsMutex);
    return m_processorVersions;
}

void Kit::setFolderOverride(bool ownFolder)
{
    m_ownFolder = ownFolder;
}

void Kit::setFolderPath(const QString &folder)
{
    m_ownFolderPath = folder;
}

// A false result can leave target with its id and attributes already replaced, because the fields
// are stored as they are read.
bool Kit::readKitFields(QDataStream &stream, Kit *target)
{
    qint64 version = 0;
    if (!readFormatVersion(stream, version))
        return false;
    qint64 kitId = 0;
    if (!readFields(stream, kitId))
        return false;
    target->setId(quint64(kitId));
    if (!target->readAttributes(stream))
        return false;
    // The comparison is strict: a record of version 20180225 itself has no version map, one of
    // 20180226 does. The change time below follows the same rule with its own limit.
    if (version > kVersionProcessorVersions) {
        QMap<quint16, double> versions;
        quint32 count = 0;
        bool ok = readCount(stream, count, kProcessorVersionEntryBytes, kMaxProcessorVersions);
        for (quint32 i = 0; ok && i < count; ++i) {
            quint16 id = 0;
            double value = 0.0;
            ok = readFields(stream, id, value);
            if (ok)
                versions.insert(id, value);
        }
        // A list that breaks off is dropped as a whole, so the target never holds only the entries
        // read before the failure.
        if (!ok)
            versions.clear();
        {
            std::lock_guard<std::mutex> locker(target->m_versionsMutex);
            target->m_processorVersions = versions;
        }
        if (!ok)
            return false;
    }
    if (version > kVersionChangeTime) {
        QDateTime changed;
        if (!readFields(stream, changed))
            return false;
        target->setLocalChangeTime(changed);
    }
    return streamOk(stream);
}

bool Kit::readKitInto(QDataStream &stream, Kit *target, bool inPlace, Storable *&out)
{
    target->setLoadMode(loadMode());
    const bool ok = readKitFields(stream, target) && readsOwnFile(stream, target);
    if (!ok) {
        // Only a kit made for this read is deleted; an in-place target is the calling object
        // itself. In both cases out stays untouched on failure.
        if (!inPlace)
            delete target;
        return false;
    }
    moveToHomeThread(target);
    out = target;
    return true;
}

void Kit::announceLoaded(Storable *loaded)
{
    emit loadedKitFromDisk(static_cast<Kit *>(loaded));
}

double Kit::currentProcessorVersion(quint16 processorId)
{
    std::function<double(quint16)> source;
    {
        KitClasses &classes = kitClasses();
        std::lock_guard<std::mutex> guard(classes.mutex);
        // The function is copied under the lock and called after it is released, so a source may
        // use the registry itself without deadlock. createForEdition treats its creator the same
        // way.
        source = classes.versionSource;
    }
    // The processing layer installs the versions its stages registered; without it none is known.
    return source ? source(processorId) : 0.0;
}

void Kit::setProcessorVersionSource(std::function<double(quint16)> source)
{
    KitClasses &classes = kitClasses();
    std::lock_guard<std::mutex> guard(classes.mutex);
    classes.versionSource = std::move(source);
}

Kit *Kit::createForEdition(Edition edition, quint64 id)
{
    std::function<Kit *(quint64)> creator;
    {
        KitClasses &classes = kitClasses();
        std::lock_guard<std::mutex> guard(classes.mutex);
        creator = classes.creators.value(edition.id());
    }
    return creator ? creator(id) : nullptr;
}

bool Kit::hasKitClass(Edition edition)
{
    KitClasses &classes = kitClasses();
    std::lock_guard<std::mutex> guard(classes.mutex);
    return bool(classes.creators.value(edition.id()));
}

// A second registration for an edition replaces the first. A null creator is stored as well, but
// hasKitClass and createForEdition treat it like a missing one.
void Kit::registerKitClass(Edition::Id edition, std::function<Kit *(quint64)> creator)
{
    if (edition == Edition::Unknown)
        return;
    KitClasses &classes = kitClasses();
    std::lock_guard<std::mutex> guard(classes.mutex);
    classes.creators.insert(edition, std::move(creator));
}

void Kit::retainUse()
{
    m_useState.fetch_add(1);
}

void Kit::releaseUse()
{
    // fetch_sub returns the value before the subtraction. With two uses and the kit dropped, the
    // first release sees the flag plus 2 and leaves it alone; the second sees the flag plus 1 and
    // deletes it.
    if (m_useState.fetch_sub(1) == kDisposeFlag + 1)
        deleteLater();
}

void Kit::disposeWhenUnused()
{
    // An old value of 0 means no use and no earlier drop. With uses left, the last release deletes
    // instead, and a repeated drop sees the flag and does nothing more. deleteLater hands the
    // deletion to the event loop of the kit's own thread.
    if (m_useState.fetch_or(kDisposeFlag) == 0)
        deleteLater();
}
