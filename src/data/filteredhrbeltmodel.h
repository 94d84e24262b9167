#pragma once

#include <QSortFilterProxyModel>

class HrBeltAssignment;

// Heart-rate belts; in mode 1 only those that no kit uses yet.
class FilteredHrBeltModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count NOTIFY modelCountChanged)
public:
    // kitModel counts only when it answers which belts its kits use (HrBeltAssignment).
    FilteredHrBeltModel(QAbstractItemModel *source, int mode, QObject *kitModel, QObject *parent = nullptr);

    int count() const { return rowCount(); }

    Q_INVOKABLE void updateFilter();

signals:
    void modelCountChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    HrBeltAssignment *m_kitModel = nullptr;
    int m_mode = 0;
};
