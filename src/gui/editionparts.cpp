/*
 * Keeps a process-wide registry of part makers by edition and of the context property names
 * declared for the screens. Its functions share one mutex, and the registry is built on first use,
 * so registration does not depend on the order in which globals are set up.
 */
#include "editionparts.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Registry
{
    QMutex mutex;
    QMap<Edition::Id, EditionParts::Maker> makers;
    QStringList contextProperties;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

EditionParts::~EditionParts() = default;

void EditionParts::registerMaker(Edition::Id edition, Maker maker)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.makers.insert(edition, std::move(maker));
}

std::unique_ptr<EditionParts> EditionParts::make(const Edition &edition)
{
    Maker maker;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        maker = r.makers.value(edition.id());
    }
    // Called after the lock is released: a maker that itself used the registry would otherwise
    // deadlock on the non-recursive mutex.
    return maker ? maker() : nullptr;
}

void EditionParts::declareContextProperty(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (!r.contextProperties.contains(name))
        r.contextProperties.append(name);
}

QStringList EditionParts::declaredContextProperties()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.contextProperties;
}
