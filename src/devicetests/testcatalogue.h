#pragma once

// Registers the device tests of every edition with the test controller, by
// their test numbers (an edition registers the tests of its own kits). Runs
// once, whatever the number of controllers.
void registerDeviceTests();
