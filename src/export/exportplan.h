#pragma once

#include "kit.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <vector>

class Exporter;
class Measurement;

// One export of a plan: its exporter (the run owns it from then on), the id its exportDevice is
// called with, how many exportDone reports it makes, and the kit it exports, which the run keeps
// alive as long as the exporter.
struct PlannedExport
{
    Exporter *exporter = nullptr;
    quint64 id = 0;
    int reports = 1;
    KitUse kit;
};

// How the measurements of one type are exported, for the edition that records them
// (MeasurementExport::registerExportPlan): the exports of a run and, once those are started, the
// reports of the whole measurement. A type without a plan gets the generic export, one per device.
class ExportPlan
{
public:
    virtual ~ExportPlan() = default;
    // The exports of a run over the measurement, made in the run's thread. selected holds the ids the
    // user picked (empty: all); one that was picked and has nothing to export is named in nothingFor.
    virtual std::vector<PlannedExport> exports(Measurement *measurement, const QSet<quint64> &selected,
                                               const QDateTime &exportTime, QStringList *nothingFor) = 0;
    // True when the exports run one after the other in the run's thread, so the run may end before
    // it returns from starting, rather than in the thread pool.
    virtual bool exportsInCallingThread() const { return false; }
    // True when the exports show only the sample range the user picked (a range of (0, 0): what
    // the tracks store); otherwise each export shows the whole measurement.
    virtual bool usesExportRange() const { return false; }
    // The reports of the whole measurement over the exports of the run (`planned`, made by exports()):
    // an exporter (the run owns it) whose exportDevice(0) writes them and reports exportDone with
    // serial 0, run as the other exports are; null when there is nothing to write.
    virtual Exporter *measurementReports(Measurement *measurement, const QDateTime &exportTime,
                                         const std::vector<PlannedExport> &planned);
};

// A plan of one export per kit (the kits the measurement holds, by id, those picked only): the
// subclass says which exporter a kit gets, if any.
class KitExportPlan : public ExportPlan
{
public:
    // A new exporter for the kit (the caller owns it) and the serial to export, or null when the
    // kit is not to be exported. Called in the run's thread.
    virtual Exporter *kitExporter(Measurement *measurement, Kit *kit, const QDateTime &exportTime,
                                  quint64 *serial) = 0;

    std::vector<PlannedExport> exports(Measurement *measurement, const QSet<quint64> &selected,
                                       const QDateTime &exportTime, QStringList *nothingFor) override;
};
