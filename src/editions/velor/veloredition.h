#pragma once

// The soldier activity edition plugs its classes into the generic layers' registries:
// its kits, their model, its set-up controller, processor and exporter, and what its
// screens load and import.
void registerVelorEdition();
