#pragma once

// The soldier activity edition plugs its classes into the generic layers' registries.
// Its kits and their model; its set-up runs in the plain set-up controller.
void registerVelorEdition();
