#pragma once

// The device testing edition plugs its classes into the generic layers' registries.
// It uses the plain kit model; its sensor tests (the heart-rate belt test, the soldier kit's
// test case) set sensors up as the soldier edition does, so it takes that edition's set-up.
void registerZProbeEdition();
