#pragma once

#include <QByteArray>
#include <QMap>
#include <QVariant>

// The application's hand-over record as the updater reads it from shared memory.
using Record = QMap<quint16, QVariant>;

// The map in QDataStream's default form, its values bools and strings. Any process of the user can
// write the segment: the type id is read before the value, every length checked against the bytes
// left, and a record holding anything else is no record (false, *record untouched).
bool readHandoverRecord(const QByteArray &bytes, Record *record);
