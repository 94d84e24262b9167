#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector3D>

// A device record file of any version, written from the documented layout
// (big-endian data stream: strings as a byte count and UTF-16 code units,
// floats as doubles), independently of the record's own writer.
struct RecordFixture
{
    qint64 serial = 0;
    QString btAddress;
    QString usbPort;
    QString firmware;
    QString retired;
    QString label;
    QString reserved1;
    QString reserved2;
    quint64 decaNID = 0;
    quint64 decaEUI = 0;
    quint8 devicePosition = 0;
    QVector3D location;
    qint8 reservedByte = 0;
    quint8 decaRole = 0;
    QDateTime changeTime;

    static RecordFixture sample();
    // The versions after which fields were added, and the current one.
    static QList<qint64> versions();

    QString fileName() const;
    bool write(const QString &path, qint64 version) const;
    // What a reader must make of this fixture written with that version:
    // the fields the version does not hold keep the record's defaults.
    RecordFixture asReadFrom(qint64 version) const;
};
