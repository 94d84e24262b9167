#include "recordcontrollerstandin.h"

RecordControllerStandIn::RecordControllerStandIn(DeviceManager *, MeasurementController *) {}
