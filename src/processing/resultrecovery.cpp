// Finishing or undoing the commits of processing runs that an earlier process left.
#include "resultstaging.h"

#include "edition.h"
#include "kit.h"
#include "logcategories.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace StagingPlan;

namespace {

// The kit's file in the measurement's folder takes the record; a kit no longer there has nothing to take.
bool recordInKitFile(const QString &measurementFolder, quint64 kitId, const KitRecord &record)
{
    if (kitId == 0)
        return true;
    std::unique_ptr<Kit> kit(Kit::createForEdition(Edition::current(), kitId));
    if (!kit) {
        qCWarning(lcDsp).noquote() << "No kit class to record the recovered results of kit " +
                                          QString::number(kitId, 16);
        return true;
    }
    kit->setFolderOverride(true);
    kit->setFolderPath(measurementFolder);
    const QString path = kit->getAbsoluteFileName();
    if (!QFileInfo::exists(path))
        return true;
    if (!kit->loadFromPath(path) || kit->getId() != kitId)
        return false;
    record.applyTo(kit.get());
    return kit->writeNow();
}

// A commit of an earlier version, which wrote no plan: the stored results it moved aside go back
// whole; what stands under their names is the new results'.
bool recoverWithoutPlan(const QString &measurementFolder, const QString &stagingFolder)
{
    const QString aside = QDir(stagingFolder).filePath(kAsideFolder);
    for (const QString &serial : entriesOf(aside)) {
        const QString from = QDir(aside).filePath(serial);
        const QString to = QDir(measurementFolder).filePath(serial);
        if (!QDir().mkpath(to))
            return false;
        for (const QString &name : entriesOf(from)) {
            const QString target = QDir(to).filePath(name);
            if ((exists(target) && !removeTree(target)) || !move(QDir(from).filePath(name), target))
                return false;
        }
    }
    return true;
}

} // namespace

bool ResultStaging::recoverFolder(const QString &dataFolder, const QString &stagingFolder)
{
    if (exists(QDir(stagingFolder).filePath(kDoneFile)))
        return true;
    const QString name = QFileInfo(QDir::cleanPath(stagingFolder)).fileName();
    const QString measurementHex = name.mid(kFolderPrefix.size()).section(QLatin1Char('_'), 0, 0);
    Plan plan;
    if (!readPlan(stagingFolder, &plan)) {
        bool ok = false;
        const quint64 id = measurementHex.toULongLong(&ok, 16);
        // Without a plan the run never began to commit, unless an earlier version committed it.
        return !ok || id == 0 || recoverWithoutPlan(QDir(dataFolder).filePath(measurementHex), stagingFolder);
    }
    if (QString::number(plan.measurementId, 16) != measurementHex)
        return false;
    const QDir target(QDir(dataFolder).filePath(measurementHex));
    const QDir staged(QDir(stagingFolder).filePath(measurementHex));
    const QDir aside(QDir(stagingFolder).filePath(kAsideFolder));
    // A new result is in place when it left the staged copy and the stored one it replaces (if any)
    // waits aside: a staged file lost otherwise never counts as in place.
    QStringList inPlace;
    for (const QString &entry : qAsConst(plan.entries)) {
        if (!exists(staged.filePath(entry)) && exists(target.filePath(entry)) &&
            (!plan.replacing.contains(entry) || exists(aside.filePath(entry))))
            inPlace << entry;
    }
    if (inPlace.size() == plan.entries.size()) {
        // Every new result is in place: the commit is finished, the kit records it.
        if (!recordInKitFile(target.path(), plan.kitId, plan.processed))
            return false;
        qCInfo(lcDsp).noquote() << "An interrupted commit of new results in " + target.path() +
                                       " was finished";
        return markDone(stagingFolder);
    }
    // Not all are: undo the commit. What of it moved in goes back first, so that a repeated recovery
    // sees the same.
    for (const QString &entry : qAsConst(inPlace)) {
        if (!QDir().mkpath(QFileInfo(staged.filePath(entry)).absolutePath()) ||
            !move(target.filePath(entry), staged.filePath(entry)))
            return false;
    }
    for (const QString &entry : qAsConst(plan.replacing)) {
        if (!exists(aside.filePath(entry)))
            continue;
        if (exists(target.filePath(entry)) || !move(aside.filePath(entry), target.filePath(entry)))
            return false;
    }
    if (!recordInKitFile(target.path(), plan.kitId, plan.kept))
        return false;
    qCInfo(lcDsp).noquote() << "An interrupted commit of new results in " + target.path() +
                                   " was undone; the earlier results stay";
    return dropPlan(stagingFolder);
}

void ResultStaging::recoverLeftovers(const QString &dataFolder)
{
    const QDir data(dataFolder);
    const QFileInfoList folders = data.entryInfoList(
        {kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : folders) {
        if (info.isSymLink())
            continue;
        if (!recoverFolder(data.path(), info.filePath()) || !clearFolder(info.filePath()))
            qCCritical(lcDsp).noquote() << "The results a run left in " + info.filePath() +
                                               " could not be recovered; tried again at the next start";
    }
}
