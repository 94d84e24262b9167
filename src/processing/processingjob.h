#pragma once

#include <QtGlobal>

// One queued processing request.
class ProcessingJob
{
public:
    ProcessingJob(quint64 measurementId, quint16 processorId, quint64 deviceId, int liveMode)
        : m_measurementId(measurementId), m_processorId(processorId), m_deviceId(deviceId),
          m_liveMode(liveMode)
    {
    }
    quint64 getMeasurementId() const { return m_measurementId; }
    quint16 getProcessorId() const { return m_processorId; }
    // The device (or kit) the run is limited to; 0 for all.
    quint64 getDeviceId() const { return m_deviceId; }
    int getLiveMode() const { return m_liveMode; }

private:
    quint64 m_measurementId;
    quint16 m_processorId;
    quint64 m_deviceId;
    int m_liveMode;
};
