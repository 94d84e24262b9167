#pragma once

// Registers every device test of this build with the test controller, by its
// test number. Runs once, whatever the number of controllers.
void registerDeviceTests();
