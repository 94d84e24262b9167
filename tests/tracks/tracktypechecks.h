#pragma once

// What every entry of the track type catalogue keeps, generic or entered by an edition:
// shared by the catalogue's test and the editions' tests of the types they enter.

#include "track.h"
#include "trackfactory.h"
#include "tracktypeinfo.h"

#include <QMetaEnum>
#include <QScopedPointer>
#include <QSet>
#include <QtTest>

#include <cmath>

namespace tracktypechecks {

// Checks the entry of every enumerator of ids (the caller checks QTest::currentTestFailed()).
inline void everyEntryIsConsistent(const QMetaEnum &ids)
{
    const QList<int> distances{-1, 0, 50, 3000};
    for (int i = 0; i < ids.keyCount(); ++i) {
        const int id = ids.value(i);
        const TrackTypeInfo info = TrackTypeInfo::forTrackId(id);
        const QByteArray where = QByteArray(ids.key(i)) + " (" + QByteArray::number(id) + ")";
        QVERIFY2(info.trackId == id, where);
        QVERIFY2(info.kind >= SampleScalar && info.kind <= SampleVariantMap, where);
        QVERIFY2(info.maxSamplesPerChunk == 99968u, where);
        QVERIFY2(distances.contains(info.maxSampleDistance), where);
        QVERIFY2(std::isfinite(info.scale) && info.scale > 0.0, where);
        // Columns describe the fields of a vector record, and only those.
        QVERIFY2((info.kind == SampleVector) == !info.columns.isEmpty(), where);
        int width = 0;
        QSet<QString> names;
        for (const TrackColumnInfo &column : info.columns) {
            QVERIFY2(column.width > 0 && column.width <= 8, where + " " + column.name.toUtf8());
            QVERIFY2(std::isfinite(column.scale) && column.scale > 0.0, where + " " + column.name.toUtf8());
            QVERIFY2(!column.name.isEmpty(), where);
            names.insert(column.name);
            width += column.width;
        }
        QVERIFY2(names.size() == info.columns.size(), where + " repeats a column name");
        if (info.kind == SampleVector) {
            // The record width a track announces is the sum of its columns.
            QVERIFY2(width <= 255, where);
            QScopedPointer<Track> track(TrackFactory::createTrack(quint16(id)));
            QVERIFY2(track->getTrackWidth() == width, where);
            QVERIFY2(track->getNumberOfColumns() == info.columns.size(), where);
        }
    }
}

} // namespace tracktypechecks
