#pragma once

#include "exporter.h"

// Exporter of the bed-monitoring edition: the mean force and the relevant
// and irrelevant movements of the bed sensor, under a short header.
class WardiExporter : public Exporter
{
    Q_OBJECT
public:
    WardiExporter(QObject *parent, Measurement *measurement);

    // Lets the measurements' export run use this class for bed measurements: the first device,
    // exported in the run's thread.
    static void registerWithExport();

    bool exportDevice(quint64 serial) override;

protected:
    void writeHeader(quint64 serial, const QString &title) override;
};
