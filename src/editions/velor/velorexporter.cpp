/*
 * Writes the CSV reports of a soldier measurement, either for one kit at raw, 2 s, 60 s and daily
 * resolution or for the measurement as a whole. The export plan creates one exporter per processed
 * kit and then, if a setting asks for it, a further one without kit for the measurement-wide
 * reports. exportDevice() runs the chosen reports in turn on the same object, and each sets mode,
 * sampling, tracks and grid step before its file is opened. m_mode and m_kit are shared state: the
 * overrides further down read them to pick folder, file name, header, row range and extra columns,
 * so both must be set before those run.
 */
#include "velorexporter.h"

#include "csvformat.h"
#include "edition.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementexport.h"
#include "processorcontroller.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "velorkit.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include <QSet>

namespace {

bool setting(const char *key)
{
    return KorvanHelper::instance()->getSetting(QLatin1String(key)).toBool();
}

// Sanitises first and cuts second, so the limit of 64 characters applies to the text that ends up
// in the path. Names that differ only after that point come out equal.
QString cappedName(const QString &text)
{
    return sanitizeFileName(text).left(VelorExporter::kNamePartCap);
}

QString number(double value)
{
    return QString::number(value);
}

// The soldier edition's export run: one exporter per processed kit, then the reports of the whole
// measurement as the settings ask.
class VelorExportPlan : public KitExportPlan
{
public:
    Exporter *kitExporter(Measurement *measurement, Kit *kit, const QDateTime &exportTime,
                          quint64 *serial) override
    {
        // The cast gives null for a null kit and for a kit of another type, so one test covers
        // both along with the processing state. On that path *serial is left untouched.
        auto *velorKit = qobject_cast<VelorKit *>(kit);
        if (!velorKit ||
            velorKit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() != VelorKit::STATE_PROCESSED) {
            qCInfo(lcData).noquote() << "Kit not processed, not exported: " +
                                            (kit ? kit->getKitName() : QString());
            return nullptr;
        }
        // Created without a QObject parent, so no parent deletes it.
        auto *exporter = new VelorExporter(nullptr, measurement);
        exporter->setKit(velorKit);
        exporter->setExportTime(exportTime);
        *serial = velorKit->getHipSerial();
        return exporter;
    }

    // The kits' files show the range the user picked.
    bool usesExportRange() const override { return true; }

    // Returns null when both settings are off. Otherwise an exporter is returned even if no kit
    // qualifies; the statistics file then holds its heading lines and no kit rows.
    Exporter *measurementReports(Measurement *measurement, const QDateTime &exportTime,
                                 const std::vector<PlannedExport> &planned) override
    {
        const bool statistics = setting("VELOR/exportStats");
        const bool combined = setting("VELOR/exportCombinedDailyReport");
        if (!statistics && !combined)
            return nullptr;
        // The kits this run exports (those picked that are processed), in the measurement's order.
        QSet<quint64> exported;
        for (const PlannedExport &entry : planned)
            if (entry.kit.get())
                exported.insert(entry.kit->getId());
        QList<KitUse> kits;
        for (const KitUse &use : measurement->useKits())
            if (exported.contains(use->getId()))
                kits << use;
        // setKit() is not called here: m_kit stays null, which keeps a kit name out of the file
        // names and the kit lines out of the header.
        auto *reports = new VelorExporter(nullptr, measurement);
        reports->setExportTime(exportTime);
        reports->setMeasurementReports(kits, statistics, combined);
        return reports;
    }
};

} // namespace

void VelorExporter::registerWithExport()
{
    MeasurementExport::registerExportPlan(Edition::Velor, std::make_shared<VelorExportPlan>());
}

VelorExporter::VelorExporter(QObject *parent, Measurement *measurement) : Exporter(parent, measurement)
{
    m_fieldWidth = 50;
    m_precision = 3;
    // The report choices are read once, here, and replace the defaults in the header. A setting
    // changed later does not affect this exporter, except VELOR/export2sClass, which export2s()
    // reads when it runs.
    m_rawReport = setting("VELOR/export64HzRawData");
    m_2sReport = setting("VELOR/export2sRawData");
    m_60sReport = setting("VELOR/export60sData");
    m_dailyReport = setting("VELOR/exportDailyReport");
}

