#pragma once

#include "exporter.h"

// Exporter of the bed-monitoring edition: the mean force and the relevant
// and irrelevant movements of the bed sensor, under a short header.
class WardiExporter : public Exporter
{
    Q_OBJECT
public:
    WardiExporter(QObject *parent, Measurement *measurement);

    bool exportDevice(quint64 serial) override;

protected:
    void writeHeader(quint64 serial, const QString &title) override;
};
