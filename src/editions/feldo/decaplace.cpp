/*
 * Stores a place as one binary record, in the order format version, id, attributes and change
 * time, and reads it back in that same order. Size and anchors are no fields of the class but
 * attributes, the anchors as hexadecimal serials under "Anchor1" to "Anchor7", so they are written
 * and read with the rest. A place read successfully is moved to its home thread before it is
 * handed out.
 */
#include "decaplace.h"

#include "korvanhelper.h"
#include "ownfile.h"
#include "utils.h"

namespace {

QString anchorKey(int position)
{
    return QStringLiteral("Anchor%1").arg(position);
}

} // namespace

DecaPlace::DecaPlace(quint64 id) : Storable(nullptr)
{
    setId(id);
}

QString DecaPlace::label()
{
    return name();
}

QString DecaPlace::generateFileName()
{
    return sanitizeFileName(idToHexString(getId()));
}

QString DecaPlace::storagePath()
{
    return KorvanHelper::instance()->getBasePath() + QStringLiteral("Places/");
}

QString DecaPlace::typeName()
{
    return QStringLiteral("Place");
}

QString DecaPlace::extension()
{
    return QStringLiteral("kqpl");
}

QString DecaPlace::cloudSubfolder()
{
    return QString();
}

void DecaPlace::writeToStream(QDataStream &stream)
{
    writeFormatVersion(stream);
    stream << qint64(getId());
    writeAttributes(stream);
    stream << getLocalChangeTime();
}

bool DecaPlace::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    // A fresh object belongs to this method until it is passed on through out; with inPlace this
    // object itself is filled.
    DecaPlace *target = inPlace ? this : new DecaPlace(0);
    target->setLoadMode(loadMode());
    qint64 version = 0, id = 0;
    QDateTime changed;
    bool ok = readFormatVersion(stream, version) && readFields(stream, id);
    if (ok) {
        target->setId(quint64(id));
        ok = target->readAttributes(stream) && readFields(stream, changed) && readsOwnFile(stream, target);
    }
    // On failure out stays untouched, and only an object made here is deleted, since this one
    // belongs to the caller.
    if (!ok) {
        if (!inPlace)
            delete target;
        return false;
    }
    target->setLocalChangeTime(changed);
    moveToHomeThread(target);
    out = target;
    return true;
}

void DecaPlace::announceLoaded(Storable *loaded)
{
    emit loadedPlaceFromDisk(static_cast<DecaPlace *>(loaded));
}

QSizeF DecaPlace::size()
{
    return QSizeF(getAttribute(QStringLiteral("PlaceWidth"), 0.0).toDouble(),
                  getAttribute(QStringLiteral("PlaceHeight"), 0.0).toDouble());
}

quint64 DecaPlace::anchorAt(int position)
{
    return idFromHexString(getAttribute(anchorKey(position), QString()).toString());
}

bool DecaPlace::setAnchor(int position, quint64 serial)
{
    if (position < FirstPosition || position > LastPosition || serial == 0)
        return false;
    // Clearing the other positions first keeps an anchor from standing twice in a place: serial S
    // moved from 5 to 3 empties "Anchor5", then fills "Anchor3".
    for (int p = FirstPosition; p <= LastPosition; ++p) {
        if (p != position && anchorAt(p) == serial)
            clearAnchor(p);
    }
    setAttribute(anchorKey(position), idToHexString(serial));
    return true;
}

void DecaPlace::clearAnchor(int position)
{
    if (position >= FirstPosition && position <= LastPosition)
        setAttribute(anchorKey(position), QString());
}
