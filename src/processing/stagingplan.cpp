/*
 * Stores and checks the plan that lets an interrupted commit be recovered. writePlan and readPlan
 * share one field order: header, ids, entry lists, then the two kit records. The plan file's name
 * carries the state of the folder: it is removed when a commit is undone and renamed when it
 * finishes. clearFolder leaves whichever marker exists until the rest has gone.
 */
#include "stagingplan.h"

#include "durablefile.h"
#include "filesystemcalls.h"
#include "kit.h"
#include "storable.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr quint32 kMagic = 0x4b525350; // "KRSP"
constexpr qint32 kFormat = 1;
// A plan names a kit's few dozen result files; anything larger is no plan of ours.
constexpr qint64 kMaxPlanBytes = 1024 * 1024;
// Limits each list and map while reading, so a damaged count cannot ask for an unbounded number of
// elements.
constexpr qint64 kMaxEntries = 4096;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The ids become decimal text because QVariantMap keys are strings; versionsFromMap turns them
// back.
QVariantMap versionsToMap(const QMap<quint16, double> &versions)
{
    QVariantMap map;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

bool versionsFromMap(const QVariantMap &map, QMap<quint16, double> *versions)
{
    versions->clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        bool ok = false;
        const uint id = it.key().toUInt(&ok);
        // The range is checked before the narrowing cast, which would otherwise turn 65537 into id
        // 1 and set another processing's version.
        if (!ok || id > 0xFFFF || !it.value().canConvert<double>())
            return false;
        versions->insert(quint16(id), it.value().toDouble());
    }
    return true;
}

void writeRecord(QDataStream &stream, const KitRecord &record)
{
    stream << record.attributes << versionsToMap(record.versions);
}

// On false the record may already be partly filled, so the caller must not use it.
bool readRecord(QDataStream &stream, KitRecord *record)
{
    QVariantMap versions;
    if (!Storable::readVariantMap(stream, record->attributes, kMaxEntries) ||
        !Storable::readVariantMap(stream, versions, kMaxEntries) ||
        !versionsFromMap(versions, &record->versions))
        return false;
    // applyTo converts these keys without checking, and toInt() gives 0 for text that is no
    // number. Refusing such keys here keeps a damaged plan from writing to attribute 0.
    for (auto it = record->attributes.cbegin(); it != record->attributes.cend(); ++it) {
        bool ok = false;
        it.key().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Sets only the attributes and versions the record names; the kit's others stay as they are.
void KitRecord::applyTo(Kit *kit) const
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        kit->setKitAttribute(it.key().toInt(), it.value());
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        kit->setProcessorVersion(it.key(), it.value());
}

namespace StagingPlan {

const QString kPlanFile = QStringLiteral("plan");
const QString kDoneFile = QStringLiteral("done");
const QString kAsideFolder = QStringLiteral("previous");

bool writePlan(const QString &stagingFolder, const Plan &plan)
{
    // Encoded in memory first, so a stream error returns before the plan file is opened.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        Storable::prepareStream(stream);
        // readPlan reads these fields in the same order and types; a change to either side needs a
        // new kFormat, or old plans would be misread.
        stream << kMagic << kFormat << plan.measurementId << plan.kitId << plan.entries << plan.replacing;
        writeRecord(stream, plan.processed);
        writeRecord(stream, plan.kept);
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    DurableFile file(QDir(stagingFolder).filePath(kPlanFile));
    // A short write stops the chain before commit().
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Fills plan as it goes, so its contents count only when this returns true.
bool readPlan(const QString &stagingFolder, Plan *plan)
{
    QFile file(QDir(stagingFolder).filePath(kPlanFile));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlanBytes)
        return false;
    QDataStream stream(&file);
    Storable::prepareStream(stream);
    quint32 magic = 0;
    qint32 format = 0;
    // The short-circuit order matters: nothing after the header is decoded unless magic and format
    // match.
    if (!Storable::readFields(stream, magic, format) || magic != kMagic || format != kFormat ||
        !Storable::readFields(stream, plan->measurementId, plan->kitId) ||
        !Storable::readStringList(stream, plan->entries, kMaxEntries) ||
        !Storable::readStringList(stream, plan->replacing, kMaxEntries) ||
        !readRecord(stream, &plan->processed) || !readRecord(stream, &plan->kept))
        return false;
    // An entry is one file or folder in one device's folder, never a path that leaves it.
    static const QRegularExpression entry(QStringLiteral("^[0-9a-f]{1,16}/[^/]+$"));
    for (const QString &name : qAsConst(plan->entries)) {
        // Everything after the first slash. The pattern alone would accept "1a/..", which names
        // the measurement's folder itself, so the two dot names are refused separately.
        const QString leaf = name.section(QLatin1Char('/'), 1);
        if (!entry.match(name).hasMatch() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
            return false;
    }
    // Every replaced entry must also be among the new ones, otherwise a stored result would be
    // moved aside with nothing to take its place.
    for (const QString &name : qAsConst(plan->replacing)) {
        if (!plan->entries.contains(name))
            return false;
    }
    return plan->measurementId != 0;
}

// A plan that is already gone counts as success, so the call can be repeated.
bool dropPlan(const QString &stagingFolder)
{
    const QString plan = QDir(stagingFolder).filePath(kPlanFile);
    return !exists(plan) || FileIo::unlink(encoded(plan).constData()) == 0;
}

// Renaming the plan is enough to retire it: readPlan looks for kPlanFile only and no longer finds
// one.
bool markDone(const QString &stagingFolder)
{
    // Not synced: a "done" lost in a power cut only has the next recovery finish the commit again.
    return move(QDir(stagingFolder).filePath(kPlanFile), QDir(stagingFolder).filePath(kDoneFile));
}

bool clearFolder(const QString &stagingFolder)
{
    const QStringList markers{kPlanFile, kDoneFile};
    bool ok = true;
    for (const QString &name : entriesOf(stagingFolder)) {
        // removeTree stands before ok so that the remaining entries are still tried after one
        // fails.
        if (!markers.contains(name))
            ok = removeTree(QDir(stagingFolder).filePath(name)) && ok;
    }
    // After a failure the folder stays with its marker, so a later attempt can still tell what it
    // is.
    return ok && removeTree(stagingFolder);
}

} // namespace StagingPlan
