#pragma once

#include "sampleintervals.h"

#include <QList>
#include <QVariantMap>

// Stretches from the map samples of a USER_TAG_ONE track.
namespace VelorTags {

// Tags the user drew over the chart: a tag at b with "length" covers [b, b + length].
SampleIntervals userTagIntervals(const QList<quint32> &sampleNumbers, const QList<QVariantMap> &tags);

// Sports lessons of the measurement: a lesson at d with "duration" covers
// [d, d + duration] for the kits whose id (lower-case hexadecimal text) is in
// its "kitIDs".
SampleIntervals sportsIntervals(const QList<quint32> &sampleNumbers, const QList<QVariantMap> &lessons,
                                quint64 kitId);

} // namespace VelorTags
