/*
 * Fills in the hooks of Kit for the running edition, resting on the shared attributes and on Kit's
 * own stream and copy helpers.
 */
#include "tempakit.h"

TempaKit::TempaKit(quint64 id) : Kit(id) {}

QString TempaKit::label()
{
    return getKitName();
}

QString TempaKit::extension()
{
    return QStringLiteral("tmk");
}

bool TempaKit::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    return readKitInto(stream, inPlace ? this : new TempaKit(0), inPlace, out);
}

quint64 TempaKit::getLeftSerial()
{
    return serialAttribute(ATTR_LEFT_SERIAL);
}

quint64 TempaKit::getRightSerial()
{
    return serialAttribute(ATTR_RIGHT_SERIAL);
}

QList<quint64> TempaKit::deviceSerials()
{
    QList<quint64> serials;
    // A serial of 0 means no sensor, so the list holds none, one or two entries.
    if (const quint64 left = getLeftSerial())
        serials << left;
    if (const quint64 right = getRightSerial())
        serials << right;
    return serials;
}

TempaKit *TempaKit::clone()
{
    // The copy keeps this kit's id.
    auto *copy = new TempaKit(getId());
    copyInto(copy);
    return copy;
}
