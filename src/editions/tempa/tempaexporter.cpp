/*
 * Exports a run as CSV, kit by kit. The plan registered here creates one exporter per kit and
 * calls prepareExportedDevices(), which gathers the devices, the run's texts, its start and its
 * sample offset. exportDevice() then runs the base class's export for each gathered device, and
 * the overrides below shape file names, header, times and sample numbers from that gathered state.
 * Preparation therefore has to come before any export.
 */
#include "tempaexporter.h"

#include "csvformat.h"
#include "kit.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementexport.h"
#include "tempameasurement.h"
#include "track.h"
#include "utils.h"

#include <algorithm>

namespace {

// Reads a serial kept as hexadecimal text: "1A2B" gives 6699. Text that is no hexadecimal number
// gives 0, which the caller takes as no sensor on that side.
quint64 hexSerial(const QVariant &value)
{
    bool ok = false;
    const quint64 serial = value.toString().toULongLong(&ok, 16);
    return ok ? serial : 0;
}

// The running edition's export run: every kit of the run, whatever was picked, each with its foot
// sensors and its tag track.
class TempaExportPlan : public ExportPlan
{
public:
    std::vector<PlannedExport> exports(Measurement *measurement, const QSet<quint64> &selected,
                                       const QDateTime &exportTime, QStringList *nothingFor) override
    {
        Q_UNUSED(selected)
        Q_UNUSED(exportTime)
        Q_UNUSED(nothingFor)
        // The kits the measurement holds copies of; an id without a loaded copy has nothing to export.
        QList<KitUse> kits = measurement->useKits();
        // Sorting by kit id gives the same export order each time, whatever order the measurement
        // lists its kits in.
        std::sort(kits.begin(), kits.end(),
                  [](const KitUse &a, const KitUse &b) { return a->getId() < b->getId(); });
        std::vector<PlannedExport> planned;
        for (const KitUse &use : qAsConst(kits)) {
            // Without a parent no QObject deletes the exporter; the pointer leaves through the
            // planned entry.
            auto *exporter = new TempaExporter(nullptr, measurement);
            exporter->setSampleLookupTolerance(0);
            exporter->setSamplingMode(Exporter::SamplingUnion);
            PlannedExport entry;
            entry.exporter = exporter;
            entry.id = use->getId();
            entry.reports = exporter->prepareExportedDevices(use.get());
            entry.kit = use;
            planned.push_back(std::move(entry));
        }
        return planned;
    }
};

} // namespace

void TempaExporter::registerWithExport()
{
    MeasurementExport::registerExportPlan(Edition::Tempa, std::make_shared<TempaExportPlan>());
}

TempaExporter::TempaExporter(QObject *parent, Measurement *measurement) : Exporter(parent, measurement) {}

// Returns how many devices will report: two sensors with samples give 3, as the tag track counts
// too, and a kit without usable sensors still gives 1. The old state is cleared first, so a null
// kit leaves the exporter unprepared and returns 0.
int TempaExporter::prepareExportedDevices(Kit *kit)
{
    m_devices.clear();
    m_prepared = false;
    if (!kit) {
        qCWarning(lcData()) << "TempaExporter: No valid TempaKit to export, aborting...";
        return 0;
    }
    m_prepared = true;
    m_kitId = kit->getId();
    m_kitName = kit->getKitName();
    m_leftSerial = hexSerial(kit->getKitAttribute(ATTR_LEFT_SERIAL));
    m_rightSerial = hexSerial(kit->getKitAttribute(ATTR_RIGHT_SERIAL));
    Measurement *m = measurement();
    for (quint64 serial : {m_leftSerial, m_rightSerial}) {
        if (serial == 0)
            continue;
        // A sensor is exported only if its raw X acceleration track holds samples; samples in its
        // other tracks alone do not bring it in.
        Track *track = m->findTrackList(serial) ? m->getTrack(serial, Track::MPU9250_ACC_X_RAW) : nullptr;
        if (track && track->getNumberOfSamples() > 0)
            m_devices.append(serial);
    }
    // The run's tag track is kept under the kit id as device serial.
    m_devices.append(m_kitId);

    // A run number that is missing or not numeric becomes 0.
    m_runNumber = QString::number(
        m->getAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 0).toLongLong());
    m_runStart = m->getAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME)).toDateTime();
    if (!m_runStart.isValid())
        m_runStart = m->getStartTime();
    m_runStartText = m_runStart.toString(KorvanHelper::instance()->getDateTimeFormat());
    m_runDescription =
        m->getAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_DESCRIPTION)).toString();
    if (m_runDescription.isEmpty())
        m_runDescription = QStringLiteral("(no description)");

    // The lowest tagged sample becomes row zero; without tags the offset is 0 and sample numbers
    // stay as stored.
    Track *tags = m->findTrackList(m_kitId) ? m->getTrack(m_kitId, Track::USER_TAG_ONE) : nullptr;
    m_sampleOffset = (tags && tags->getNumberOfSamples() > 0) ? tags->getMinSampleNumber() : 0;
    return m_devices.size();
}

