#pragma once

#include <QDir>
#include <QString>

class GrowingFile;
class ZipWriter;

// Packing of stored objects into the zip archives that cloud synchronisation
// uploads. Entry names use "/" and are relative, so the archive mirrors the
// stored layout: an object's folder under its file base name, its file at the root.

// Adds file as one entry named by its file name (no folder part). Adds to the
// archive when it exists, else creates it. On any failure the archive file is
// removed, the reason is logged and the result is false.
bool compressFileIntoArchive(const QString &archive, const QString &file);

// Creates a new archive (replacing an existing file) holding the content of
// folder, every entry named prefix + "/" + its path relative to folder.
// On any failure the archive file is removed, the reason is logged and the
// result is false. The archive is built under a temporary name, so an
// interrupted staging never leaves a partial archive under the final name.
bool compressDirWithPrefix(const QString &archive, const QString &folder, bool recursive,
                           const QString &prefix);

// Creates a new archive of a stored object: the content of folder (when it is one) as
// compressDirWithPrefix packs it, then file as one entry named by its file name. tap, when given,
// reads every entry as soon as it is written (see ZipWriter::setTap); it is not finished here.
// On any failure the archive file is removed, the reason is logged and the result is false.
bool compressObject(const QString &archive, const QString &folder, const QString &prefix, const QString &file,
                    GrowingFile *tap = nullptr);

// Adds the content of folder to an open archive: subfolders first (each also
// as a stored entry ending in "/"), then the plain files; entry names are
// prefix + "/" + path relative to topFolder. The top folder gets no entry of
// its own; the archive itself (and the file it is being written to) is
// skipped. False when zip is not open or folder is missing.
bool compressSubDirWithPrefix(ZipWriter *zip, const QString &folder, const QString &topFolder, bool recursive,
                              QDir::Filters filters, const QString &prefix);
