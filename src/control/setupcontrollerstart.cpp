// The start phase shared by the running and data-logger set-ups: their recordings start once every
// queued set-up message has been answered, and never after a set-up message failed.

#include "setupcontroller.h"

#include "logcategories.h"

#include <QDebug>

void SetupController::armStart(Measurement *measurement, std::function<void()> start)
{
    disconnect(m_startOnIdle);
    disconnect(m_startCancel);
    m_pendingMeasurement = measurement;
    m_startOnIdle = connect(this, &AppController::isIdle, this, [this, start]() {
        // Once per set-up: the start removes its own connection before it sends anything.
        disconnect(m_startOnIdle);
        disconnect(m_startCancel);
        start();
    });
    m_startCancel = connect(this, &SetupController::setupFailed, this, [this]() {
        qCWarning(lcSetup) << "A set-up message failed: the recording of" << m_pendingMeasurement.data()
                           << "is not started";
        disarmStart();
    });
}

void SetupController::disarmStart()
{
    disconnect(m_startOnIdle);
    disconnect(m_startCancel);
    m_pendingMeasurement.clear();
}
