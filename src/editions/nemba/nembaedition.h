#pragma once

// The data logger edition plugs its classes into the generic layers' registries:
// its kits, their model and its own set-up controller, and the enumerations of
// its kits and kit model for the screens.
void registerNembaEdition();
