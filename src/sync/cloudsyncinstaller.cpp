#include "cloudsyncinstaller.h"

#include "archiveextractor.h"
#include "filesystemcalls.h"
#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

namespace {
const QString kInstallPrefix = QStringLiteral("install-");
const QString kNewFolder = QStringLiteral("new");
const QString kOldFolder = QStringLiteral("old");

bool removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Through the save code's calls, so a failed move can be tested.
bool move(const QString &from, const QString &to)
{
    return FileIo::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Moves every name of `from` into `to`, replacing what is there; false at the first that fails.
bool moveAll(const QString &from, const QStringList &names, const QString &to)
{
    for (const QString &name : names) {
        const QString target = QDir(to).filePath(name);
        if (exists(target) && !removePath(target))
            return false;
        if (!move(QDir(from).filePath(name), target))
            return false;
    }
    return true;
}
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

bool CloudSyncInstaller::install(const QString &archive, const QString &hexId, const QString &targetFolder,
                                 const QString &workFolder, const QStringList &removeAlso,
                                 const QString &keepFolder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        qCWarning(lcCloud) << "Downloaded archive not installed:" << why;
        return false;
    };
    if (!QDir().mkpath(workFolder))
        return fail(QStringLiteral("cannot create %1").arg(workFolder));
    QTemporaryDir install(
        QDir(workFolder)
            .filePath(kInstallPrefix + QFileInfo(targetFolder).fileName() + QStringLiteral("-XXXXXX")));
    const QString unpacked = QDir(install.path()).filePath(kNewFolder);
    const QString replaced = QDir(install.path()).filePath(kOldFolder);
    if (!install.isValid() || !QDir().mkdir(unpacked) || !QDir().mkdir(replaced))
        return fail(QStringLiteral("cannot create a temporary folder in %1").arg(workFolder));

    const ArchiveExtractor::Result result = ArchiveExtractor::extract(
        archive, unpacked, workFolder, kMaxUnpackedBytes,
        [&hexId](const QString &relative) { return acceptsEntry(hexId, relative); });
    if (!result.ok)
        return fail(result.error);

    QStringList names = entriesOf(unpacked);
    if (names.isEmpty())
        return fail(QStringLiteral("the archive holds nothing of object %1").arg(hexId));
    QStringList toReplace = names;
    for (const QString &name : removeAlso) {
        if (!toReplace.contains(name))
            toReplace << name;
    }

    // Move the current copy aside, then the new one in; undo on any failure.
    if (!QDir().mkpath(targetFolder))
        return fail(QStringLiteral("cannot create %1").arg(targetFolder));
    const QDir target(targetFolder);
    const QDir aside(replaced);
    QStringList movedAside;
    QStringList movedIn;
    auto rollBack = [&]() {
        bool restored = true;
        for (const QString &name : qAsConst(movedIn))
            removePath(target.filePath(name));
        for (const QString &name : qAsConst(movedAside))
            restored = move(aside.filePath(name), target.filePath(name)) && restored;
        // What could not go back stays for the next run's recovery.
        if (!restored)
            install.setAutoRemove(false);
    };
    for (const QString &name : qAsConst(toReplace)) {
        if (!exists(target.filePath(name)))
            continue;
        if (!move(target.filePath(name), aside.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 aside").arg(name));
        }
        movedAside << name;
    }
    for (const QString &name : qAsConst(names)) {
        if (!move(QDir(unpacked).filePath(name), target.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 into place").arg(name));
        }
        movedIn << name;
    }

    // The losing side of a conflict is kept, or nothing is replaced.
    if (!keepFolder.isEmpty() && !movedAside.isEmpty()) {
        QStringList kept;
        bool ok = QDir().mkpath(keepFolder);
        for (const QString &name : qAsConst(movedAside)) {
            if (!ok)
                break;
            const QString keep = QDir(keepFolder).filePath(name);
            ok = (!exists(keep) || removePath(keep)) && move(aside.filePath(name), keep);
            if (ok)
                kept << name;
        }
        if (!ok) {
            for (const QString &name : qAsConst(kept))
                move(QDir(keepFolder).filePath(name), aside.filePath(name));
            rollBack();
            return fail(QStringLiteral("cannot keep the replaced copy of %1 in %2").arg(hexId, keepFolder));
        }
    }
    return true;
}

namespace {
// Finishes the interrupted installs of workFolder; returns the names of those that must stay.
QSet<QString> recover(const QString &workFolder, const QString &sessionFolder, const QStringList &categories,
                      const QString &conflictsFolder)
{
    QSet<QString> unresolved;
    const QFileInfoList installs =
        QDir(workFolder)
            .entryInfoList({kInstallPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    static const QRegularExpression hexOf(QStringLiteral("^([0-9a-f]+)"));
    for (const QFileInfo &info : installs) {
        if (info.isSymLink())
            continue;
        const QString name = info.fileName();
        const QString category =
            name.mid(kInstallPrefix.size(), name.lastIndexOf(QLatin1Char('-')) - kInstallPrefix.size());
        const QString oldFolder = QDir(info.filePath()).filePath(kOldFolder);
        const QStringList oldNames = entriesOf(oldFolder);
        if (oldNames.isEmpty())
            continue;
        if (!categories.contains(category)) {
            unresolved.insert(info.fileName());
            continue;
        }
        bool ok = false;
        QString where;
        if (!entriesOf(QDir(info.filePath()).filePath(kNewFolder)).isEmpty()) {
            // Not all of the new copy is in place: the replaced one goes back whole.
            where = sessionFolder + category;
            ok = QDir().mkpath(where) && moveAll(oldFolder, oldNames, where);
        } else {
            // The new copy is whole in place; whether the replaced one was to be kept is unknown: keep it.
            const QString hexId = hexOf.match(oldNames.first()).captured(1);
            where = conflictsFolder + category + QLatin1Char('/') +
                    (hexId.isEmpty() ? name : hexId + QStringLiteral("-local"));
            ok = QDir().mkpath(where) && moveAll(oldFolder, oldNames, where);
        }
        if (ok) {
            qCWarning(lcCloud) << "An interrupted install left a local copy; it is now in" << where;
        } else {
            qCWarning(lcCloud) << "Cannot recover the local copy left in" << oldFolder;
            unresolved.insert(info.fileName());
        }
    }
    return unresolved;
}
} // namespace

void CloudSyncInstaller::clearWorkFolder(const QString &workFolder, const QString &sessionFolder,
                                         const QStringList &categories, const QString &conflictsFolder)
{
    QSet<QString> keep = recover(workFolder, sessionFolder, categories, conflictsFolder);
    const QDir work(workFolder);
    // Replaced copies of an earlier layout do not say where they belong: kept.
    for (const QFileInfo &info : work.entryInfoList({QStringLiteral("replaced-*")},
                                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isSymLink() || QDir(info.filePath()).isEmpty())
            continue;
        const QString kept = conflictsFolder + info.fileName();
        if (!QDir().mkpath(conflictsFolder) || !QDir().rename(info.filePath(), kept)) {
            qCWarning(lcCloud) << "Cannot keep the leftover" << info.filePath();
            keep.insert(info.fileName());
        } else {
            qCWarning(lcCloud) << "A local copy left by an interrupted run is kept in" << kept;
        }
    }
    const QFileInfoList stale =
        work.entryInfoList({kInstallPrefix + QLatin1Char('*'), QStringLiteral("unpacked-*"),
                            QStringLiteral("replaced-*"), QStringLiteral("unzip-*")},
                           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : stale) {
        if (keep.contains(info.fileName()))
            continue;
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                               : QFile::remove(info.filePath());
        if (!removed)
            qCWarning(lcCloud) << "Cannot remove the leftover" << info.filePath();
    }
}
