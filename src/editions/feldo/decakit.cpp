/*
 * Gives a player kit its label, file extension and sensor list from the numbered attributes that
 * the base class stores, and supplies the new DecaKit objects that reading and cloning need.
 */
#include "decakit.h"

DecaKit::DecaKit(quint64 id) : Kit(id) {}

QString DecaKit::label()
{
    return getKitAttribute(ATTR_NAME).toString();
}

QString DecaKit::extension()
{
    return QStringLiteral("kqfk");
}

bool DecaKit::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    return readKitInto(stream, inPlace ? this : new DecaKit(0), inPlace, out);
}

QList<quint64> DecaKit::deviceSerials()
{
    QList<quint64> serials;
    if (const quint64 left = getShinLeftSerial())
        serials << left;
    if (const quint64 right = getShinRightSerial())
        serials << right;
    return serials;
}

DecaKit *DecaKit::clone()
{
    // The copy keeps the same id, so it stands for the same player and not for a new one.
    auto *copy = new DecaKit(getId());
    copyInto(copy);
    return copy;
}
