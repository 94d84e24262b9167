#pragma once

#include "exporter.h"
#include "kit.h"

#include <QDateTime>
#include <QList>

class Kit;
class VelorKit;

// The soldier edition's CSV reports of one processed kit: the raw 64 Hz data of hip and backpack,
// the 2-s epochs, the minutes and the days; besides, the daily report of all kits of a measurement
// in one file and statistics.csv with the measurement ratios of every kit. The base writes the
// rows; this class chooses tracks, folders, file names, header and row range of each report.
class VelorExporter : public Exporter
{
    Q_OBJECT
public:
    enum ExportMode
    {
        ModeUnset = -1,
        ModeRaw = 0,
        Mode2s = 1,
        Mode60s = 2,
        ModeDaily = 3,
        ModeDailyAll = 4,
        ModeStatistics = 5
    };

    VelorExporter(QObject *parent, Measurement *measurement);

    // Lets the measurements' export run use this class for soldier measurements.
    static void registerWithExport();

    // The kit whose files are written; its name part is fixed here (in the caller's thread), made
    // unique among the measurement's kits.
    void setKit(Kit *kit);
    void setExportTime(const QDateTime &time) { m_exportTime = time; }
    int exportMode() const { return m_mode; }

    // The kit's reports; on an exporter given measurement reports, those instead (the serial is
    // not used, exportDone reports serial 0).
    bool exportDevice(quint64 hipSerial) override;
    // Makes this exporter (without kit) write the reports of the whole measurement over these kits,
    // in this order: statistics.csv and the daily report of all of them, as asked.
    void setMeasurementReports(const QList<KitUse> &kits, bool statistics, bool combinedDaily);
    // The daily rows of every report kit with daily statistics in one file; false when none was
    // written.
    bool exportCombinedDailyReport();
    // statistics.csv in the measurement's export folder, a row for every report kit with ratios.
    bool exportStatistics();

    // Longest name part (label, kit name) in file and folder names.
    static constexpr int kNamePartCap = 64;

protected:
    QString fileBaseName(quint64 serial, quint16 trackId) override;
    QString exportDirectory() override;
    void writeHeader(quint64 serial, const QString &title) override;
    quint32 prepareSampleRange() override;
    void writeExtraColumnTitles() override;
    void writeExtraColumnValues() override;

private:
    bool exportRaw(quint64 serial);
    bool export2s(quint64 hip);
    bool exportReport(quint64 hip, int mode, const QString &title, quint16 step, int sampling,
                      const QList<int> &tracks);
    bool writeReportFile(quint64 serial, const QString &title);
    bool writeMeasurementReports();
    // The hip's track of that id from the export's read, or null.
    Track *hipTrack(VelorKit *kit, quint16 trackId) const;
    void writeHeaderText(const QString &caption, const QString &value, const char *ending);
    QString labelPart() const;

    int m_mode = ModeUnset;
    VelorKit *m_kit = nullptr;
    QString m_kitNamePart;
    bool m_rawReport = false;
    bool m_2sReport = true;
    bool m_60sReport = true;
    bool m_dailyReport = true;
    QDateTime m_exportTime;
    // The kits of the measurement reports, held for the export in the pool.
    QList<KitUse> m_reportKits;
    bool m_measurementReports = false;
    bool m_statisticsReport = false;
    bool m_combinedDailyReport = false;
};
