/*
 * Decodes a counted list of key, type, null flag and value into a local map, which replaces the
 * caller's record only after the last entry has been read.
 */
#include "handoverrecord.h"

#include <QDataStream>
#include <QIODevice>

bool readHandoverRecord(const QByteArray &bytes, Record *record)
{
    QDataStream stream(bytes);
    auto left = [&stream]() { return stream.device()->bytesAvailable(); };
    quint32 count = 0;
    stream >> count;
    // The smallest entry, a bool, takes 2 + 4 + 1 + 1 = 8 bytes, so a count of 3 needs at least 24
    // bytes left.
    if (stream.status() != QDataStream::Ok || count > 64 || count > quint32(left() / 8))
        return false;
    Record read;
    for (quint32 i = 0; i < count; ++i) {
        quint16 key = 0;
        quint32 type = 0;
        qint8 isNull = 0;
        stream >> key >> type >> isNull;
        if (type == QMetaType::Bool) {
            bool value = false;
            stream >> value;
            read.insert(key, value);
        } else if (type == QMetaType::QString) {
            quint32 length = 0;
            stream >> length;
            // Marks a null string; it must be caught before the length check, which would reject
            // it as odd.
            if (length == 0xffffffffu) {
                read.insert(key, QString());
                continue;
            }
            if (stream.status() != QDataStream::Ok || length % 2 != 0 || length > quint64(left()))
                return false;
            // The length counts bytes, two per UTF-16 unit: 10 gives 5 characters.
            QString value(int(length / 2), Qt::Uninitialized);
            for (QChar &c : value) {
                quint16 unit = 0;
                stream >> unit;
                c = QChar(unit);
            }
            read.insert(key, value);
        } else {
            return false;
        }
        if (stream.status() != QDataStream::Ok)
            return false;
    }
    *record = read;
    return true;
}
