#include "processorcontrollerstandin.h"

ProcessorControllerStandIn::ProcessorControllerStandIn(MeasurementController *) {}
