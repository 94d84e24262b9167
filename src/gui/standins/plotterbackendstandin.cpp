#include "plotterbackendstandin.h"

PlotterBackendStandIn::PlotterBackendStandIn(MeasurementController *) {}
