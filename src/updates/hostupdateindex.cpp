/*
 * Finds the newest build in the server's JSON index and tells whether it is newer than the running
 * one. Entries with a malformed date are skipped, while unparsable JSON or a non-array leaves
 * valid false.
 */
#include "hostupdateindex.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isBuildDate(const QString &text)
{
    // Checks the shape only: month 99 would pass. The fixed width is what makes text comparison
    // follow time.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}(\\.\\d{2}){5}$"));
    return pattern.match(text).hasMatch();
}

bool isPlainArchiveName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]*\\.zip$"));
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

HostUpdateIndex HostUpdateIndex::parse(const QByteArray &json)
{
    HostUpdateIndex index;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return index;
    index.valid = true;
    index.entries = document.array();
    for (const QJsonValue &value : qAsConst(index.entries)) {
        const QJsonObject entry = value.toObject();
        const QString date = entry.value(QStringLiteral("BuildDate")).toString();
        // newestBuild starts empty, so the first well-formed date passes; of equal dates the first
        // entry wins.
        if (!isBuildDate(date) || date <= index.newestBuild)
            continue;
        index.newestBuild = date;
        const QString file = entry.value(QStringLiteral("FileName")).toString();
        index.namedFile = file;
        // Cleared for an unusable name, so an older entry's file is never paired with this date.
        index.newestFile = isPlainArchiveName(file) ? file : QString();
    }
    return index;
}

bool HostUpdateIndex::isNewerThan(const QString &ownBuildDate) const
{
    return !newestBuild.isEmpty() && ownBuildDate < newestBuild;
}
