#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Puts a downloaded object archive into the session: only entries
// "<hex>/..." and "<hex>.<ext>" of the object's id, or "<hex>_<suffix>/..."
// and "<hex>_<suffix>.<ext>" (device records), are accepted (no links, no
// absolute or ".." paths, a size cap); everything is unpacked into a
// temporary folder first and swapped in afterwards, so the local copy is
// never erased before the new one is complete. The replaced copy is kept for
// the user (a conflict's losing side) or removed.
//
// Each install works in a folder "install-<target folder name>-XXXXXX" of the
// work folder: "new" holds the unpacked copy until it is moved in, "old" the
// replaced one once it is moved aside, "plan" what the install does (written
// before anything in the session moves) and "done" marks an install that
// finished: what is left of it is then only removed. A process killed at any
// point leaves what clearWorkFolder() needs to finish the install or to undo
// it, so an object is in the session whole or not at all, and a kept copy is
// whole or not made.
//
// A kept copy is never replaced or removed: the next one of the same object
// gets a numbered name beside it.
class CloudSyncInstaller
{
public:
    static constexpr qint64 kMaxUnpackedBytes = qint64(8) * 1024 * 1024 * 1024;

    struct Options
    {
        // Names of the target folder to replace even when the archive lacks them.
        QStringList removeAlso;
        // Where the replaced copy is kept ("<conflicts>/<category>/<hex>-local", or a numbered
        // name beside it when that is taken); empty: the replaced copy is removed.
        QString keepAs;
        // When set and a copy is to be kept: true when the names of the target folder the install
        // replaces are known to hold nothing the user changed; they are then removed, not kept.
        std::function<bool(const QString &targetFolder, const QStringList &names)> replacedIsKnown;
        // Told where the replaced copy is about to be kept, before it is; false: it is not kept
        // (and nothing is replaced).
        std::function<bool(const QString &path)> beforeKeep;
    };
    struct Outcome
    {
        QString error;
        // Where the replaced copy was kept; empty when none was.
        QString keptIn;
        // The names put into the target folder.
        QStringList installed;
    };

    // targetFolder: the category's folder of the session; workFolder: a folder
    // on the same file system for the temporary copies. False, with every file
    // where it was, when the archive cannot be installed or the replaced copy
    // cannot be kept.
    static bool install(const QString &archive, const QString &hexId, const QString &targetFolder,
                        const QString &workFolder, const Options &options, Outcome *outcome);

    static bool acceptsEntry(const QString &hexId, const QString &relativePath);

    // stem + suffix when no file or folder has that name, else stem + "-2" + suffix, "-3", ...;
    // empty when none of the first thousands is free.
    static QString unusedPath(const QString &stem, const QString &suffix = QString());

    // Finishes or undoes the installs that earlier processes left in
    // workFolder, then clears it: where the new copy was not wholly moved in,
    // the replaced copy goes back into sessionFolder + its category folder;
    // where it was, the replaced copy is kept in conflictsFolder + category +
    // "/<hex>-local" (or a numbered name beside it) when the install was to
    // keep it, and removed otherwise. categories: the folder names an install
    // may name; beforeKeep as in Options. What cannot be put back or kept stays.
    static void clearWorkFolder(const QString &workFolder, const QString &sessionFolder,
                                const QStringList &categories, const QString &conflictsFolder,
                                const std::function<bool(const QString &path)> &beforeKeep);
};
