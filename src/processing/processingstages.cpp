/*
 * Tells the processor controller which stage class to construct for each processor id; the makers
 * ignore the id they are passed.
 */
#include "processingstages.h"

#include "commonprocessor.h"
#include "processorcontroller.h"
#include "quaternionprocessor.h"

void registerProcessingStages()
{
    // The controller sets "quatAlgo" by the id.
    for (int id : {int(ProcessorController::KQuaternionProcessorMahony),
                   int(ProcessorController::KQuaternionProcessorMadgwick)})
        ProcessorController::registerProcessorMaker(
            id, [](int) -> Processor * { return new QuaternionProcessor(); });
    // Every integer from the first id to the last gets this maker, so an id later placed between
    // them is served by CommonProcessor too.
    for (int id = ProcessorController::KMagnetoCalibrationProcessor; id <= ProcessorController::KGonioMetry;
         ++id)
        ProcessorController::registerProcessorMaker(id,
                                                    [](int) -> Processor * { return new CommonProcessor(); });
    for (int id :
         {int(ProcessorController::KStrideLength), int(ProcessorController::KGyroCompensatedProcessor)})
        ProcessorController::registerProcessorMaker(id,
                                                    [](int) -> Processor * { return new CommonProcessor(); });
}
