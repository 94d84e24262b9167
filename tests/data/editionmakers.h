#pragma once

// Kit model and set-up controller makers for the factory that make nothing
// and only record which class the factory chose (and the flag it passed).

#include "edition.h"
#include "korvanfactory.h"

#include <QList>
#include <QPair>
#include <QString>

struct RecordingMakers
{
    QString kitModel;
    QString setupController;
    bool kitInMeasurement = false;
};

// Registers a recording maker for every class, once per process.
inline RecordingMakers &recordingMakers()
{
    static RecordingMakers made;
    static const bool installed = [] {
        const QList<QPair<Edition::KitModelClass, QString>> models{{Edition::KitModelClass::Plain, "plain"},
                                                                   {Edition::KitModelClass::Nemba, "nemba"},
                                                                   {Edition::KitModelClass::Velor, "velor"},
                                                                   {Edition::KitModelClass::Tempa, "tempa"},
                                                                   {Edition::KitModelClass::Deca, "deca"}};
        for (const auto &model : models) {
            const QString name = model.second;
            KorvanFactory::registerKitModelMaker(
                model.first, [name](bool inMeasurement, DevicesModel *, MeasurementController *) {
                    made.kitModel = name;
                    made.kitInMeasurement = inMeasurement;
                    return static_cast<KitModel *>(nullptr);
                });
        }
        const QList<QPair<Edition::SetupControllerClass, QString>> controllers{
            {Edition::SetupControllerClass::Plain, "plain"},
            {Edition::SetupControllerClass::Nemba, "nemba"},
            {Edition::SetupControllerClass::Tempa, "tempa"},
            {Edition::SetupControllerClass::Cardio, "cardio"},
            {Edition::SetupControllerClass::Deca, "deca"},
            {Edition::SetupControllerClass::Velor, "velor"}};
        for (const auto &controller : controllers) {
            const QString name = controller.second;
            KorvanFactory::registerSetupControllerMaker(controller.first,
                                                        [name](DeviceManager *, MeasurementController *) {
                                                            made.setupController = name;
                                                            return static_cast<SetupController *>(nullptr);
                                                        });
        }
        return true;
    }();
    Q_UNUSED(installed);
    return made;
}
