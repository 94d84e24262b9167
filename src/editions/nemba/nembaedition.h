#pragma once

// The the data logger edition plugs its classes into the generic layers' registries.
// Its kits, their model and its own set-up controller.
void registerNembaEdition();
