/*
 * Turns a zip archive into files under a target folder in three stages, so that a refused archive
 * leaves the target's files as they were. A first walk over the archive's directory checks names,
 * kinds and declared sizes and records the entries; a second walk unpacks them, in the same order,
 * into a temporary folder while counting real bytes and time. After the optional validator agrees,
 * files are moved into place one by one, then the remaining empty folders. Refusals before the
 * moves share one exit that clears the file list, and the temporary folder deletes itself on
 * return.
 */
#include "archiveextractor.h"

#include "logcategories.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

// Unix file type bits kept in the upper half of the external attributes by zip tools on Unix.
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixRegular = 0100000;
constexpr quint32 kUnixDirectory = 0040000;

bool isUnixHost(const QuaZipFileInfo64 &info)
{
    // The upper byte of the version field names the system that made the entry, and 3 stands for
    // Unix: 0x031E >> 8 is 3.
    return (info.versionCreated >> 8) == 3;
}

bool isSpecialFile(const QuaZipFileInfo64 &info)
{
    if (info.isSymbolicLink())
        return true;
    if (!isUnixHost(info))
        return false;
    // The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0100644, and masking leaves
    // 0100000, a regular file. On entries from other hosts these bits carry no such meaning, hence
    // the host check before.
    const quint32 type = (info.externalAttr >> 16) & kUnixTypeMask;
    // A type of 0 means the writing tool recorded none; such an entry passes as an ordinary one.
    return type != 0 && type != kUnixRegular && type != kUnixDirectory;
}

bool moveFileReplacing(const QString &from, const QString &to)
{
    // QFile::rename does not overwrite, so an existing file has to go first.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    if (QFile::rename(from, to))
        return true;
    // Different file systems: copy, then drop the staged file.
    if (!QFile::copy(from, to))
        return false;
    // The result can be ignored: the copy is already in place, and a leftover staged file goes
    // with the temporary folder.
    QFile::remove(from);
    return true;
}

} // namespace

// Drops empty and "." segments but refuses ".." outright instead of resolving it: "a\.\b//c.bin"
// becomes "a/b/c.bin", while "a/../b" gives an empty text although it would stay inside.
QString ArchiveExtractor::cleanEntryName(const QString &entryName)
{
    QString name = entryName;
    // Must come before the checks, so that "\x" and "..\x" are caught like their forward-slash
    // forms.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    // A drive letter ("C:...") is an absolute path on the machine that wrote the archive.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    if (name.contains(QChar(0)))
        return {};
    // Splitting loses the trailing slash, which extract() later relies on to tell folders from
    // files.
    const bool isFolder = name.endsWith(QLatin1Char('/'));
    QStringList kept;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return {};
        kept << part;
    }
    // Names such as "./" end here, and extract() then refuses the archive.
    if (kept.isEmpty())
        return {};
    QString cleaned = kept.join(QLatin1Char('/'));
    if (isFolder)
        cleaned += QLatin1Char('/');
    return cleaned;
}

