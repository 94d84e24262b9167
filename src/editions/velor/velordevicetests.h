#pragma once

// The device tests that drive the soldier kits: the kit recording cycle, the week of data for
// the kit processing, and the kit processor the processing-load test runs.
void registerVelorDeviceTests();
