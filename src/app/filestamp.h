#pragma once

#include <QString>
#include <QtGlobal>

// What tells a file's versions apart without reading it: its identity (a save
// replaces it by a new file), size and times. All -1 when it does not exist.
struct FileStamp
{
    qint64 device = -1, inode = -1, size = -1, modifiedNs = -1, changedNs = -1;

    static FileStamp of(const QString &path);
    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};
