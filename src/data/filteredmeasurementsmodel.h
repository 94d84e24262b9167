#pragma once

#include "countedfiltermodel.h"

#include <QDateTime>

// Measurements by status (mode 1 pending, 2 active, 3 finished, other modes
// all), by start time after a date and by exact name.
class FilteredMeasurementsModel : public CountedFilterModel
{
    Q_OBJECT
public:
    FilteredMeasurementsModel(QObject *source, int mode);

    int mode() const { return m_mode; }

public slots:
    void showFromDate(QDateTime dateTime);
    void showFromMeasurementName(QString name);
    void updateFilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QDateTime m_dateFilter;
    QString m_nameFilter;
    int m_mode = 0;
};
