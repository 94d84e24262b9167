#include "trackfilenames.h"

#include "tracktypeinfo.h"
#include "utils.h"

#include <QMap>

namespace {

// Ids grouped by the name they would get, compared without case.
QMap<QString, QList<quint16>> byName(const QHash<quint16, QString> &names)
{
    QMap<QString, QList<quint16>> groups;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        groups[it.value().toLower()].append(it.key());
    return groups;
}

QString longNameOf(quint16 trackId)
{
    const QString name = sanitizeFileName(TrackTypeInfo::forTrackId(trackId).longName);
    return name.isEmpty() ? QStringLiteral("Track_") + QString::number(trackId) : name;
}

} // namespace

QHash<quint16, QString> TrackFileNames::forTracks(const QList<quint16> &trackIds)
{
    QHash<quint16, QString> names;
    for (quint16 id : trackIds) {
        const QString shortName = sanitizeFileName(TrackTypeInfo::forTrackId(id).shortName);
        names.insert(id, shortName.isEmpty() ? longNameOf(id) : shortName);
    }
    // Tracks that would share a file go by their long names.
    for (const QList<quint16> &ids : byName(names))
        if (ids.size() > 1)
            for (quint16 id : ids)
                names.insert(id, longNameOf(id));
    // Long names alike too (or alike another's short name): the id tells them apart.
    for (const QList<quint16> &ids : byName(names))
        if (ids.size() > 1)
            for (quint16 id : ids)
                names.insert(id, longNameOf(id) + QLatin1Char('_') + QString::number(id));
    return names;
}
