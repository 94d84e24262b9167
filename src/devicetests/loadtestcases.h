#pragma once

// Makes the message-load, kit-cycle, processing-load, loading-time and
// big-data tests known to the test controller by their test numbers.
void registerLoadTestCases();
