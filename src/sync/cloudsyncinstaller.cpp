#include "cloudsyncinstaller.h"

#include "archiveextractor.h"
#include "installsteps.h"
#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace InstallSteps;

namespace {
// Far more kept copies of one object than anyone keeps; beyond it something is wrong.
constexpr int kMaxNumberedNames = 10000;
} // namespace

bool CloudSyncInstaller::acceptsEntry(const QString &hexId, const QString &relativePath)
{
    // An object's stored name is its id, or (a device record) its id, "_"
    // and a suffix of file-name characters: "<serial>_<address>.kqd".
    static const QRegularExpression entry(
        QStringLiteral("^([0-9a-f]+)(?:_[A-Za-z0-9_-]*)?(?:\\.[A-Za-z0-9]{1,8}$|/)"));
    const QRegularExpressionMatch match = entry.match(relativePath);
    return match.hasMatch() && match.captured(1) == hexId;
}

QString CloudSyncInstaller::unusedPath(const QString &stem, const QString &suffix)
{
    if (!exists(stem + suffix))
        return stem + suffix;
    for (int n = 2; n <= kMaxNumberedNames; ++n) {
        const QString path = stem + QLatin1Char('-') + QString::number(n) + suffix;
        if (!exists(path))
            return path;
    }
    return QString();
}

bool CloudSyncInstaller::install(const QString &archive, const QString &hexId, const QString &targetFolder,
                                 const QString &workFolder, const Options &options, Outcome *outcome)
{
    Outcome ignored;
    Outcome &result = outcome ? *outcome : ignored;
    result = Outcome();
    auto fail = [&result](const QString &why) {
        result.error = why;
        qCWarning(lcCloud) << "Downloaded archive not installed:" << why;
        return false;
    };
    if (!QDir().mkpath(workFolder))
        return fail(QStringLiteral("cannot create %1").arg(workFolder));
    QTemporaryDir work(
        QDir(workFolder)
            .filePath(kInstallPrefix + QFileInfo(targetFolder).fileName() + QStringLiteral("-XXXXXX")));
    // Removed step by step below, so that what a kill leaves is always one of the states recovery knows.
    work.setAutoRemove(false);
    const QString folder = work.path();
    const QString unpacked = QDir(folder).filePath(kNewFolder);
    const QString replaced = QDir(folder).filePath(kOldFolder);
    if (!work.isValid() || !QDir().mkdir(unpacked) || !QDir().mkdir(replaced)) {
        removeTree(folder);
        return fail(QStringLiteral("cannot create a temporary folder in %1").arg(workFolder));
    }

    const ArchiveExtractor::Result extracted = ArchiveExtractor::extract(
        archive, unpacked, workFolder, kMaxUnpackedBytes,
        [&hexId](const QString &relative) { return acceptsEntry(hexId, relative); });
    const QStringList names = entriesOf(unpacked);
    if (!extracted.ok || names.isEmpty()) {
        removeTree(folder);
        return fail(!extracted.ok ? extracted.error
                                  : QStringLiteral("the archive holds nothing of object %1").arg(hexId));
    }
    if (!QDir().mkpath(targetFolder)) {
        removeTree(folder);
        return fail(QStringLiteral("cannot create %1").arg(targetFolder));
    }
    const QDir target(targetFolder);
    QStringList toReplace;
    for (const QString &name : names + options.removeAlso) {
        if (!toReplace.contains(name) && exists(target.filePath(name)))
            toReplace << name;
    }
    Plan plan;
    plan.hexId = hexId;
    plan.names = names;
    plan.keep = !options.keepAs.isEmpty() && !toReplace.isEmpty() &&
                !(options.replacedIsKnown && options.replacedIsKnown(targetFolder, toReplace));
    if (!writePlan(folder, plan)) {
        removeTree(folder);
        return fail(QStringLiteral("cannot write to %1").arg(folder));
    }

    // Undoes what moved: the new copy goes back into "new" (so that a name missing there always
    // means "in place"), then the replaced one back into the session.
    const QDir aside(replaced);
    QStringList movedAside;
    QStringList movedIn;
    auto rollBack = [&]() {
        bool restored = true;
        for (const QString &name : qAsConst(movedIn))
            restored = move(target.filePath(name), QDir(unpacked).filePath(name)) && restored;
        for (const QString &name : qAsConst(movedAside))
            restored = restored && move(aside.filePath(name), target.filePath(name));
        // What could not go back stays, with its plan, for the next run's recovery.
        if (restored && dropPlan(folder))
            clearInstall(folder);
    };
    for (const QString &name : qAsConst(toReplace)) {
        if (!move(target.filePath(name), aside.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 aside").arg(name));
        }
        movedAside << name;
    }
    for (const QString &name : names) {
        if (!move(QDir(unpacked).filePath(name), target.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 into place").arg(name));
        }
        movedIn << name;
    }

    // The losing side of a conflict is kept, whole in one move, or nothing is replaced.
    if (plan.keep) {
        const QString keptIn = unusedPath(options.keepAs);
        if (keptIn.isEmpty() || (options.beforeKeep && !options.beforeKeep(keptIn)) ||
            !QDir().mkpath(QFileInfo(keptIn).absolutePath()) || !move(replaced, keptIn)) {
            rollBack();
            return fail(QStringLiteral("cannot keep the replaced copy of %1 in %2")
                            .arg(hexId, QFileInfo(options.keepAs).absolutePath()));
        }
        result.keptIn = keptIn;
    }
    result.installed = names;
    // Done: a failure to clear the work folder from here on leaves nothing that needs recovery.
    if (!markDone(folder) || !clearInstall(folder))
        qCWarning(lcCloud) << "Cannot clear" << folder << "; the next run clears it";
    return true;
}
