#include "firmwareupdaterstandin.h"

FirmwareUpdaterStandIn::FirmwareUpdaterStandIn(DeviceManager *, MeasurementController *) {}