// Needs the measurement's kit list, as the name part depends on the other kits. A null or foreign
// kit leaves both the kit and its name part empty.
void VelorExporter::setKit(Kit *kit)
{
    m_kit = qobject_cast<VelorKit *>(kit);
    m_kitNamePart.clear();
    if (!m_kit)
        return;
    m_kitNamePart = cappedName(m_kit->getKitName());
    // Two kits whose names sanitise alike would overwrite each other's files: the kit id tells
    // them apart.
    for (const KitUse &other : measurement()->useKits()) {
        // Compares the capped forms, since those go into the path. Two kits that both yield
        // "Alpha" each find the other and each get their own id appended, so the names do not
        // depend on which is exported first. The id is added after the cut and so cannot be cut
        // off; the part may then exceed 64 characters.
        if (other->getId() != m_kit->getId() && cappedName(other->getKitName()) == m_kitNamePart) {
            m_kitNamePart += QLatin1Char('_') + m_kit->getKitIdString();
            break;
        }
    }
}

QString VelorExporter::labelPart() const
{
    return cappedName(measurement()->getLabelText());
}

// ---- Reports of one kit ----

bool VelorExporter::exportDevice(quint64 hipSerial)
{
    // An exporter set up by setMeasurementReports() leaves here and writes none of the kit reports
    // below.
    if (m_measurementReports)
        return writeMeasurementReports();
    bool result = true;
    if (m_rawReport) {
        m_mode = ModeRaw;
        // At 64 Hz, 128 samples are 2 s; the 3840 used for minutes and days is 60 s.
        setSampleLookupTolerance(128);
        // Both results are stored before they are combined, so a failure on the hip does not keep
        // the backpack from being written. A kit without backpack serial counts as a success.
        const bool hip = exportRaw(hipSerial);
        const quint64 backpack = m_kit ? m_kit->getBackpackSerial() : 0;
        const bool bp = backpack ? exportRaw(backpack) : true;
        result = result && hip && bp;
    }
    if (m_2sReport) {
        m_mode = Mode2s;
        setSampleLookupTolerance(128);
        // The call stands left of && so that it runs even when an earlier report failed. The
        // reports below follow the same pattern; swapping the operands would skip them after the
        // first failure.
        result = export2s(hipSerial) && result;
    }
    if (m_60sReport) {
        result = exportReport(hipSerial, Mode60s, QStringLiteral("60s File"), 3840, SamplingGrid,
                              {VelorTracks::DSP_VELOR_CLASS_60s, VelorTracks::DSP_VELOR_PAEE_AC_DEP,
                               VelorTracks::DSP_VELOR_TOTAL_EE, VelorTracks::DSP_VELOR_60S_STAT}) &&
                 result;
    }
    if (m_dailyReport) {
        result = exportReport(hipSerial, ModeDaily, QStringLiteral("Daily Statistics File"), 1, SamplingUnion,
                              {VelorTracks::DSP_VELOR_DAILY_STAT}) &&
                 result;
    }
    // A cancelled run is reported as failed even if each report returned true.
    if (isCancelled())
        result = false;
    // Emitted once after the last report, not once per file, and also when no report is switched
    // on.
    emit exportDone(measurement(), hipSerial, result);
    return result;
}

// Common last step of the kit reports. Mode, tracks, sampling and m_gridStep must be set by the
// caller beforehand.
bool VelorExporter::writeReportFile(quint64 serial, const QString &title)
{
    if (!trackList(serial)) {
        qCDebug(lcData) << "Measurement to export contains no data";
        return false;
    }
    if (!openExportFile(serial, 0))
        return false;
    writeHeader(serial, title);
    const bool written = writeData(serial, true);
    // Closing comes first in the expression so that the file is closed even when writing the rows
    // failed.
    return closeExportFile() && written;
}

