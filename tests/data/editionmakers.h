#pragma once

// Kit model and set-up controller makers for the factory that make nothing
// and only record which maker the factory chose (and the flag it passed):
// each is named by the class the edition it is registered for makes, and
// "plain" is the maker of every edition without one (Edition::Unknown).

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

// Registers a recording maker for every edition, once per process.
inline RecordingMakers &recordingMakers()
{
    static RecordingMakers made;
    static const bool installed = [] {
        const QList<QPair<Edition::Id, QString>> models{{Edition::Unknown, "plain"},
                                                        {Edition::Nemba, "nemba"},
                                                        {Edition::Velor, "velor"},
                                                        {Edition::Tempa, "tempa"},
                                                        {Edition::Feldo, "deca"}};
        for (const auto &model : models) {
            const QString name = model.second;
            KorvanFactory::registerKitModelMaker(
                model.first, [name](bool inMeasurement, DevicesModel *, MeasurementController *) {
                    made.kitModel = name;
                    made.kitInMeasurement = inMeasurement;
                    return static_cast<KitModel *>(nullptr);
                });
        }
        const QList<QPair<Edition::Id, QString>> controllers{{Edition::Unknown, "plain"},
                                                             {Edition::Nemba, "nemba"},
                                                             {Edition::Tempa, "tempa"},
                                                             {Edition::Pulsik, "cardio"},
                                                             {Edition::Feldo, "deca"},
                                                             {Edition::Velor, "velor"},
                                                             {Edition::ZProbe, "velor"}};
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
