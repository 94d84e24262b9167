#pragma once

// The hospital bed monitoring edition plugs its classes into the generic layers' registries.
// Nothing of its own yet: it uses the plain kit model and set-up controller.
void registerWardiEdition();
