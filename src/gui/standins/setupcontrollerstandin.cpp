/*
 * Ignores both constructor arguments; its other collaborators arrive later through setters.
 */
#include "setupcontrollerstandin.h"

SetupControllerStandIn::SetupControllerStandIn(DeviceManager *, MeasurementController *) {}
