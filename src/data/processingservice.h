#pragma once

#include <QFuture>
#include <QString>

// What the data and control layers may ask of signal processing, which sits
// above them: the processing controller implements it, and the root object
// hands it down.
class ProcessingService
{
public:
    virtual ~ProcessingService() = default;
    // Processes a stored measurement with one processor (all its devices, or
    // the kits named in kitString) on the thread pool.
    virtual QFuture<void> processMeasurement(qulonglong measurementId, ushort processorId, bool liveMode,
                                             bool forceProcess, QString kitString) = 0;
};