ArchiveExtractor::Result ArchiveExtractor::extract(const QString &archivePath, const QString &targetFolder,
                                                   const QString &stagingParent, qint64 maxUnpackedBytes,
                                                   const EntryFilter &filter, const Validator &validator,
                                                   int maxEntries, qint64 timeLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    Result result;
    auto refuse = [&result](const QString &why) {
        result.ok = false;
        result.error = why;
        result.files.clear();
        qCWarning(lcData()) << "Archive refused:" << why;
        return result;
    };

    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return refuse(QStringLiteral("cannot open archive %1").arg(archivePath));

    // First pass over the central directory: names, kinds and declared sizes.
    struct Entry
    {
        QString zipName;
        QString relative;
        bool folder;
    };
    QList<Entry> entries;
    qint64 declared = 0;
    // Until every size is declared, the limit grows with the sizes read so far.
    auto limitMs = [&declared, timeLimitMs] {
        // The integer division gives 4194 bytes per millisecond; 400 MiB declared adds 100007 ms
        // to the base 30000, so 130007 ms in all.
        return timeLimitMs != DefaultTimeLimit ? timeLimitMs
                                               : BaseTimeLimitMs + declared / (MinBytesPerSecond / 1000);
    };
    auto overTime = [&clock, &limitMs] { return clock.elapsed() > limitMs(); };
    auto tooSlow = [&refuse, &limitMs] {
        return refuse(QStringLiteral("unpacking took longer than the %1 s allowed")
                          .arg(double(limitMs()) / 1000.0, 0, 'f', 3));
    };
    // The count the directory declares may lie; the entries walked are counted too.
    if (zip.getEntriesCount() > maxEntries)
        return refuse(QStringLiteral("archive holds %1 entries, more than the %2 allowed")
                          .arg(zip.getEntriesCount())
                          .arg(maxEntries));
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Tested before appending, so exactly maxEntries entries still pass.
        if (entries.size() >= maxEntries)
            return refuse(QStringLiteral("archive holds more than the %1 entries allowed").arg(maxEntries));
        if (overTime())
            return tooSlow();
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return refuse(QStringLiteral("unreadable entry"));
        if (info.name.size() > MaxNameLength)
            return refuse(QStringLiteral("entry name longer than %1 characters: %2...")
                              .arg(MaxNameLength)
                              .arg(info.name.left(60)));
        const QString relative = cleanEntryName(info.name);
        if (relative.isEmpty())
            return refuse(QStringLiteral("entry with an unsafe name: %1").arg(info.name));
        if (isSpecialFile(info))
            return refuse(QStringLiteral("entry is a link or special file: %1").arg(info.name));
        if (info.isEncrypted())
            return refuse(QStringLiteral("encrypted entry: %1").arg(info.name));
        if (filter && !filter(relative))
            return refuse(QStringLiteral("entry not accepted here: %1").arg(info.name));
        declared += qint64(info.uncompressedSize);
        if (declared > maxUnpackedBytes)
            return refuse(QStringLiteral("archive unpacks to more than %1 bytes").arg(maxUnpackedBytes));
        // The raw name is kept to recognise the entry in the second pass; only the cleaned one is
        // used to build paths.
        entries.append({info.name, relative, relative.endsWith(QLatin1Char('/'))});
    }
    // The loop stops both after the last entry and on a read error; only the error code tells the
    // two apart.
    if (zip.getZipError() != 0)
        return refuse(QStringLiteral("archive directory is damaged"));

    if (!QDir().mkpath(stagingParent))
        return refuse(QStringLiteral("cannot create staging folder in %1").arg(stagingParent));
    QTemporaryDir staging(QDir(stagingParent).filePath(QStringLiteral("unzip-XXXXXX")));
    if (!staging.isValid())
        return refuse(QStringLiteral("cannot create staging folder in %1").arg(stagingParent));
    const QDir stagingDir(staging.path());

    // Second pass, in the same order as the first: unpack, counting the bytes really produced
    // (declared sizes can lie). Walking on instead of looking each name up keeps a large archive
    // linear in its entries.
    qint64 written = 0;
    QStringList files;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool positioned = zip.goToFirstFile();
    // Once a step fails, positioned stays false and the next iteration refuses the archive.
    for (int index = 0; index < entries.size(); ++index, positioned = positioned && zip.goToNextFile()) {
        if (overTime())
            return tooSlow();
        const Entry &entry = entries.at(index);
        if (!positioned || zip.getCurrentFileName() != entry.zipName)
            return refuse(
                QStringLiteral("archive directory changed while it was read: %1").arg(entry.zipName));
        const QString path = stagingDir.filePath(entry.relative);
        if (entry.folder) {
            // mkpath succeeds on an existing folder, so a folder listed twice, or after its own
            // files, is accepted.
            if (!QDir().mkpath(path))
                return refuse(QStringLiteral("cannot create folder %1").arg(entry.relative));
            continue;
        }
        // Two entries must not land on one file (a file and a folder, or a duplicate name).
        if (QFileInfo::exists(path))
            return refuse(QStringLiteral("duplicate entry: %1").arg(entry.relative));
        // An archive need not list the parent folders of its files.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return refuse(QStringLiteral("cannot create folder for %1").arg(entry.relative));
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("cannot read entry %1").arg(entry.relative));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return refuse(QStringLiteral("cannot write %1").arg(entry.relative));
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                return refuse(QStringLiteral("damaged entry %1").arg(entry.relative));
            if (n == 0)
                break;
            // The total runs across all entries and is tested before the block is written, so
            // staging never receives more than maxUnpackedBytes, even from a single huge entry.
            written += n;
            if (overTime())
                return tooSlow();
            if (written > maxUnpackedBytes)
                return refuse(QStringLiteral("archive unpacks to more than %1 bytes").arg(maxUnpackedBytes));
            if (out.write(buffer.constData(), n) != n)
                return refuse(QStringLiteral("cannot write %1").arg(entry.relative));
        }
        in.close();
        // The checksum is compared when the entry is closed, so the error code is read only
        // afterwards.
        if (in.getZipError() != 0)
            return refuse(QStringLiteral("damaged entry %1 (checksum)").arg(entry.relative));
        // Buffered data may fail to reach the disk only now, and close() returns no result.
        if (!out.flush())
            return refuse(QStringLiteral("cannot write %1").arg(entry.relative));
        out.close();
        files << entry.relative;
    }
    zip.close();

    if (validator && !validator(staging.path(), files))
        return refuse(QStringLiteral("archive content is not valid"));

    // Everything unpacked and checked: move it into place.
    if (!QDir().mkpath(targetFolder))
        return refuse(QStringLiteral("cannot create %1").arg(targetFolder));
    const QDir target(targetFolder);
    for (const QString &relative : qAsConst(files)) {
        const QString to = target.filePath(relative);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) ||
            !moveFileReplacing(stagingDir.filePath(relative), to)) {
            qCWarning(lcData()) << "Archive: could not move" << relative << "into" << targetFolder;
            // Unlike a refusal, this keeps result.files: if the second of three moves fails, the
            // first file stays in the target and is listed.
            result.ok = false;
            result.error = QStringLiteral("cannot move %1 into place").arg(relative);
            return result;
        }
        result.files << relative;
    }
    // The folders made in staging hold nothing but empty folders now: each one the target lacks is
    // moved there whole, which also takes its subfolders along (their own entries then find them).
    for (const Entry &entry : qAsConst(entries)) {
        if (!entry.folder)
            continue;
        // cleanPath strips the trailing slash, so that the rename and the parent lookup see the
        // folder itself.
        const QString to = QDir::cleanPath(target.filePath(entry.relative));
        if (QFileInfo::exists(to))
            continue;
        const QString from = QDir::cleanPath(stagingDir.filePath(entry.relative));
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QDir().rename(from, to))
            QDir().mkpath(to);
    }
    result.ok = true;
    return result;
}
