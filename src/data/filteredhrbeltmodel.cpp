/*
 * Filters belt rows by asking the kit model whether the row's address is in use. Nothing here
 * listens for changed assignments, so updateFilter has to be called after one.
 */
#include "filteredhrbeltmodel.h"

#include "heartratebeltmodel.h"
#include "hrbeltassignment.h"
#include "logcategories.h"

#include <QDebug>

FilteredHrBeltModel::FilteredHrBeltModel(QAbstractItemModel *source, int mode, QObject *kitModel,
                                         QObject *parent)
    : CountedFilterModel(parent), m_kitModel(dynamic_cast<HrBeltAssignment *>(kitModel)), m_mode(mode)
{
    setCountedSource(source);
}

void FilteredHrBeltModel::updateFilter()
{
    refilter("updating heartrate filter");
}

bool FilteredHrBeltModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_mode != 1)
        return true;
    // Without a kit model that can answer, no belt is known to be free, so mode 1 lists none.
    if (!m_kitModel)
        return false;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return !m_kitModel->isHrBeltAssigned(sourceModel()->data(index, HrBeltModel::BtAddressRole).toString());
}
