#include "zipstaging.h"

#include "logcategories.h"
#include "packedfiles.h"
#include "zipwriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <memory>

namespace {

// Large blocks: each costs a read, a checksum pass and a write, so the per-call overhead stays
// small beside the bytes.
constexpr qint64 kCopyBlock = 256 * 1024;

// Zipping is what bounds the upload of a large measurement. Sample data compresses almost as well at
// the fastest deflate level as at the default one (records like those of chunk files: 0.36 of their
// size against 0.34) at three times the speed. Data that deflate shrinks by less than a third is
// stored as it is: at the deflate rate measured here (30-70 MB/s on one core) compressing it takes
// longer than sending the bytes it saves over a 100 Mbit/s link.
constexpr int kDeflateLevel = Z_BEST_SPEED;
// Files held whole in memory are compressed in one call by ISA-L's deflate instead. On chunk files
// (115 MB, one core, read and checksum included) its level 2 takes 0.40 s at 0.382 of the size,
// where libdeflate's fastest level takes 0.85 s at 0.377 and zlib's 2.1 s at 0.371: staging is what
// bounds the upload, and the one per cent more to send costs far less than the compression saved.
constexpr int kPackedLevel = 2;
// Files are compressed side by side on this many processors at most (those the process may use).
constexpr int kMaxPackingThreads = 8;

bool ensureArchiveFolder(const QString &archive)
{
    return QDir().mkpath(QFileInfo(archive).absolutePath());
}

// Reads files through one block buffer and probes them with one deflate stream, both kept for the
// whole staging: set up anew for every file, their fresh memory cost more in page faults than the
// checksum of a one-megabyte file.
class FilePacker
{
public:
    FilePacker() : m_block(int(kCopyBlock), Qt::Uninitialized)
    {
        m_probeReady = deflateInit(&m_probe, kDeflateLevel) == Z_OK;
        if (m_probeReady)
            m_probeOut.resize(int(deflateBound(&m_probe, kProbeBytes)));
    }
    ~FilePacker()
    {
        if (m_probeReady)
            deflateEnd(&m_probe);
    }
    FilePacker(const FilePacker &) = delete;
    FilePacker &operator=(const FilePacker &) = delete;

    bool add(ZipWriter &zip, const QFileInfo &file, const QString &entryName);

private:
    static constexpr qint64 kProbeBytes = 32 * 1024;
    bool worthDeflating(const char *firstBlock, qint64 size);

    QByteArray m_block;
    QByteArray m_probeOut;
    z_stream m_probe{};
    bool m_probeReady = false;
};

// Decided on the first 32 KiB (one deflate window), so the probe costs little beside the entry.
bool FilePacker::worthDeflating(const char *firstBlock, qint64 size)
{
    const qint64 probe = qMin(size, kProbeBytes);
    if (probe == 0 || !m_probeReady || deflateReset(&m_probe) != Z_OK)
        return true;
    m_probe.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(firstBlock));
    m_probe.avail_in = uInt(probe);
    m_probe.next_out = reinterpret_cast<Bytef *>(m_probeOut.data());
    m_probe.avail_out = uInt(m_probeOut.size());
    if (deflate(&m_probe, Z_FINISH) != Z_STREAM_END)
        return true;
    return qint64(m_probe.total_out) * 3 <= probe * 2;
}

// One entry from a file on disk, deflated at kDeflateLevel, or stored when its first block shows
// that deflate gains little; the entry carries the file's modification time and permissions.
bool FilePacker::add(ZipWriter &zip, const QFileInfo &file, const QString &entryName)
{
    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcCloud) << "zip: cannot read" << in.fileName() << in.errorString();
        return false;
    }
    char *block = m_block.data();
    qint64 n = in.read(block, kCopyBlock);
    ZipWriter::Entry entry;
    entry.name = entryName;
    entry.modified = file.lastModified();
    entry.permissions = file.permissions();
    entry.deflate = n >= 0 && worthDeflating(block, n);
    entry.level = kDeflateLevel;
    entry.sizeHint = file.size();
    bool ok = zip.beginEntry(entry);
    while (ok && n > 0) {
        ok = zip.writeData(block, n);
        n = in.read(block, kCopyBlock);
    }
    if (n < 0) {
        qCWarning(lcCloud) << "zip: cannot read" << in.fileName() << in.errorString();
        return false;
    }
    return ok && zip.endEntry();
}

// A folder entry: name ending in "/", no data.
bool writeFolderEntry(ZipWriter &zip, const QFileInfo &folder, const QString &entryName)
{
    ZipWriter::Entry entry;
    entry.name = entryName;
    entry.modified = folder.lastModified();
    entry.permissions = folder.permissions();
    entry.folder = true;
    return zip.beginEntry(entry) && zip.endEntry();
}

// Opens the archive (creating its folder first), either anew or for adding, lets fill write the
// entries and commits it; on any failure the archive file goes. The writer's own errors (a full
// disk, a folder that cannot be written) are logged here, once; read errors where they happen.
template <typename Fill>
bool buildArchive(const QString &archive, bool adding, Fill fill, GrowingFile *tap = nullptr)
{
    bool ok = ensureArchiveFolder(archive);
    if (!ok) {
        qCWarning(lcCloud) << "zip: cannot create the folder of" << archive;
    } else {
        ZipWriter zip(archive);
        zip.setTap(tap);
        ok = adding ? zip.openForAdding() : zip.create();
        if (ok)
            ok = fill(zip) && zip.commit();
        if (!ok && !zip.errorString().isEmpty())
            qCWarning(lcCloud) << "zip:" << zip.errorString();
    }
    if (!ok)
        QFile::remove(archive);
    return ok;
}

} // namespace

