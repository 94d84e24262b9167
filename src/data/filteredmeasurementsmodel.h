#pragma once

#include <QDateTime>
#include <QSortFilterProxyModel>

// Measurements by status (mode 1 pending, 2 active, 3 finished, other modes
// all), by start time after a date and by exact name.
class FilteredMeasurementsModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count NOTIFY modelCountChanged)
public:
    FilteredMeasurementsModel(QObject *source, int mode);

    int count() const { return rowCount(); }
    int mode() const { return m_mode; }

signals:
    void modelCountChanged();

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
