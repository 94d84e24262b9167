#include "cloudsyncinstaller.h"

#include "archiveextractor.h"
#include "logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace {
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
    QTemporaryDir unpacked(QDir(workFolder).filePath(QStringLiteral("unpacked-XXXXXX")));
    QTemporaryDir replaced(QDir(workFolder).filePath(QStringLiteral("replaced-XXXXXX")));
    if (!unpacked.isValid() || !replaced.isValid())
        return fail(QStringLiteral("cannot create a temporary folder in %1").arg(workFolder));

    const ArchiveExtractor::Result result = ArchiveExtractor::extract(
        archive, unpacked.path(), workFolder, kMaxUnpackedBytes,
        [&hexId](const QString &relative) { return acceptsEntry(hexId, relative); });
    if (!result.ok)
        return fail(result.error);

    QStringList names =
        QDir(unpacked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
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
    const QDir aside(replaced.path());
    QStringList movedAside;
    QStringList movedIn;
    auto rollBack = [&]() {
        for (const QString &name : qAsConst(movedIn))
            removePath(target.filePath(name));
        for (const QString &name : qAsConst(movedAside))
            QDir().rename(aside.filePath(name), target.filePath(name));
    };
    for (const QString &name : qAsConst(toReplace)) {
        if (!exists(target.filePath(name)))
            continue;
        if (!QDir().rename(target.filePath(name), aside.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 aside").arg(name));
        }
        movedAside << name;
    }
    for (const QString &name : qAsConst(names)) {
        if (!QDir().rename(QDir(unpacked.path()).filePath(name), target.filePath(name))) {
            rollBack();
            return fail(QStringLiteral("cannot move %1 into place").arg(name));
        }
        movedIn << name;
    }

    if (!keepFolder.isEmpty() && !movedAside.isEmpty()) {
        QDir().mkpath(keepFolder);
        for (const QString &name : qAsConst(movedAside)) {
            const QString kept = QDir(keepFolder).filePath(name);
            removePath(kept);
            if (!QDir().rename(aside.filePath(name), kept))
                qCWarning(lcCloud) << "Cannot keep the replaced copy" << name << "in" << keepFolder;
        }
    }
    return true;
}
