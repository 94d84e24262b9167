#include "korvanfactory.h"

#include "decakitmodel.h"

#include "kitmodel.h"
#include "logcategories.h"
#include "nembakitmodel.h"
#include "tempakitmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

KorvanFactory::KorvanFactory() : QObject(nullptr)
{
    // The kit models of this layer; higher layers register theirs (the VELOR edition's) at start-up.
    m_kitModelMakers.insert(Edition::KitModelClass::Plain,
                            [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) {
                                return new KitModel(devices, controller, inMeasurement ? 1 : 0);
                            });
    m_kitModelMakers.insert(Edition::KitModelClass::Tempa,
                            [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) {
                                return new TempaKitModel(devices, controller, inMeasurement ? 1 : 0);
                            });
    m_kitModelMakers.insert(Edition::KitModelClass::Nemba,
                            [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) {
                                return new NembaKitModel(devices, controller, inMeasurement ? 1 : 0);
                            });
    m_kitModelMakers.insert(Edition::KitModelClass::Deca,
                            [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) {
                                return new DecaKitModel(devices, controller, inMeasurement ? 1 : 0);
                            });
}

KorvanFactory *KorvanFactory::instance()
{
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

void KorvanFactory::registerKitModelMaker(Edition::KitModelClass modelClass, KitModelMaker maker)
{
    KorvanFactory *factory = instance();
    std::lock_guard<std::mutex> guard(factory->m_makersMutex);
    factory->m_kitModelMakers.insert(modelClass, std::move(maker));
}

void KorvanFactory::registerSetupControllerMaker(Edition::SetupControllerClass controllerClass,
                                                 SetupControllerMaker maker)
{
    KorvanFactory *factory = instance();
    std::lock_guard<std::mutex> guard(factory->m_makersMutex);
    factory->m_setupControllerMakers.insert(controllerClass, std::move(maker));
}

KitModel *KorvanFactory::getKitModel(bool isKitInMeasurement, DevicesModel *devModel,
                                     MeasurementController *measurementController)
{
    KorvanFactory *factory = instance();
    const Edition::KitModelClass modelClass = Edition::current().kitModelClass();
    KitModelMaker maker;
    {
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        if (modelClass != Edition::KitModelClass::Plain)
            maker = factory->m_kitModelMakers.value(modelClass);
        if (!maker) {
            qCCritical(lcData) << " KitModel for selected app not defined, returning default Kit model";
            maker = factory->m_kitModelMakers.value(Edition::KitModelClass::Plain);
        }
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
    const Edition::SetupControllerClass controllerClass = Edition::current().setupControllerClass();
    SetupControllerMaker maker;
    {
        std::lock_guard<std::mutex> guard(factory->m_makersMutex);
        maker = factory->m_setupControllerMakers.value(controllerClass);
        if (!maker)
            maker = factory->m_setupControllerMakers.value(Edition::SetupControllerClass::Plain);
    }
    return maker ? maker(devManager, measurementController) : nullptr;
}