bool VelorExporter::exportRaw(quint64 serial)
{
    TrackList *list = trackList(serial);
    setSamplingMode(SamplingUnion);
    // The same object writes several reports, so the selection is cleared before this report's
    // tracks are added.
    excludeAllTracks(serial);
    QList<quint16> ids{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW};
    // Heart rate, RR intervals and variability are added for the hip serial alone; the backpack
    // file has just the three acceleration axes.
    if (m_kit && serial == m_kit->getHipSerial())
        ids << Track::BLE_HEARTRATE << Track::BLE_RR_INTERVAL << VelorTracks::DSP_VELOR_HR_VARIABILITY;
    for (quint16 id : qAsConst(ids))
        includeTrackIfNotEmpty(list, id);
    m_gridStep = 1;
    return writeReportFile(serial, QStringLiteral("Raw Data File"));
}

bool VelorExporter::export2s(quint64 hip)
{
    TrackList *list = trackList(hip);
    setSamplingMode(SamplingGrid);
    excludeAllTracks(hip);
    // Two ways to add a track: this one drops tracks without data, so their columns do not appear,
    // while ifPresent below makes no such check.
    const auto ifNotEmpty = [&](std::initializer_list<int> ids) {
        for (int id : ids)
            includeTrackIfNotEmpty(list, quint16(id));
    };
    const auto ifPresent = [&](std::initializer_list<int> ids) {
        for (int id : ids)
            includeTrack(id);
    };
    ifNotEmpty(
        {VelorTracks::DSP_VELOR_COUNTS_X, VelorTracks::DSP_VELOR_COUNTS_Y, VelorTracks::DSP_VELOR_COUNTS_Z});
    ifPresent({VelorTracks::DSP_VELOR_COUNTS_BACKPACK, VelorTracks::DSP_VELOR_STEPS_AVG});
    ifNotEmpty({VelorTracks::DSP_VELOR_STEPS});
    ifPresent({VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL, VelorTracks::DSP_VELOR_HEARTRATE_RELATIVE_HR,
               VelorTracks::DSP_VELOR_SPEED, VelorTracks::DSP_VELOR_DISTANCE_PER_2S});
    ifNotEmpty({VelorTracks::DSP_VELOR_COUNTS_X_TARGET, VelorTracks::DSP_VELOR_COUNTS_Y_TARGET,
                VelorTracks::DSP_VELOR_COUNTS_Z_TARGET, VelorTracks::DSP_VELOR_STEPS_TARGET,
                VelorTracks::DSP_VELOR_HR_ZONES, Track::BLE_RR_INTERVAL,
                VelorTracks::DSP_VELOR_HR_VARIABILITY});
    if (setting("VELOR/export2sClass"))
        ifPresent({VelorTracks::DSP_VELOR_CLASS_2s});
    // One row per 2 s epoch: 2 s at 64 Hz are 128 samples. prepareSampleRange() uses the same step
    // to place the first row.
    m_gridStep = 128;
    return writeReportFile(hip, QStringLiteral("2s File"));
}

// Serves the minute and the daily report. Minutes pass step 3840 with SamplingGrid for rows at
// fixed distances; days pass step 1 with SamplingUnion.
bool VelorExporter::exportReport(quint64 hip, int mode, const QString &title, quint16 step, int sampling,
                                 const QList<int> &tracks)
{
    m_mode = mode;
    setSampleLookupTolerance(3840);
    setSamplingMode(sampling);
    excludeAllTracks(hip);
    for (int id : tracks)
        includeTrack(id);
    m_gridStep = step;
    return writeReportFile(hip, title);
}

// ---- Reports of the whole measurement ----

void VelorExporter::setMeasurementReports(const QList<KitUse> &kits, bool statistics, bool combinedDaily)
{
    m_reportKits = kits;
    m_measurementReports = true;
    m_statisticsReport = statistics;
    m_combinedDailyReport = combinedDaily;
}

