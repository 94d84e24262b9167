#pragma once

// The running edition plugs its classes into the generic layers' registries: its kits
// of a left and a right sensor, their model, its own set-up controller, its export of
// the runs, its processing stage (257), the run roles of the measurement list and the
// enumerations of its kits, kit model and run attributes for the screens.
void registerTempaEdition();
