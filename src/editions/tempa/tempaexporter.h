#pragma once

#include "exporter.h"

#include <QDateTime>
#include <QList>

class Kit;

// Exporter of the running edition: one kit of a run, its left and right foot
// sensors plus the kit's own tag track (kept under the kit id as device
// serial), into a folder of its own per run, with a run header, the run's
// elapsed time in the SampleTime column and split tags as text.
class TempaExporter : public Exporter
{
public:
    enum KitAttribute
    {
        ATTR_KIT_NAME = 1,
        ATTR_LEFT_SERIAL = 2,
        ATTR_RIGHT_SERIAL = 3
    };

    TempaExporter(QObject *parent, Measurement *measurement);

    // Lets the measurements' export run use this class for running measurements: one export per
    // kit of the run.
    static void registerWithExport();

    // Takes what the export needs from the kit and the measurement (in the caller's thread) and
    // returns the number of device exports, each of which reports exportDone.
    int prepareExportedDevices(Kit *kit);
    // Exports every prepared device; kitId must be the prepared kit's.
    bool exportDevice(quint64 kitId) override;

protected:
    QString fileBaseName(quint64 serial, quint16 trackId) override;
    QString exportDirectory() override;
    void writeHeader(quint64 serial, const QString &title) override;
    void writeMapValue(quint16 trackId, const QVariantMap &value) override;
    void writeSampleTimeValue(quint32 sample) override;
    qint64 sampleNumberValue(quint32 sample) override;

private:
    QString runText() const;

    bool m_prepared = false;
    quint64 m_kitId = 0;
    QString m_kitName;
    quint64 m_leftSerial = 0;
    quint64 m_rightSerial = 0;
    QList<quint64> m_devices;
    QDateTime m_runStart;
    QString m_runStartText;
    QString m_runNumber;
    QString m_runDescription;
    quint32 m_sampleOffset = 0;
};
