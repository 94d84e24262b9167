// Finishing or undoing the installs an earlier process left in the work folder.
#include "cloudsyncinstaller.h"

#include "installsteps.h"
#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace InstallSteps;

namespace {
struct Recovery
{
    QString sessionFolder;
    QString conflictsFolder;
    std::function<bool(const QString &path)> beforeKeep;

    // Keeps a copy, whole in one move, under a name no kept copy has.
    bool keep(const QString &folder, const QString &where)
    {
        if (where.isEmpty() || (beforeKeep && !beforeKeep(where)) ||
            !QDir().mkpath(QFileInfo(where).absolutePath()) || !move(folder, where))
            return false;
        qCWarning(lcCloud) << "An interrupted install replaced a local copy; it is kept in" << where;
        return true;
    }
    bool keep(const QString &folder, const QString &category, const QString &name)
    {
        return keep(folder,
                    CloudSyncInstaller::unusedPath(conflictsFolder + category + QLatin1Char('/') + name));
    }

    // True when nothing of the install is left to recover.
    bool recover(const QString &install, const QString &category)
    {
        if (exists(QDir(install).filePath(kDoneFile)))
            return true;
        Plan plan;
        if (!readPlan(install, &plan))
            return recoverWithoutPlan(install, category);
        // A plan names the object's own entries only; one that names others is not followed.
        for (const QString &name : qAsConst(plan.names)) {
            if (!CloudSyncInstaller::acceptsEntry(plan.hexId, name) &&
                !CloudSyncInstaller::acceptsEntry(plan.hexId, name + QLatin1Char('/')))
                return false;
        }
        const QString unpacked = QDir(install).filePath(kNewFolder);
        const QString replaced = QDir(install).filePath(kOldFolder);
        const QDir target(sessionFolder + category);
        const QStringList waiting = entriesOf(unpacked);
        if (waiting.isEmpty()) {
            // The new copy is whole in place: finish the install.
            if (plan.keep && !entriesOf(replaced).isEmpty() &&
                !keep(replaced, category, plan.hexId + QStringLiteral("-local")))
                return false;
            return markDone(install);
        }
        // Not all of the new copy is in place: undo the install. What of it moved in goes back
        // first, so a name missing from "new" always means "in place".
        for (const QString &name : qAsConst(plan.names)) {
            if (!waiting.contains(name) && exists(target.filePath(name)) &&
                !move(target.filePath(name), QDir(unpacked).filePath(name)))
                return false;
        }
        for (const QString &name : entriesOf(replaced)) {
            if (exists(target.filePath(name)) || !move(QDir(replaced).filePath(name), target.filePath(name)))
                return false;
        }
        qCWarning(lcCloud) << "An interrupted install of" << plan.hexId << "in" << category << "was undone";
        return dropPlan(install);
    }

    // An install of an earlier version, which wrote no plan.
    bool recoverWithoutPlan(const QString &install, const QString &category)
    {
        const QString replaced = QDir(install).filePath(kOldFolder);
        const QStringList oldNames = entriesOf(replaced);
        if (oldNames.isEmpty())
            return true;
        if (!entriesOf(QDir(install).filePath(kNewFolder)).isEmpty()) {
            // The replaced copy goes back whole; what stands under its names is the new copy's.
            const QString where = sessionFolder + category;
            if (!QDir().mkpath(where))
                return false;
            for (const QString &name : oldNames) {
                const QString to = QDir(where).filePath(name);
                if ((exists(to) && !removeTree(to)) || !move(QDir(replaced).filePath(name), to))
                    return false;
            }
            qCWarning(lcCloud) << "An interrupted install left a local copy; it is now in" << where;
            return true;
        }
        // Whether that install was to keep the replaced copy is unknown: it is kept.
        static const QRegularExpression hexOf(QStringLiteral("^([0-9a-f]+)"));
        const QString hexId = hexOf.match(oldNames.first()).captured(1);
        return keep(replaced, category,
                    hexId.isEmpty() ? QFileInfo(install).fileName() : hexId + QStringLiteral("-local"));
    }
};
} // namespace

void CloudSyncInstaller::clearWorkFolder(const QString &workFolder, const QString &sessionFolder,
                                         const QStringList &categories, const QString &conflictsFolder,
                                         const std::function<bool(const QString &path)> &beforeKeep)
{
    Recovery recovery{sessionFolder, conflictsFolder, beforeKeep};
    QSet<QString> unresolved;
    const QDir work(workFolder);
    for (const QFileInfo &info : work.entryInfoList({kInstallPrefix + QLatin1Char('*')},
                                                    QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        const QString category =
            name.mid(kInstallPrefix.size(), name.lastIndexOf(QLatin1Char('-')) - kInstallPrefix.size());
        if (!categories.contains(category) || !recovery.recover(info.filePath(), category) ||
            !clearInstall(info.filePath())) {
            qCWarning(lcCloud) << "Cannot recover the local copy left in" << info.filePath();
            unresolved.insert(name);
        }
    }
    // Replaced copies of an earlier layout do not say where they belong: kept.
    for (const QFileInfo &info : work.entryInfoList({QStringLiteral("replaced-*")},
                                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isSymLink() || QDir(info.filePath()).isEmpty())
            continue;
        if (!recovery.keep(info.filePath(), unusedPath(conflictsFolder + info.fileName()))) {
            qCWarning(lcCloud) << "Cannot keep the leftover" << info.filePath();
            unresolved.insert(info.fileName());
        }
    }
    const QFileInfoList stale =
        work.entryInfoList({kInstallPrefix + QLatin1Char('*'), QStringLiteral("unpacked-*"),
                            QStringLiteral("replaced-*"), QStringLiteral("unzip-*")},
                           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : stale) {
        if (!unresolved.contains(info.fileName()) && !removeTree(info.filePath()))
            qCWarning(lcCloud) << "Cannot remove the leftover" << info.filePath();
    }
}
