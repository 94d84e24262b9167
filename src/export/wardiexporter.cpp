/*
 * Narrows the base exporter to three W40 tracks of one device, sampled in union mode, and supplies
 * the header lines. exportDevice() sets up the track selection and then leaves the writing to the
 * base class.
 */
#include "wardiexporter.h"

#include "korvanhelper.h"
#include "measurement.h"
#include "track.h"

WardiExporter::WardiExporter(QObject *parent, Measurement *measurement) : Exporter(parent, measurement)
{
    m_samplingMode = SamplingUnion;
}

bool WardiExporter::exportDevice(quint64 serial)
{
    // Clears any earlier selection first, so that just these three can end up in the export, and
    // of them only those that hold data.
    excludeAllTracks(serial);
    TrackList *list = trackList(serial);
    for (quint16 trackId : {quint16(Track::W40_FORCE_MEAN), quint16(Track::W40_IRRELEVANT_MOVEMENTS),
                            quint16(Track::W40_RELEVANT_MOVEMENTS)})
        includeTrackIfNotEmpty(list, trackId);
    return Exporter::exportDevice(serial);
}

void WardiExporter::writeHeader(quint64 serial, const QString &title)
{
    Q_UNUSED(serial)
    const KorvanHelper *helper = KorvanHelper::instance();
    const QString format = helper->getDateTimeFormat();
    writeHeaderLine(helper->nameHostSoftware() + QStringLiteral(" Export: "), {title});
    writeHeaderLine(QStringLiteral("Program Version:"), {helper->buildDateHostSoftware() + QLatin1Char(' ')});
    writeHeaderLine(QStringLiteral("Measurement Name:"), {measurement()->getLabelText()});
    writeHeaderLine(QStringLiteral("Start Time:"), {measurement()->getStartTime().toString(format)});
    writeHeaderLine(QStringLiteral("Stop Time:"), {measurement()->getStopTime().toString(format)});
    // The empty line sets the header apart from what follows it.
    writeLine(QString());
}
