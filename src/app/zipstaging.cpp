#include "zipstaging.h"

#include "logcategories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <zlib.h>

namespace {

constexpr qint64 kCopyBlock = 256 * 1024;

// Zipping is what bounds the upload of a large measurement. Sample data compresses almost as well at
// the fastest deflate level as at the default one (records like those of chunk files: 0.36 of their
// size against 0.34) at three times the speed. Data that deflate shrinks by less than a third is
// stored as it is: at the deflate rate measured here (30-70 MB/s on one core) compressing it takes
// longer than sending the bytes it saves over a 100 Mbit/s link.
constexpr int kDeflateLevel = Z_BEST_SPEED;

bool ensureArchiveFolder(const QString &archive)
{
    return QDir().mkpath(QFileInfo(archive).absolutePath());
}

// Decided on the first 32 KiB (one deflate window), so the probe costs little beside the entry.
bool worthDeflating(const QByteArray &firstBlock)
{
    constexpr int kProbeBytes = 32 * 1024;
    const int probe = qMin(firstBlock.size(), kProbeBytes);
    if (probe == 0)
        return true;
    uLongf packed = compressBound(uLong(probe));
    QByteArray out(int(packed), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &packed,
                  reinterpret_cast<const Bytef *>(firstBlock.constData()), uLong(probe),
                  kDeflateLevel) != Z_OK)
        return true;
    return qint64(packed) * 3 <= qint64(probe) * 2;
}

// One entry from a file on disk, deflated at kDeflateLevel, or stored when its first block shows
// that deflate gains little; the entry carries the file's modification time.
bool writeFileEntry(QuaZip *zip, const QString &filePath, const QString &entryName)
{
    QFile in(filePath);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcCloud) << "zip: cannot read" << filePath << in.errorString();
        return false;
    }
    QByteArray block = in.read(kCopyBlock);
    if (block.isEmpty() && in.error() != QFileDevice::NoError) {
        qCWarning(lcCloud) << "zip: cannot read" << filePath << in.errorString();
        return false;
    }
    const bool deflate = worthDeflating(block);
    QuaZipFile out(zip);
    const QuaZipNewInfo info(entryName, filePath);
    if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, deflate ? Z_DEFLATED : 0,
                  deflate ? kDeflateLevel : 0)) {
        qCWarning(lcCloud) << "zip: cannot open entry" << entryName << out.getZipError();
        return false;
    }
    bool ok = out.write(block) == block.size();
    while (ok && !in.atEnd()) {
        block = in.read(kCopyBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            ok = false;
        else if (out.write(block) != block.size())
            ok = false;
    }
    out.close();
    if (!ok || out.getZipError() != ZIP_OK) {
        qCWarning(lcCloud) << "zip: cannot write entry" << entryName << out.getZipError();
        return false;
    }
    return true;
}

// A folder entry: name ending in "/", stored without compression.
bool writeFolderEntry(QuaZip *zip, const QString &folderPath, const QString &entryName)
{
    QuaZipFile out(zip);
    const QuaZipNewInfo info(entryName, folderPath);
    if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0)) {
        qCWarning(lcCloud) << "zip: cannot open folder entry" << entryName << out.getZipError();
        return false;
    }
    out.close();
    return out.getZipError() == ZIP_OK;
}

// Opens the archive in the given mode (creating its folder first), lets fill
// write the entries and closes it; on any failure the archive file goes.
template <typename Fill>
bool buildArchive(const QString &archive, QuaZip::Mode mode, Fill fill)
{
    if (!ensureArchiveFolder(archive)) {
        qCWarning(lcCloud) << "zip: cannot create the folder of" << archive;
        return false;
    }
    QuaZip zip(archive);
    bool ok = zip.open(mode);
    if (ok) {
        ok = fill(zip);
        zip.close();
        ok = zip.getZipError() == ZIP_OK && ok;
    } else {
        qCWarning(lcCloud) << "zip: cannot open" << archive << zip.getZipError();
    }
    if (!ok)
        QFile::remove(archive);
    return ok;
}

} // namespace

bool compressFileIntoArchive(const QString &archive, const QString &file)
{
    const QuaZip::Mode mode = QFileInfo::exists(archive) ? QuaZip::mdAdd : QuaZip::mdCreate;
    return buildArchive(archive, mode,
                        [&](QuaZip &zip) { return writeFileEntry(&zip, file, QFileInfo(file).fileName()); });
}

bool compressDirWithPrefix(const QString &archive, const QString &folder, bool recursive, const QString &prefix)
{
    return buildArchive(archive, QuaZip::mdCreate, [&](QuaZip &zip) {
        return compressSubDirWithPrefix(&zip, folder, folder, recursive, QDir::Filters(), prefix);
    });
}

bool compressSubDirWithPrefix(QuaZip *zip, const QString &folder, const QString &topFolder, bool recursive,
                              QDir::Filters filters, const QString &prefix)
{
    if (!zip)
        return false;
    const QuaZip::Mode mode = zip->getMode();
    if (mode != QuaZip::mdCreate && mode != QuaZip::mdAppend && mode != QuaZip::mdAdd)
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;

    const QDir top(topFolder);
    const QString here = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (here != QDir::cleanPath(QFileInfo(topFolder).absoluteFilePath())) {
        const QString entry = prefix + QLatin1Char('/') + top.relativeFilePath(here) + QLatin1Char('/');
        if (!writeFolderEntry(zip, here, entry))
            return false;
    }

    if (recursive) {
        const QFileInfoList folders =
            dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot | filters, QDir::Unsorted);
        for (const QFileInfo &sub : folders) {
            // A linked folder could lead out of the tree or back into it.
            if (sub.isSymLink())
                continue;
            if (!compressSubDirWithPrefix(zip, sub.absoluteFilePath(), topFolder, recursive, filters, prefix))
                return false;
        }
    }

    const QString archivePath = QFileInfo(zip->getZipName()).absoluteFilePath();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | filters, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || file.isSymLink() || file.absoluteFilePath() == archivePath)
            continue;
        const QString entry = prefix + QLatin1Char('/') + top.relativeFilePath(file.absoluteFilePath());
        if (!writeFileEntry(zip, file.absoluteFilePath(), entry))
            return false;
    }
    return true;
}
