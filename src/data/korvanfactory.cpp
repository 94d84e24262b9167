/*
 * Keeps a table of makers per edition and runs the one for the current edition to build its kit
 * model or set-up controller. Start-up code fills the tables through the static register methods;
 * the two getters later copy a maker out and call it. Callers on different threads share the
 * tables, so both sides lock m_makersMutex. Registration has to come before the first getter call,
 * or the fallback under Edition::Unknown answers instead.
 */
#include "korvanfactory.h"

#include "kitmodel.h"
#include "logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

KorvanFactory::KorvanFactory() : QObject(nullptr)
{
    // The plain kit model where no edition is known.
    m_kitModelMakers.insert(Edition::Unknown, plainKitModelMaker());
}

KorvanFactory::KitModelMaker KorvanFactory::plainKitModelMaker()
{
    return [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
        return new KitModel(devices, controller, inMeasurement ? 1 : 0);
    };
}

KorvanFactory *KorvanFactory::instance()
{
    // The initialiser runs once, even when several threads make the first call together. If a
    // thread other than the application's came first, the factory is moved to the application's
    // thread; without an application object it stays on the calling thread.
    static KorvanFactory *factory = [] {
        auto *created = new KorvanFactory;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (created->thread() != app->thread())
                created->moveToThread(app->thread());
        }
        return created;
    }();
    return factory;
}

void KorvanFactory::registerKitModelMaker(Edition::Id edition, KitModelMaker maker)
{
    KorvanFactory *factory = instance();
    std::lock_guard<std::mutex> guard(factory->m_makersMutex);
    // A second registration for the same edition replaces the first.
    factory->m_kitModelMakers.insert(edition, std::move(maker));
}

void KorvanFactory::registerSetupControllerMaker(Edition::Id edition, SetupControllerMaker maker)
{
    KorvanFactory *factory = instance();
    std::lock_guard<std::mutex> guard(factory->m_makersMutex);
    factory->m_setupControllerMakers.insert(edition, std::move(maker));
}

KitModel *KorvanFactory::getKitModel(bool isKitInMeasurement, DevicesModel *devModel,
                                     MeasurementController *measurementController)
{
    KorvanFactory *factory = instance();
    const Edition edition = Edition::current();
    KitModelMaker maker;
    {
        // The lock covers the copying of the maker and ends before the maker runs. A maker that
        // called back into the factory would otherwise deadlock, as the mutex is not recursive.
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        // For an unknown edition the maker stays empty, so the fallback below serves that case
        // too.
        if (edition.isKnown())
            maker = factory->m_kitModelMakers.value(edition.id());
    }
    if (!maker) {
        qCCritical(lcData) << " KitModel for selected app not defined, returning default Kit model";
        if (edition.isKnown())
            edition.reportUnregistered(QStringLiteral("kit model"));
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        maker = factory->m_kitModelMakers.value(Edition::Unknown);
    }
    KitModel *model = maker ? maker(isKitInMeasurement, devModel, measurementController) : nullptr;
    // The model is made on the calling thread and stays there.
    qCDebug(lcThreading) << " KorvanFactory::getKitModel " << QThread::currentThread()
                         << " result thread: " << (model ? QThread::currentThread() : nullptr)
                         << " gui thread is: "
                         << (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    return model;
}

SetupController *KorvanFactory::getSetupController(DeviceManager *devManager,
                                                   MeasurementController *measurementController)
{
    KorvanFactory *factory = instance();
    const Edition edition = Edition::current();
    SetupControllerMaker maker;
    {
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        maker = factory->m_setupControllerMakers.value(edition.id());
    }
    if (!maker) {
        if (edition.isKnown())
            edition.reportUnregistered(QStringLiteral("set-up controller"));
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        maker = factory->m_setupControllerMakers.value(Edition::Unknown);
    }
    // Null when neither the edition nor Edition::Unknown has a maker here; the constructor
    // supplies a fallback for kit models alone.
    return maker ? maker(devManager, measurementController) : nullptr;
}
