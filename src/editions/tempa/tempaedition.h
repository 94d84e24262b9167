#pragma once

// The running edition plugs its classes into the generic layers' registries: its kits
// of a left and a right sensor, their model, its own set-up controller and the
// enumerations of its kits and kit model for the screens.
void registerTempaEdition();
