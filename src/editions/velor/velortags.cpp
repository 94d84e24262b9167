/*
 * Turns the map samples of a tag track into stretches of sample numbers, pairing each start with
 * the map at the same index and reading the length from that map.
 */
#include "velortags.h"

#include <QStringList>

namespace {

// An unsigned number of the map, 0 when absent or not one.
qint64 unsignedValue(const QVariantMap &map, const QString &key)
{
    bool ok = false;
    const qulonglong v = map.value(key).toULongLong(&ok);
    // A number above the 32-bit range counts as absent: 4294967295 passes, 4294967296 gives 0.
    return ok && v <= 0xFFFFFFFFull ? static_cast<qint64>(v) : 0;
}

} // namespace

SampleIntervals VelorTags::userTagIntervals(const QList<quint32> &sampleNumbers,
                                            const QList<QVariantMap> &tags)
{
    SampleIntervals intervals;
    // The helper's 64-bit result widens the sum, so an end past 2^32 does not wrap.
    for (int i = 0; i < sampleNumbers.size() && i < tags.size(); ++i)
        intervals.add(sampleNumbers[i], sampleNumbers[i] + unsignedValue(tags[i], QStringLiteral("length")));
    return intervals;
}

SampleIntervals VelorTags::sportsIntervals(const QList<quint32> &sampleNumbers,
                                           const QList<QVariantMap> &lessons, quint64 kitId)
{
    SampleIntervals intervals;
    const QString kit = QString::number(kitId, 16);
    for (int i = 0; i < sampleNumbers.size() && i < lessons.size(); ++i) {
        // Exact text match: kit 0x0A1B is found only as "a1b".
        if (lessons[i].value(QStringLiteral("kitIDs")).toStringList().contains(kit))
            intervals.add(sampleNumbers[i],
                          sampleNumbers[i] + unsignedValue(lessons[i], QStringLiteral("duration")));
    }
    return intervals;
}
