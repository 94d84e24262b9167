#pragma once

// Helpers shared by the track tests: the track thread the factory hands
// objects to, file paths of the stored layout, and a small writer of stored
// track files that is independent of the production writers (it spells out
// every field with its width, so a fixture can be written in any layout
// version, including damaged ones).

#include "korvanhelper.h"
#include "track.h"
#include "trackfactory.h"
#include "../support/trackthread.h"
#include "utils.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>
#include <QVariantMap>
#include <QVector>

namespace fixtures {

// Starts "TrackThread" for the factory once per test binary.
inline QThread *trackThread()
{
    static QThread *thread = [] {
        auto *created = new QThread;
        TrackFactory::instance()->setThread(created, QStringLiteral("TrackThread"));
        created->start();
        return created;
    }();
    return thread;
}

inline void stopTrackThread()
{
    stopTrackThread(*trackThread());
}

inline QString hex(quint64 value)
{
    return QString::number(value, 16);
}

inline QString dataPath()
{
    return KorvanHelper::instance()->getDataPath();
}

inline QString chunkFolder(quint64 mid, quint64 serial, quint16 trackId)
{
    return dataPath() + hex(mid) + "/" + hex(serial) + "/" + hex(trackId);
}

inline QString chunkFile(quint64 mid, quint64 serial, quint16 trackId, int index)
{
    return chunkFolder(mid, serial, trackId) + "/" + hex(mid) + "_" + hex(serial) + "_" + hex(trackId) + "_"
        + QString::number(index) + ".kqtc";
}

inline QString trackFile(quint64 mid, quint64 serial, quint16 trackId)
{
    return dataPath() + hex(mid) + "/" + hex(serial) + "/" + hex(mid) + "_" + hex(serial) + "_" + hex(trackId)
        + ".kqst";
}

inline QString listFile(quint64 mid, quint64 serial)
{
    return dataPath() + hex(mid) + "/" + hex(mid) + "_" + hex(serial) + ".kqt";
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// A new measurement id for each call, so tests never share folders.
inline quint64 nextMeasurementId()
{
    static quint64 next = 0x5000;
    return ++next;
}

inline Track *makeTrack(quint16 trackId, quint64 mid, quint64 serial)
{
    Track *track = TrackFactory::createTrack(trackId);
    track->setMeasurementId(mid);
    track->setDeviceSerial(serial);
    return track;
}

// Reads a track file the way a track list does: through a probe standing for
// the device folder. Null when the file is refused.
inline Track *readTrack(quint64 mid, quint64 serial, quint16 trackId, int loadMode = 1)
{
    Track *probe = TrackFactory::createTrack(0);
    probe->setMeasurementId(mid);
    probe->setDeviceSerial(serial);
    probe->setLoadMode(loadMode);
    Track *read = nullptr;
    QObject::connect(probe, &Track::loadedTrackFromDisk, probe, [&read](Track *track, bool) { read = track; },
                     Qt::DirectConnection);
    probe->loadFromFile(trackFile(mid, serial, trackId), false);
    delete probe;
    return read;
}

// Big-endian field writer. Strings and variant maps use the stream of the
// stored format (Qt 5.13 layout) so that they read back as written.
class Writer
{
public:
    Writer() : m_stream(&m_bytes, QIODevice::WriteOnly)
    {
        m_stream.setVersion(QDataStream::Qt_5_13);
        m_stream.setByteOrder(QDataStream::BigEndian);
    }
    Writer &i8(qint8 v) { m_stream << v; return *this; }
    Writer &u8(quint8 v) { m_stream << v; return *this; }
    Writer &i16(qint16 v) { m_stream << v; return *this; }
    Writer &u16(quint16 v) { m_stream << v; return *this; }
    Writer &i32(qint32 v) { m_stream << v; return *this; }
    Writer &u32(quint32 v) { m_stream << v; return *this; }
    Writer &i64(qint64 v) { m_stream << v; return *this; }
    Writer &u64(quint64 v) { m_stream << v; return *this; }
    Writer &f64(double v) { m_stream << v; return *this; }
    Writer &boolean(bool v) { m_stream << v; return *this; }
    Writer &str(const QString &v) { m_stream << v; return *this; }
    Writer &map(const QVariantMap &v) { m_stream << v; return *this; }
    Writer &raw(const QByteArray &v) { m_stream.writeRawData(v.constData(), v.size()); return *this; }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_stream;
};

struct ChunkHeader
{
    qint64 version = 20190107;
    quint64 mid = 0;
    quint64 serial = 0;
    qint32 trackId = 0;
    qint32 index = 0;
    quint32 lowest = 0;
    quint32 highest = 0;
    double lowestValue = 0.0;
    double highestValue = 0.0;
    qint32 count = 0;
    qint8 kind = 0;
};

// A chunk file in the given layout version: header, scalar samples, vector
// samples, variant-map samples (after 20170927), capacity (after 20171004).
// Samples are written highest number first, as stored files hold them.
inline QByteArray chunkBytes(const ChunkHeader &h, const QVector<QPair<quint32, double>> &scalars,
                             const QVector<QPair<quint32, QVector<double>>> &vectors = {},
                             const QVector<QPair<quint32, QVariantMap>> &maps = {}, qint32 capacity = 99968)
{
    Writer w;
    w.i64(h.version).i64(qint64(h.mid)).i64(qint64(h.serial)).i32(h.trackId).i32(h.index);
    w.i32(qint32(h.lowest)).i32(qint32(h.highest)).f64(h.lowestValue).f64(h.highestValue).i32(h.count).i8(h.kind);
    w.u32(quint32(scalars.size()));
    for (int i = scalars.size() - 1; i >= 0; --i)
        w.u32(scalars[i].first).f64(scalars[i].second);
    w.u32(quint32(vectors.size()));
    for (int i = vectors.size() - 1; i >= 0; --i) {
        w.u32(vectors[i].first).u32(quint32(vectors[i].second.size()));
        for (double v : vectors[i].second)
            w.f64(v);
    }
    if (h.version > 20170927) {
        w.u32(quint32(maps.size()));
        for (int i = maps.size() - 1; i >= 0; --i)
            w.u32(maps[i].first).map(maps[i].second);
    }
    if (h.version > 20171004)
        w.i32(capacity);
    return w.bytes();
}

struct ColumnRecord
{
    qint64 version = 20190107;
    qint8 width = 2;
    bool isSigned = true;
    double scale = 1.0;
    QString name;
    QString unit;
};

struct TrackRecord
{
    qint64 version = 20190107;
    qint8 kind = 0;
    qint32 trackId = 0;
    qint16 downSampling = 0;
    bool isSigned = true;
    qint8 width = 2;
    qint8 configIndex = 0;
    double scale = 1.0;
    QString unit, longName, shortName;
    QVector<ColumnRecord> columns;
    quint64 mid = 0;
    quint64 serial = 0;
    QStringList chunkNames;
};

// One track record in the given layout version (the fields a version lacks are left out).
inline void writeTrackRecord(Writer &w, const TrackRecord &t, bool withChunkNames = true)
{
    w.i64(t.version).i8(t.kind).i32(t.trackId).i16(t.downSampling).boolean(t.isSigned).i8(t.width);
    w.i8(t.configIndex).f64(t.scale).str(t.unit).str(t.longName).str(t.shortName);
    if (t.version > 20160612) {
        w.i32(t.columns.size());
        for (const ColumnRecord &c : t.columns) {
            w.i64(c.version).i8(c.width).boolean(c.isSigned).f64(c.scale).str(c.name);
            if (c.version > 20161211)
                w.str(c.unit);
        }
    }
    if (t.version > 20170409)
        w.i64(qint64(t.mid)).i64(qint64(t.serial));
    if (withChunkNames) {
        w.u32(quint32(t.chunkNames.size()));
        for (const QString &name : t.chunkNames)
            w.str(name);
    }
}

inline QByteArray trackBytes(const TrackRecord &t)
{
    Writer w;
    writeTrackRecord(w, t);
    return w.bytes();
}

// Bytes a QString takes in the stream: its length field and UTF-16 units.
inline qint64 stringBytes(const QString &s)
{
    return 4 + 2 * qint64(s.size());
}

} // namespace fixtures
