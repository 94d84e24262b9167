#pragma once

#include "devicechannel.h"
#include "measurementcontroller.h"

// Lets a scheduler of the test runner create its host measurements through
// the measurement controller (the scheduler only knows MeasurementHost).
class MeasurementHostLink : public MeasurementHost
{
public:
    explicit MeasurementHostLink(MeasurementController *controller) : m_controller(controller) {}
    void addMeasurementOnHost(quint64 measurementId) override
    {
        if (m_controller)
            m_controller->addMeasurementOnHost(measurementId);
    }
    MeasurementController *controller() const { return m_controller; }

private:
    MeasurementController *m_controller;
};
