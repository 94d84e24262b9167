#pragma once

#include <QByteArray>
#include <QIODevice>

// The central directory of an existing archive: what adding entries after its last one needs.
struct ZipDirectory
{
    QByteArray records; // the central directory records, as they stand in the file
    quint64 entries = 0;
    qint64 offset = 0; // where the directory starts, and so where new entries go
    QByteArray comment;
};

// Reads an archive's end records (the classic one, and the Zip64 ones where present) and its
// central directory, checking that every record is whole and that there are as many as the end
// record says. False for anything else, for archives spread over several disks, and for archives
// with bytes in front of their first entry.
bool readZipDirectory(QIODevice &file, ZipDirectory *directory);
