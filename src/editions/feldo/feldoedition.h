#pragma once

// The team sport edition plugs its classes into the generic layers' registries.
// The players' kits, their model and the set-up controller that also places the anchors.
void registerFeldoEdition();
