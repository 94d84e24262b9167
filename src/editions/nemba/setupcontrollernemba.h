#pragma once

#include "setupcontroller.h"

// The set-up of the data-logger edition: every online device of the edition records the chosen
// sensor tracks at one sampling frequency, in a new kit that holds copies of the device records;
// the recording starts, at once or armed for the measurement's time window, once the whole
// configuration has been answered.
class SetupControllerNemba : public SetupController
{
    Q_OBJECT
public:
    // Base frequency, down-sampling factors and sensor configuration of one set-up.
    struct SamplingPlan
    {
        quint16 baseFrequency = 0;
        quint16 accelGyroDownSampling = 0;
        quint16 magnetoDownSampling = 0;
        quint8 configId = 0;
    };
    // The plan for `frequency` Hz; frequency 0 is refused (false).
    static bool samplingPlan(quint16 frequency, bool use6xQuats, bool use9xQuats, bool highSensitivity,
                             SamplingPlan *plan);
    // The SetFeatures word of a device whose record holds `currentFeatures`.
    static quint64 featureWord(quint64 currentFeatures, bool ledsDisabled, bool doSync);

    static constexpr quint8 HUMAN_POS_LEFT_HAND = 1;

    using SetupController::SetupController;

    // Returns the hexadecimal id of the kit copy the measurement holds; empty when the set-up was
    // refused (no measurement, frequency 0, no data-logger kit in this build).
    Q_INVOKABLE QString setupNembi(Measurement *measurement, bool useAccel, bool useGyr, bool useMag,
                                   bool use6xQuats, bool use9xQuats, bool usePress, bool useTemp,
                                   bool highSensitivity, bool wipeDevice, bool doSync, bool ledsDisabled,
                                   quint16 frequency);

public slots:
    void startNemba();
};