// Gives null for a null kit, a hip serial of 0, a serial without track list or a track that is not
// in the list, so callers need one test only.
Track *VelorExporter::hipTrack(VelorKit *kit, quint16 trackId) const
{
    const quint64 hip = kit ? kit->getHipSerial() : 0;
    TrackList *list = hip ? trackList(hip) : nullptr;
    return list && list->containsTrack(trackId) ? list->getTrack(trackId, false) : nullptr;
}

bool VelorExporter::writeMeasurementReports()
{
    bool result = true;
    if (m_statisticsReport)
        result = exportStatistics() && result;
    if (m_combinedDailyReport)
        result = exportCombinedDailyReport() && result;
    if (isCancelled())
        result = false;
    emit exportDone(measurement(), 0, result);
    return result;
}

// Opens the file at the first kit that has daily rows. With kits A (no statistics), B and C, A is
// skipped, B opens the file and writes the header, and C adds its rows below. If no kit has rows,
// no file is created and the result is false.
bool VelorExporter::exportCombinedDailyReport()
{
    m_mode = ModeDailyAll;
    setSampleLookupTolerance(3840);
    setSamplingMode(SamplingUnion);
    m_gridStep = 1;
    bool opened = false;
    bool written = true;
    for (const KitUse &use : qAsConst(m_reportKits)) {
        auto *kit = qobject_cast<VelorKit *>(use.get());
        Track *daily = hipTrack(kit, VelorTracks::DSP_VELOR_DAILY_STAT);
        // Only kits with daily statistics have rows here.
        if (!daily || daily->getNumberOfSamples() == 0)
            continue;
        const quint64 hip = kit->getHipSerial();
        if (!opened) {
            // Must be null while the file is opened and the header written, or the shared file
            // would carry one kit's name and heart rate values.
            m_kit = nullptr;
            if (!openExportFile(0, 0))
                return false;
            writeHeader(0, QStringLiteral("Daily Statistics File All"));
        }
        excludeAllTracks(hip);
        includeTrack(VelorTracks::DSP_VELOR_DAILY_STAT);
        // Set after the header and before the rows, because writeExtraColumnValues() takes the
        // subject name of each row from m_kit.
        m_kit = kit;
        // The flag is true for the first kit written and false for those after it. The call stands
        // left of && so that later kits are written even if an earlier one failed.
        written = writeData(hip, !opened) && written;
        opened = true;
    }
    m_kit = nullptr;
    // If nothing was opened, the first operand ends the expression and closeExportFile() is not
    // called.
    return opened && closeExportFile() && written;
}

bool VelorExporter::exportStatistics()
{
    // The file goes into the measurement's export folder itself.
    m_mode = ModeStatistics;
    if (!openExportFile(0, 0)) {
        m_mode = ModeUnset;
        return false;
    }
    const char sep = settings().separator;
    const QString s = separatorText();
    Measurement *m = measurement();
    const QString format = KorvanHelper::instance()->getDateTimeFormat();
    CsvBuffer &text = out();
    // Appends text as it is, without CSV quoting, so it suits fixed captions, separators and
    // numbers. Labels and kit names go through csv::appendText, which is given the separator.
    const auto append = [&text](const QString &plain) {
        const QByteArray utf8 = plain.toUtf8();
        text.append(utf8.constData(), size_t(utf8.size()));
    };
    const auto line = [&](const QString &caption, const QString &value) {
        append(caption + s);
        csv::appendText(text, value, sep);
        text.push_back('\n');
    };
    line(QStringLiteral("Measurement Statistics:"), m->getLabelText());
    line(QStringLiteral("Start Time:"), m->getStartTime().toString(format));
    line(QStringLiteral("Stop Time:"), m->getStopTime().toString(format));
    append(QStringLiteral("Kit Name") + s + QStringLiteral("Active Ratio") + s +
           QStringLiteral("HR to Active Ratio") + s + QStringLiteral("Days OK Ratio") + QLatin1Char('\n'));
    for (const KitUse &use : qAsConst(m_reportKits)) {
        auto *kit = qobject_cast<VelorKit *>(use.get());
        Track *stats = hipTrack(kit, VelorTracks::DSP_VELOR_MEASUREMENT_STATS);
        if (!stats)
            continue;
        // The ratios are one vector sample at index 1. They are copied into a list before the
        // release, so the request and release stay paired on each path, including the skip below.
        stats->requestData(1, 1);
        bool exact = false, inexact = false;
        const QList<double> values = stats->getVectorSample(1, &exact, &inexact, 0);
        stats->releaseData(1, 1);
        // A row needs an exact hit with three values, in the order of the titles above. With
        // separator ';', the values 0.5, 0.75 and 1 give "name;0.5;0.75;1". Other kits are left
        // out without making the report fail.
        if (!exact || values.size() != 3)
            continue;
        csv::appendText(text, kit->getKitName(), sep);
        append(s + number(values[0]) + s + number(values[1]) + s + number(values[2]) + QLatin1Char('\n'));
    }
    const bool written = closeExportFile();
    m_mode = ModeUnset;
    return written;
}

