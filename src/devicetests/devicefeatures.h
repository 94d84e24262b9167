#pragma once

// The device features (SetFeature numbers) the device tests switch.
constexpr int FeatureRecord = 6;
constexpr int FeatureComTest = 22;
constexpr int FeaturePowerManager = 23;
constexpr int FeatureSample = 24;
