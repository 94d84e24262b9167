#pragma once

#include "setupcontroller.h"

#include <QPointer>

class CardioShirt;
class LiveController;

// The cardio edition's set-up: the shirt needs no recording set-up, its sensors run while it streams.
// Starting them streams the shirt live into a measurement through the live controller; stopping ends
// that stream.
class SetupControllerCardio : public SetupController
{
    Q_OBJECT
    Q_PROPERTY(bool sensorsRunning READ sensorsRunning NOTIFY sensorsRunningChanged)
public:
    using SetupController::SetupController;

    void setLiveController(LiveController *live);
    void setCardioShirt(CardioShirt *shirt);
    bool sensorsRunning() const { return m_running; }

public slots:
    // Streams the shirt into the measurement (the shirt's own one, made now, when null). False, with
    // an error the user sees, when the shirt is not connected or no measurement could be made.
    bool startDeviceSensors(Measurement *measurement);
    void stopDeviceSensors();

signals:
    void sensorsRunningChanged();

private:
    void setRunning(bool running);

    QPointer<LiveController> m_live;
    QPointer<CardioShirt> m_shirt;
    QPointer<Measurement> m_streaming;
    bool m_running = false;
};
