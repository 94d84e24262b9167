#pragma once

#include <QDateTime>
#include <QString>

// One entry of a WebDAV folder listing.
struct WebdavListEntry
{
    WebdavListEntry() = default;
    WebdavListEntry(const QString &path, const QString &name, const QString &extension, bool dir,
                    const QDateTime &lastModified, quint64 size);

    bool dir = false;
    QString path;      // below the client's root path; a folder's path ends in "/"
    QString name;      // last non-empty path component; "/" when there is none
    QString extension; // files only: text after the last "." in upper case
    QDateTime lastModified;
    QString lastModifiedText; // "yyyy-MM-dd hh:mm"; empty when the time is invalid
    quint64 size = 0;
    bool sizeKnown = false; // the share gave "getcontentlength"

    // Folders first, then natural order of the lower-cased names; ties broken
    // by the exact name, then the path.
    bool operator<(const WebdavListEntry &other) const;
};

// Natural order of two names: digit runs compare by value, everything else
// character by character ignoring case and white space; a name that ends
// first comes first, and names equal so far compare whole, ignoring case.
// A strict weak order (std::sort may be given it). Negative, 0 or positive.
int naturalCompare(const QString &a, const QString &b);

// A WebDAV date: "dateTime.tz" (ISO 8601) or "dateTime.rfc1123" hints, else the
// usual HTTP forms. Times given in GMT/UTC are returned as UTC, others as local time.
QDateTime parseWebdavDate(const QString &text, const QString &hint);
