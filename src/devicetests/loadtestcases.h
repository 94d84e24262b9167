#pragma once

// Makes the message-load, processing-load and loading-time tests known to the
// test controller by their test numbers. The tests that drive an edition's
// kits are registered by that edition.
void registerLoadTestCases();
