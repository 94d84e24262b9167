#pragma once

// The team sport edition plugs its classes into the generic layers' registries.
// The players' kits, their model and the set-up controller that also places the anchors;
// its parts beside the graph (the live feed, the anchors' statistics); and for its
// screens the enumerations, the players' positions model and its own resources.
void registerFeldoEdition();