// ---- Parts of the base ----

QString VelorExporter::exportDirectory()
{
    QString path = KorvanHelper::instance()->getExportsPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The plan passes each exporter the run's export time, so the files of one run share one
    // folder, with a subfolder per kind of report. Statistics take the default branch and land in
    // the folder itself.
    path += QStringLiteral("Export_") + labelPart() + QLatin1Char('_') +
            m_exportTime.toString(KorvanHelper::instance()->getDateTimeFilenameFormat());
    switch (m_mode) {
    case ModeRaw:
        return path + QStringLiteral("/Raw_64Hz");
    case Mode2s:
        return path + QStringLiteral("/2seconds");
    case Mode60s:
        return path + QStringLiteral("/60seconds");
    case ModeDaily:
    case ModeDailyAll:
        return path + QStringLiteral("/DailyReport");
    default:
        return path;
    }
}

// Joins label, start time, kit and report kind with underscores, for example
// Label_Start_Kit_raw_hip. The combined daily file has no kit part, as m_kit is null when it is
// opened.
QString VelorExporter::fileBaseName(quint64 serial, quint16 trackId)
{
    if (m_mode == ModeStatistics)
        return QStringLiteral("statistics");
    QString name = labelPart() + QLatin1Char('_') + measurement()->getStartTimeForFileName();
    if (m_kit)
        name += QLatin1Char('_') + m_kitNamePart;
    switch (m_mode) {
    case ModeRaw:
        name += QStringLiteral("_raw");
        // Both raw files of a kit go into the same folder under the same stem; this suffix keeps
        // them apart.
        if (m_kit && serial == m_kit->getHipSerial())
            name += QStringLiteral("_hip");
        else if (m_kit && serial == m_kit->getBackpackSerial())
            name += QStringLiteral("_backpack");
        break;
    case Mode2s:
        name += QStringLiteral("_2s");
        break;
    case Mode60s:
        name += QStringLiteral("_60s");
        break;
    case ModeDaily:
        name += QStringLiteral("_daily");
        break;
    case ModeDailyAll:
        name += QStringLiteral("_daily_all");
        break;
    default:
        break;
    }
    if (trackId != 0)
        name += QLatin1Char('_') + trackFileName(trackId);
    // Sanitised once more as a whole, because the start time and the track name were added after
    // the label and kit name had been cleaned.
    return sanitizeFileName(name);
}

// The caption and the ending are written as they are; the value alone is escaped for the
// separator. An ending of " \n" therefore leaves a blank after the value.
void VelorExporter::writeHeaderText(const QString &caption, const QString &value, const char *ending)
{
    const QByteArray utf8 = caption.toUtf8();
    out().append(utf8.constData(), size_t(utf8.size()));
    writeSeparator();
    csv::appendText(out(), value, settings().separator);
    out().append(ending);
}

