#pragma once

// The running edition plugs its classes into the generic layers' registries.
// Its kits of a left and a right sensor, their model and its own set-up controller.
void registerTempaEdition();
