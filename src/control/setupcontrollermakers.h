#pragma once

// Lets the object factory make the set-up controller of every edition: the plain one, the running,
// data-logger, cardio, team-sport and soldier editions' own. Call once before the first getSetupController.
void registerSetupControllerMakers();
