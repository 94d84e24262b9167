#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The host-software server's "index.json": an array of builds, each with a
// "BuildDate" ("yyyy.MM.dd.hh.mm.ss", so text order is time order) and the
// "FileName" of its zip archive in the same folder.
struct HostUpdateIndex
{
    QJsonArray entries;
    QString newestBuild; // the newest BuildDate over all entries
    QString newestFile;  // its FileName; empty when it names no plain archive
    QString namedFile;   // the FileName the newest entry gives, usable or not
    bool valid = false;

    // The newest entry decides, wherever it stands in the array. A file name
    // that is not a plain "*.zip" name (folders, "..") is not taken.
    static HostUpdateIndex parse(const QByteArray &json);
    bool isNewerThan(const QString &ownBuildDate) const;
};
