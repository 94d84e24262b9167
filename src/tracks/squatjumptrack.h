#pragma once

#include "track.h"

// The track of squat-jump flight times: parsed times (ms) are stored as jump
// heights (cm), g * t^2 / 8.
class SquatJumpTrack : public Track
{
    Q_OBJECT
public:
    explicit SquatJumpTrack(QObject *parent = nullptr);
    double transformScalarValue(quint32 sampleNumber, double value) override;
    bool transformsScalarValues() const override { return true; }
};
