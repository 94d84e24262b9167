#pragma once

#include <QString>
#include <QStringList>

// Puts a downloaded object archive into the session: only entries
// "<hex>/..." and "<hex>.<ext>" of the object's id, or "<hex>_<suffix>/..."
// and "<hex>_<suffix>.<ext>" (device records), are accepted (no links, no
// absolute or ".." paths, a size cap); everything is unpacked into a
// temporary folder first and swapped in afterwards, so the local copy is
// never erased before the new one is complete. The replaced copy is moved to
// keepFolder when one is given (a conflict's losing side), else removed.
//
// Each install works in a folder "install-<target folder name>-XXXXXX" of the
// work folder: "new" holds the unpacked copy until it is moved in, "old" the
// replaced one once it is moved aside. A process killed between those moves
// leaves the only local copy there; clearWorkFolder() puts it back.
class CloudSyncInstaller
{
public:
    static constexpr qint64 kMaxUnpackedBytes = qint64(8) * 1024 * 1024 * 1024;

    // targetFolder: the category's folder of the session; workFolder: a folder
    // on the same file system for the temporary copies. removeAlso: names of
    // the target folder to replace even when the archive lacks them. False,
    // with every file where it was, when the archive cannot be installed or
    // the replaced copy cannot be kept.
    static bool install(const QString &archive, const QString &hexId, const QString &targetFolder,
                        const QString &workFolder, const QStringList &removeAlso, const QString &keepFolder,
                        QString *error);

    static bool acceptsEntry(const QString &hexId, const QString &relativePath);

    // Clears what earlier processes left in workFolder, after finishing their
    // installs: where the new copy was not wholly moved in, the replaced copy
    // goes back into sessionFolder + its category folder; where it was, the
    // replaced copy is kept in conflictsFolder + category + "/<hex>-local".
    // categories: the folder names an install may name. What cannot be put
    // back or kept stays.
    static void clearWorkFolder(const QString &workFolder, const QString &sessionFolder,
                                const QStringList &categories, const QString &conflictsFolder);
};
