#pragma once

#include "devicechannel.h"
#include "edition.h"
#include "measurement.h"
#include "measurementcontroller.h"

// Lets a scheduler of the test runner create its host measurements through
// the measurement controller (the scheduler only knows MeasurementHost).
class MeasurementHostLink : public MeasurementHost
{
public:
    explicit MeasurementHostLink(MeasurementController *controller) : m_controller(controller) {}

    // The new measurement is typed as this edition's, so the host list takes
    // it (an untyped one would be left out of the list and lost).
    void addMeasurementOnHost(quint64 measurementId) override
    {
        if (!m_controller)
            return;
        auto *measurement = new Measurement(nullptr, measurementId);
        measurement->setMeasurementType(Edition::current().index());
        measurement->saveToDisk();
        m_controller->addMeasurementOnHostToList(measurement);
        if (!measurement->parent())
            delete measurement;
    }
    MeasurementController *controller() const { return m_controller; }

private:
    MeasurementController *m_controller;
};