void VelorExporter::writeHeader(quint64 serial, const QString &title)
{
    Q_UNUSED(serial)
    const KorvanHelper *helper = KorvanHelper::instance();
    Measurement *m = measurement();
    const QString format = helper->getDateTimeFormat();
    writeHeaderText(helper->nameHostSoftware() + QStringLiteral(" Export: "), title, "\n");
    writeHeaderText(QStringLiteral("Program Version:"), helper->buildDateHostSoftware(), " \n");
    writeHeaderText(QStringLiteral("Measurement Name:"), m->getLabelText(), "\n");
    writeHeaderText(QStringLiteral("Start Time:"), m->getStartTime().toString(format), "\n");
    writeHeaderText(QStringLiteral("Stop Time:"), m->getStopTime().toString(format), "\n");
    if (m_kit) {
        // A missing or non-numeric "value" entry reads as 0, and the header then shows 0 for that
        // heart rate.
        const auto value = [](const QJsonObject &o) { return o.value(QStringLiteral("value")).toDouble(); };
        writeHeaderText(QStringLiteral("Processor Version:"),
                        number(m_kit->getProcessorVersion(VelorProcessors::KVelorProcessor)), " \n");
        writeHeaderText(QStringLiteral("Kit Name:"), m_kit->getKitName(), " \n");
        writeHeaderText(QStringLiteral("Minimum Heart Rate: [bpm]"),
                        number(value(m_kit->getRestingHrValue())), "\n");
        writeHeaderText(QStringLiteral("Maximum Heart Rate [bpm]:"), number(value(m_kit->getMaxHrValue())),
                        "\n");
        writeHeaderText(QStringLiteral("Resting Energy Expenditure [kJ/min]:"), number(m_kit->getRee()),
                        "\n");
    }
    out().push_back('\n');
}

quint32 VelorExporter::prepareSampleRange()
{
    Exporter::prepareSampleRange();
    // Raw, daily and combined reports keep the range the base worked out, and a range that is
    // already empty is not touched.
    if ((m_mode == Mode2s || m_mode == Mode60s) && m_firstSample <= m_lastSample) {
        const quint32 step = m_mode == Mode2s ? 128 : 3840;
        // Rows lie on the epoch or minute grid. Minute rows start one full step after the first
        // sample. Epoch rows start at the first sample's epoch: the sensor writes an epoch's values
        // at its end (128, 256, ...), so a kit without belt, whose data begin at 128, would otherwise
        // lose its first epoch; data from 0 still have their first row at 128.
        quint64 first = quint64(m_firstSample) - m_firstSample % step + step;
        // Epoch examples: a first sample of 300 gives 300 - 44 + 128 = 384, 128 stays 128, and 0
        // gives 128. Minutes do not take this branch, so a first sample of 3840 gives 7680.
        if (m_mode == Mode2s && m_firstSample % step == 0 && m_firstSample > 0)
            first = m_firstSample;
        // The sum is done in 64 bits; near the top of the 32-bit range the plain cast would wrap
        // to a small index and the rows would start at the beginning.
        m_firstSample = first > 0xFFFFFFFFull ? 0xFFFFFFFFu : quint32(first);
        // No grid point is left in the range, as with minutes over samples 0 to 300, where the
        // first row would be 3840. First 1 and last 0 mark the range as empty.
        if (first > m_lastSample) {
            m_firstSample = 1;
            m_lastSample = 0;
        }
    }
    return m_firstSample;
}

// Adds two columns in the daily modes. writeExtraColumnValues() must use the same modes and the
// same order, or values would stand under the wrong titles.
void VelorExporter::writeExtraColumnTitles()
{
    if (m_mode != ModeDaily && m_mode != ModeDailyAll)
        return;
    writeCell(QStringLiteral("Measurement Name "));
    writeCell(QStringLiteral("Subject Name "));
}

void VelorExporter::writeExtraColumnValues()
{
    if (m_mode != ModeDaily && m_mode != ModeDailyAll)
        return;
    // Label and kit name are free text and go through writeTextCell, unlike the fixed titles. In
    // the combined report m_kit changes from kit to kit, so each row names its own.
    writeTextCell(measurement()->getLabelText());
    if (m_kit)
        writeTextCell(m_kit->getKitName());
}
