#pragma once

#include <QSortFilterProxyModel>

// Base of the filtered views the screens show: the number of rows as the
// property Count, announced by modelCountChanged, also when the source list
// announces a change of its own count.
class CountedFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count NOTIFY modelCountChanged)
public:
    explicit CountedFilterModel(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}

    int count() const { return rowCount(); }

signals:
    void modelCountChanged();

protected:
    // Shows the source; a StandardModel's count changes are passed on.
    void setCountedSource(QAbstractItemModel *source);
    // Logs the line, filters every row again and announces the count.
    void refilter(const char *logLine);
};