bool compressFileIntoArchive(const QString &archive, const QString &file)
{
    const QFileInfo info(file);
    return buildArchive(archive, QFileInfo::exists(archive),
                        [&](ZipWriter &zip) { return FilePacker().add(zip, info, info.fileName()); });
}

bool compressDirWithPrefix(const QString &archive, const QString &folder, bool recursive,
                           const QString &prefix)
{
    return buildArchive(archive, false, [&](ZipWriter &zip) {
        return compressSubDirWithPrefix(&zip, folder, folder, recursive, QDir::Filters(), prefix);
    });
}

bool compressObject(const QString &archive, const QString &folder, const QString &prefix, const QString &file,
                    GrowingFile *tap)
{
    const QFileInfo info(file);
    return buildArchive(
        archive, false,
        [&](ZipWriter &zip) {
            if (QFileInfo(folder).isDir() &&
                !compressSubDirWithPrefix(&zip, folder, folder, true, QDir::Filters(), prefix))
                return false;
            return FilePacker().add(zip, info, info.fileName());
        },
        tap);
}

namespace {

// One entry of a folder being packed, in the order the archive gets them.
struct PlannedEntry
{
    QFileInfo info;
    QString name;
    bool folder = false;
};

// Walks folder as the archive lists it: each subfolder's entry and content before the files.
bool planFolder(const ZipWriter &zip, const QString &folder, const QString &topFolder, bool recursive,
                QDir::Filters filters, const QString &prefix, QVector<PlannedEntry> &plan)
{
    const QDir dir(folder);
    if (!dir.exists())
        return false;

    const QDir top(topFolder);
    const QString here = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (here != QDir::cleanPath(QFileInfo(topFolder).absoluteFilePath()))
        plan.append({QFileInfo(here),
                     prefix + QLatin1Char('/') + top.relativeFilePath(here) + QLatin1Char('/'), true});

    if (recursive) {
        const QFileInfoList folders =
            dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot | filters, QDir::Unsorted);
        for (const QFileInfo &sub : folders) {
            // A linked folder could lead out of the tree or back into it.
            if (sub.isSymLink())
                continue;
            if (!planFolder(zip, sub.absoluteFilePath(), topFolder, recursive, filters, prefix, plan))
                return false;
        }
    }

    const QString archivePath = QFileInfo(zip.archiveName()).absoluteFilePath();
    const QString writtenPath = QFileInfo(zip.fileBeingWritten()).absoluteFilePath();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | filters, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || file.isSymLink() || file.absoluteFilePath() == archivePath ||
            file.absoluteFilePath() == writtenPath)
            continue;
        plan.append({file, prefix + QLatin1Char('/') + top.relativeFilePath(file.absoluteFilePath()), false});
    }
    return true;
}

bool inMemory(const PlannedEntry &entry)
{
    return !entry.folder && entry.info.size() <= PackedFiles::MaxFileBytes;
}

// Writes the planned entries in order. The files that fit in memory are compressed ahead of the
// writer, side by side when there is more than one processor; large files are streamed.
bool writePlan(ZipWriter &zip, const QVector<PlannedEntry> &plan)
{
    FilePacker streaming;
    const int threads = qMin(PackedFiles::usableProcessors(), kMaxPackingThreads);
    QVector<QFileInfo> ahead;
    for (const PlannedEntry &entry : plan) {
        if (inMemory(entry))
            ahead.append(entry.info);
    }
    std::unique_ptr<PackedFiles> packed;
    if (!ahead.isEmpty())
        packed = std::make_unique<PackedFiles>(ahead, kPackedLevel, threads);
    for (const PlannedEntry &entry : plan) {
        if (entry.folder) {
            if (!writeFolderEntry(zip, entry.info, entry.name))
                return false;
        } else if (!packed || !inMemory(entry)) {
            if (!streaming.add(zip, entry.info, entry.name))
                return false;
        } else {
            const PackedFiles::File file = packed->take();
            if (!file.ok) {
                qCWarning(lcCloud) << "zip:" << file.error;
                return false;
            }
            ZipWriter::Entry header;
            header.name = entry.name;
            header.modified = entry.info.lastModified();
            header.permissions = entry.info.permissions();
            header.deflate = file.deflated;
            header.level = kPackedLevel;
            if (!zip.writePackedEntry(header, file.data, file.crc, file.size))
                return false;
        }
    }
    return true;
}

} // namespace

bool compressSubDirWithPrefix(ZipWriter *zip, const QString &folder, const QString &topFolder, bool recursive,
                              QDir::Filters filters, const QString &prefix)
{
    if (!zip || !zip->isOpen())
        return false;
    QVector<PlannedEntry> plan;
    return planFolder(*zip, folder, topFolder, recursive, filters, prefix, plan) && writePlan(*zip, plan);
}
