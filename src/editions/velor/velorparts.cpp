/*
 * Links an edition's kit models to the belt list and the controllers by signal connections, so the
 * work itself starts later, when a kit model emits. A model or setup controller of another type
 * fails its cast, and its connections are left out.
 */
#include "velorparts.h"

#include "heartratebeltmodel.h"
#include "processorcontroller.h"
#include "setupcontrollervelor.h"
#include "uploadcontroller.h"
#include "velorkitmodel.h"

void VelorParts::build(const EditionContext &context)
{
    connectKits(context);
}

// Call this once per context: a second call would connect the same signals again and run each slot
// twice per signal.
void VelorParts::connectKits(const EditionContext &context)
{
    if (auto *velorKits = qobject_cast<VelorKitModel *>(context.kitModel))
        QObject::connect(velorKits, &VelorKitModel::foundKitHrBelt, context.hrBeltModel,
                         &HrBeltModel::addHrBelt);
    // The kit model read the setting once and asked the edition whether it runs the mode.
    auto *measurementKits = qobject_cast<VelorKitModel *>(context.kitInMeasurementModel);
    if (measurementKits && measurementKits->isAutomaticMode())
        connectAutomaticMode(context);
}

void VelorParts::connectAutomaticMode(const EditionContext &context)
{
    KitModel *kits = context.kitInMeasurementModel;
    QObject::connect(kits, &KitModel::startUploadKit, context.uploadController, &UploadController::uploadKit);
    QObject::connect(kits, &KitModel::startProcessKit, context.processorController,
                     &ProcessorControllerClass::processKit);
    // With another setup controller only the stop connection is missing; upload and processing
    // stay connected.
    if (auto *velorSetup = qobject_cast<SetupControllerVelor *>(context.setupController))
        QObject::connect(kits, &KitModel::stopKit, velorSetup, &SetupControllerVelor::stopVELORKit);
}
