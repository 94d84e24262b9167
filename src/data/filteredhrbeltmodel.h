#pragma once

#include "countedfiltermodel.h"

class HrBeltAssignment;

// Heart-rate belts; in mode 1 only those that no kit uses yet.
class FilteredHrBeltModel : public CountedFilterModel
{
    Q_OBJECT
public:
    // kitModel counts only when it answers which belts its kits use (HrBeltAssignment).
    FilteredHrBeltModel(QAbstractItemModel *source, int mode, QObject *kitModel, QObject *parent = nullptr);

    Q_INVOKABLE void updateFilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    HrBeltAssignment *m_kitModel = nullptr;
    int m_mode = 0;
};
