#pragma once

// The cardio edition plugs its classes into the generic layers' registries.
// No kit class of its own: it lists kits with the soldier edition's kit model, and the shirt is set up
// by its own set-up controller.
void registerPulsikEdition();