// Takes the id of the prepared kit, not a device serial, and exports all its devices in one call.
// The result is true only if every device succeeded.
bool TempaExporter::exportDevice(quint64 kitId)
{
    if (!m_prepared || kitId != m_kitId) {
        qCWarning(lcData()) << "TempaExporter: Please call prepareExportedDevices before! aborting...";
        // The run waits for one report per prepared device: a refused export still ends them.
        for (quint64 serial : qAsConst(m_devices))
            emit exportDone(measurement(), serial, false);
        return false;
    }
    bool result = true;
    const QList<int> selection = m_excludedTrackIds;
    for (quint64 serial : qAsConst(m_devices)) {
        // Each device starts from the same exclusions, so a change made to the list during one
        // device's export does not carry over to the next.
        m_excludedTrackIds = selection;
        // The export call stands left of the && so that it runs even after an earlier failure; the
        // other way round, one failed device would skip the rest and their reports.
        result = Exporter::exportDevice(serial) && result;
    }
    return result;
}

// Shared by file and directory names, so both carry the same run: kit "K1" and run 3 give
// "K1_Run3_" followed by the start time.
QString TempaExporter::runText() const
{
    return m_kitName + QStringLiteral("_Run") + m_runNumber + QLatin1Char('_') + m_runStartText;
}

// The tag track's serial is the kit id, which normally matches neither foot, so its file gets no
// side suffix. A trackId of 0 stands for a file that is not per track.
QString TempaExporter::fileBaseName(quint64 serial, quint16 trackId)
{
    if (!m_prepared)
        return QStringLiteral("NoKit");
    QString name = runText();
    if (serial == m_leftSerial)
        name += QStringLiteral("_Left");
    else if (serial == m_rightSerial)
        name += QStringLiteral("_Right");
    // Per-track files need names of their own, or each would replace the previous one.
    if (trackId != 0)
        name += QLatin1Char('_') + trackFileName(trackId);
    return sanitizeFileName(name);
}

QString TempaExporter::exportDirectory()
{
    return Exporter::exportDirectory() + QLatin1Char('/') +
           sanitizeFileName(QStringLiteral("Export_") + runText());
}

// Every file of the run gets the same header, whichever device it holds. The date is the
// measurement's start, not the run's.
void TempaExporter::writeHeader(quint64 serial, const QString &title)
{
    Q_UNUSED(serial)
    Q_UNUSED(title)
    const KorvanHelper *helper = KorvanHelper::instance();
    const QString hyphens = QStringLiteral("--------------------------");
    writeLine(hyphens);
    writeHeaderLine(
        QStringLiteral("Export"),
        {helper->nameHostSoftware(), QStringLiteral("SW Rev. ") + helper->revisionHostSoftware().left(7)});
    writeLine(hyphens);
    writeHeaderLine(QStringLiteral("Athlete:"), {measurement()->getLabelText()});
    writeHeaderLine(QStringLiteral("Date:"),
                    {measurement()->getStartTime().toString(helper->getDateTimeFormat())});
    writeHeaderLine(QStringLiteral("Sensors (L/R):"),
                    {QLatin1Char('(') + idToHexString(m_leftSerial) + QLatin1Char('/') +
                     idToHexString(m_rightSerial) + QLatin1Char(')')});
    writeHeaderLine(QStringLiteral("Sampling rate:"),
                    {QString::number(m_samplingRate) + QStringLiteral("Hz")});
    writeHeaderLine(QStringLiteral("Run Description:"), {m_runDescription});
    writeLine(hyphens);
}

// A tag whose text is a plain whole number is written as a split: "3" becomes "Split 3", while
// "3a" stays as it is.
void TempaExporter::writeMapValue(quint16 trackId, const QVariantMap &value)
{
    Q_UNUSED(trackId)
    QString text = value.value(QStringLiteral("text")).toString();
    bool isNumber = false;
    text.toLongLong(&isNumber, 10);
    if (isNumber)
        text = QStringLiteral("Split ") + text;
    csv::appendQuotedText(out(), text);
    writeSeparator();
}

// Samples count from the measurement's start, so they are first turned into a clock time and then
// measured against the run's start. At 1000 Hz with the run starting 2 s in, sample 5250 gives
// 00:00:03.250 and sample 500 gives -00:00:01.500.
void TempaExporter::writeSampleTimeValue(quint32 sample)
{
    if (!m_runStart.isValid()) {
        Exporter::writeSampleTimeValue(sample);
        return;
    }
    // Time since the run started, not wrapped at a day; before the start it is negative.
    const qint64 at =
        measurement()->getStartTime().toMSecsSinceEpoch() + qint64(sample) * 1000 / m_samplingRate;
    qint64 elapsed = at - m_runStart.toMSecsSinceEpoch();
    CsvBuffer &buffer = out();
    // The sign is written apart and the value made positive, since the remainders of a negative
    // number would be negative and turn huge as unsigned.
    if (elapsed < 0) {
        buffer.push_back('-');
        elapsed = -elapsed;
    }
    csv::appendUInt(buffer, quint64(elapsed / 3600000), 2);
    buffer.push_back(':');
    csv::appendUInt(buffer, quint64(elapsed / 60000 % 60), 2);
    buffer.push_back(':');
    csv::appendUInt(buffer, quint64(elapsed / 1000 % 60), 2);
    buffer.push_back('.');
    csv::appendUInt(buffer, quint64(elapsed % 1000), 3);
}

// With an offset of 200, sample 200 becomes 0 and sample 150 becomes -50; both sides are widened
// to signed 64 bits before subtracting to allow this.
qint64 TempaExporter::sampleNumberValue(quint32 sample)
{
    // Rows before the first tag count up to it from below zero, not from the top of the numbers.
    return qint64(sample) - qint64(m_sampleOffset);
}
