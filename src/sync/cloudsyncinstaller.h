#pragma once

#include <QString>

// Puts a downloaded object archive into the session: only entries
// "<hex>/..." and "<hex>.<ext>" of the object's id, or "<hex>_<suffix>/..."
// and "<hex>_<suffix>.<ext>" (device records), are accepted (no links, no
// absolute or ".." paths, a size cap); everything is unpacked into a
// temporary folder first and swapped in afterwards, so the local copy is
// never erased before the new one is complete. The replaced copy is moved to
// keepFolder when one is given (a conflict's losing side), else removed.
class CloudSyncInstaller
{
public:
    static constexpr qint64 kMaxUnpackedBytes = qint64(8) * 1024 * 1024 * 1024;

    // targetFolder: the category's folder of the session; workFolder: a folder
    // on the same file system for the temporary copies. removeAlso: names of
    // the target folder to replace even when the archive lacks them.
    static bool install(const QString &archive, const QString &hexId, const QString &targetFolder,
                        const QString &workFolder, const QStringList &removeAlso, const QString &keepFolder,
                        QString *error);

    static bool acceptsEntry(const QString &hexId, const QString &relativePath);
};
