/*
 * Exports the bed sensor's three result tracks of a measurement. The plan in the unnamed namespace
 * is registered for the edition; when asked, it pairs a new WardiExporter with the measurement's
 * first device. The exporter then narrows the track selection and leaves the writing to its base
 * class, supplying only its own header.
 */
#include "wardiexporter.h"

#include "korvanhelper.h"
#include "measurement.h"
#include "measurementexport.h"
#include "track.h"

namespace {

// The bed edition's export run: its one bed sensor, the first device of the measurement.
class WardiExportPlan : public ExportPlan
{
public:
    // The user's selection, the export time and the list of devices without an export are all
    // ignored: the result depends on the measurement alone.
    std::vector<PlannedExport> exports(Measurement *measurement, const QSet<quint64> &selected,
                                       const QDateTime &exportTime, QStringList *nothingFor) override
    {
        Q_UNUSED(selected)
        Q_UNUSED(exportTime)
        Q_UNUSED(nothingFor)
        const QList<quint64> serials = measurement->getDeviceSerials();
        // first() must not be called on an empty list, so a measurement without devices yields an
        // empty plan.
        if (serials.isEmpty())
            return {};
        PlannedExport entry;
        // Made without a QObject parent, so no parent will delete it.
        entry.exporter = new WardiExporter(nullptr, measurement);
        entry.id = serials.first();
        std::vector<PlannedExport> planned;
        // Moved in, because a braced return list would copy the entry.
        planned.push_back(std::move(entry));
        return planned;
    }

    bool exportsInCallingThread() const override { return true; }
};

} // namespace

void WardiExporter::registerWithExport()
{
    MeasurementExport::registerExportPlan(Edition::Wardi, std::make_shared<WardiExportPlan>());
}

WardiExporter::WardiExporter(QObject *parent, Measurement *measurement) : Exporter(parent, measurement)
{
    m_samplingMode = SamplingUnion;
}

bool WardiExporter::exportDevice(quint64 serial)
{
    // Has to come before the loop: run afterwards, it would drop the three tracks again. Those
    // without data stay excluded.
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
    // The value shown as the version is the build date, followed by a space.
    writeHeaderLine(QStringLiteral("Program Version:"), {helper->buildDateHostSoftware() + QLatin1Char(' ')});
    writeHeaderLine(QStringLiteral("Measurement Name:"), {measurement()->getLabelText()});
    writeHeaderLine(QStringLiteral("Start Time:"), {measurement()->getStartTime().toString(format)});
    writeHeaderLine(QStringLiteral("Stop Time:"), {measurement()->getStopTime().toString(format)});
    // The empty line separates the header from what is written next.
    writeLine(QString());
}
