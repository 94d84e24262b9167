#pragma once

#include "setupcontroller.h"

class Kit;

// The set-up of the running edition: every foot sensor of the measurement's athlete kits gets one
// queued configuration, and the recording starts once all of it has been answered.
class SetupControllerTempa : public SetupController
{
    Q_OBJECT
public:
    // Kit attributes of the running kit that hold the foot sensors' serials (hexadecimal text).
    enum FootAttribute
    {
        ATTR_LEFT_SERIAL = 2,
        ATTR_RIGHT_SERIAL = 3
    };
    static constexpr quint64 Features = 0x40083C02; // features 1, 10, 11, 12, 13, 19 and 30
    static constexpr quint32 LeftColour = 0x00FF22;
    static constexpr quint32 RightColour = 0xFF00FF;
    static constexpr int BaseFrequency = 1000;
    static constexpr int IdleOffTime = 60;

    using SetupController::SetupController;

public slots:
    void setupTempa(Measurement *measurement, QString runNumber, QString runDescription, bool rawData);
    void startTempa();

private:
    void setupSensor(Measurement *measurement, Kit *kit, quint64 serial, bool rawData);
};
