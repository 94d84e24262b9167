#include "setupcontrollercardio.h"

#include "cardioshirt.h"
#include "livecontroller.h"
#include "logcategories.h"
#include "measurement.h"
#include "notificationhub.h"
#include "utils.h"

#include <QDateTime>

void SetupControllerCardio::setLiveController(LiveController *live)
{
    m_live = live;
}

void SetupControllerCardio::setCardioShirt(CardioShirt *shirt)
{
    m_shirt = shirt;
}

bool SetupControllerCardio::startDeviceSensors(Measurement *measurement)
{
    if (!m_live || !m_shirt)
        return false;
    if (m_running)
        return measurement == m_streaming || !measurement;
    m_shirt->refresh();
    if (!m_shirt->serial() || !m_shirt->isOnline()) {
        const QString text = tr("The cardio shirt %1 is not connected. Switch it on and check its address "
                                "in the settings.")
                                 .arg(m_shirt->address());
        qCWarning(lcSetup).noquote() << text;
        emit NotificationHub::instance()->error(text);
        return false;
    }
    if (!measurement)
        measurement = m_shirt->ensureMeasurement();
    if (!measurement) {
        const QString text = tr("The cardio shirt's measurement could not be stored. Check the free space "
                                "of the session folder.");
        emit NotificationHub::instance()->error(text);
        return false;
    }
    // The live controller streams the devices the measurement lists. The shirt counts every stream
    // from 0: a second start into the same measurement continues after what it holds.
    measurement->addDevice(m_shirt->serial());
    m_live->startLiveStreamAfterStored(measurement, idToHexString(m_shirt->serial()));
    if (!m_live->streamingDevices().contains(m_shirt->serial()))
        return false;
    m_streaming = measurement;
    setRunning(true);
    return true;
}

void SetupControllerCardio::stopDeviceSensors()
{
    if (!m_running || !m_live)
        return;
    // The stop time bounds the measurement's samples (the export runs from start to stop); the live
    // controller's stop saves it.
    if (m_streaming)
        m_streaming->setStopTime(QDateTime::currentDateTime());
    m_live->stopLiveStream();
    m_streaming.clear();
    setRunning(false);
}

void SetupControllerCardio::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit sensorsRunningChanged();
}
