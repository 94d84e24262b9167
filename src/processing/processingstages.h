#pragma once

// Registers with the processor controller the makers of this layer's stages: the orientation filters
// (2049 Mahony, 2050 Madgwick) and the common stages (2305 to 2314, 2320, 2330). Called once at
// start-up; the editions register their own stages.
void registerProcessingStages();
