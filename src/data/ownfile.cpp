/*
 * Compares the path a stream reads from with the name the object generates for itself, so the
 * fields behind that name must be read first.
 */
#include "ownfile.h"

#include "logcategories.h"
#include "storable.h"
#include "storedplace.h"

#include <QDebug>

bool readsOwnFile(const QDataStream &stream, Storable *object)
{
    const QString path = StoredPlace::sourcePath(stream);
    if (StoredPlace::matches(path, object->generateFileName() + QLatin1Char('.') + object->extension(), {}))
        return true;
    qCWarning(lcData()) << object->typeName() << "file" << path << "holds" << object->generateFileName()
                        << "- ignored";
    return false;
}
