/*
 * Accepts its three collaborators and keeps none of them.
 */
#include "livecontrollerstandin.h"

LiveControllerStandIn::LiveControllerStandIn(DeviceManager *, MeasurementController *,
                                             ProcessorControllerStandIn *)
{
}
