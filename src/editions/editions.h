#pragma once

// Plugs every edition's own classes into the generic layers' registries (kits,
// kit models, set-up controllers). Call once at start-up, before the root
// object is made; later calls change nothing.
void registerEditions();
