/*
 * Shows the measurements that pass a status test, a start time test and a name test together. The
 * status test follows from the mode given at construction; date and name are set later, and each
 * setter keeps the other criterion and filters again.
 */
#include "filteredmeasurementsmodel.h"

#include "logcategories.h"
#include "measurement.h"
#include "measurementsmodel.h"

#include <QDebug>

FilteredMeasurementsModel::FilteredMeasurementsModel(QObject *source, int mode) : m_mode(mode)
{
    setCountedSource(qobject_cast<QAbstractItemModel *>(source));
}

void FilteredMeasurementsModel::showFromDate(QDateTime dateTime)
{
    m_dateFilter = dateTime;
    updateFilter();
}

void FilteredMeasurementsModel::showFromMeasurementName(QString name)
{
    m_nameFilter = name;
    updateFilter();
}

void FilteredMeasurementsModel::updateFilter()
{
    refilter("Filtered measurements model: updating filter");
}

bool FilteredMeasurementsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int status = sourceModel()->data(index, MeasurementsModel::MeasurementStatusRole).toInt();
    switch (m_mode) {
    case 1:
        if (status != Measurement::MEASUREMENT_PENDING)
            return false;
        break;
    case 2:
        if (status != Measurement::MEASUREMENT_ACTIVE)
            return false;
        break;
    case 3:
        if (status != Measurement::MEASUREMENT_FINISHED)
            return false;
        break;
    default:
        break;
    }
    // The comparison is strict: with a filter of 10:00 a measurement started at exactly 10:00 is
    // hidden and one started at 10:01 is shown. An invalid date, the initial state, switches the
    // test off.
    if (m_dateFilter.isValid() &&
        !(m_dateFilter < sourceModel()->data(index, MeasurementsModel::StartTimeRole).toDateTime()))
        return false;
    // The whole name must match, including upper and lower case; an empty filter name switches the
    // test off.
    if (!m_nameFilter.isEmpty() &&
        sourceModel()->data(index, MeasurementsModel::LabelTextRole).toString() != m_nameFilter)
        return false;
    return true;
}
