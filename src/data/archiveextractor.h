#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Unpacks a zip archive in-process, entry by entry, as archives that come from
// other machines must be unpacked: no absolute paths, no "..", no links, no
// encrypted entries and a cap on the unpacked size. Everything is written into
// a temporary folder first and moved into the target folder only when every
// entry was good (and the optional validator agreed); otherwise nothing is
// written to the target at all.
class ArchiveExtractor
{
public:
    // Decides whether an entry (relative path with "/" separators; folders end in "/") may be unpacked.
    // One refused entry refuses the whole archive.
    using EntryFilter = std::function<bool(const QString &relativePath)>;
    // Looks at the unpacked files in the staging folder before they are moved; false refuses the archive.
    using Validator = std::function<bool(const QString &stagingFolder, const QStringList &files)>;

    struct Result
    {
        bool ok = false;
        QString error;     // why the archive was refused (empty on success)
        QStringList files; // relative paths of the files moved into the target
    };

    // stagingParent is the folder under which the temporary folder is created; it should lie on the
    // same file system as targetFolder so that the final move is a rename.
    static Result extract(const QString &archivePath, const QString &targetFolder,
                          const QString &stagingParent, qint64 maxUnpackedBytes,
                          const EntryFilter &filter = {}, const Validator &validator = {});

    // The checks every entry name must pass whatever the filter says; returns the cleaned relative path
    // (separators "/", no empty or "." segments) or an empty text when the name is not acceptable.
    static QString cleanEntryName(const QString &entryName);
};
