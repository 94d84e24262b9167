#pragma once

// Lets the object factory make the set-up controller of every edition: the plain one, the running
// edition's and the data-logger edition's. Call once before the first getSetupController.
void registerSetupControllerMakers();
