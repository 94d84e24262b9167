#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Unpacks a zip archive in-process, entry by entry, as archives that come from
// other machines must be unpacked: no absolute paths, no "..", no links, no
// encrypted entries, a cap on the unpacked size, one on the number of entries
// and one on the time (a small archive of many thousand empty folders costs
// more to unpack than its bytes suggest). Everything is written into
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

    // Entries of the archives this program writes stay far below: a measurement at the largest
    // unpacked size the synchronisation accepts holds a few thousand chunk files and folders.
    static constexpr int DefaultMaxEntries = 20000;
    // Longer entry names are refused with a message that says so; stored names are far shorter.
    static constexpr int MaxNameLength = 256;
    // Unpacking into the staging folder may take this long, plus the time the declared size needs
    // at MinBytesPerSecond, before the archive is refused. Moving into place costs at most about
    // as much again (one rename per file or new folder).
    static constexpr int BaseTimeLimitMs = 30 * 1000;
    static constexpr qint64 MinBytesPerSecond = 4 * 1024 * 1024;
    // For timeLimitMs: the base limit plus the declared size's time.
    static constexpr qint64 DefaultTimeLimit = -1;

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
                          const EntryFilter &filter = {}, const Validator &validator = {},
                          int maxEntries = DefaultMaxEntries, qint64 timeLimitMs = DefaultTimeLimit);

    // The checks every entry name must pass whatever the filter says; returns the cleaned relative path
    // (separators "/", no empty or "." segments) or an empty text when the name is not acceptable.
    static QString cleanEntryName(const QString &entryName);
};
