/*
 * Builds a kit plan's exports by walking the measurement's kits in ascending id order and asking
 * the subclass's kitExporter for each one picked; the base plan adds no whole-measurement reports.
 */
#include "exportplan.h"

#include "measurement.h"

#include <algorithm>

Exporter *ExportPlan::measurementReports(Measurement *measurement, const QDateTime &exportTime,
                                         const std::vector<PlannedExport> &planned)
{
    Q_UNUSED(measurement)
    Q_UNUSED(exportTime)
    Q_UNUSED(planned)
    return nullptr;
}

std::vector<PlannedExport> KitExportPlan::exports(Measurement *measurement, const QSet<quint64> &selected,
                                                  const QDateTime &exportTime, QStringList *nothingFor)
{
    QList<KitUse> kits = measurement->useKits();
    std::sort(kits.begin(), kits.end(),
              [](const KitUse &a, const KitUse &b) { return a->getId() < b->getId(); });
    std::vector<PlannedExport> planned;
    for (const KitUse &use : qAsConst(kits)) {
        if (!selected.isEmpty() && !selected.contains(use->getId()))
            continue;
        PlannedExport entry;
        entry.exporter = kitExporter(measurement, use.get(), exportTime, &entry.id);
        // With an empty selection every kit gets this far, so one without an exporter is named in
        // nothingFor too.
        if (!entry.exporter) {
            // The user picked it: the end of the run says it was left out.
            *nothingFor << use->getKitName();
            continue;
        }
        // kitExporter was handed only a raw pointer, so the entry carries the handle on past the
        // local list.
        entry.kit = use;
        planned.push_back(std::move(entry));
    }
    return planned;
}
