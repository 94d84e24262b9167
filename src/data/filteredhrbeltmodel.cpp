#include "filteredhrbeltmodel.h"

#include "heartratebeltmodel.h"
#include "hrbeltassignment.h"
#include "logcategories.h"

#include <QDebug>

FilteredHrBeltModel::FilteredHrBeltModel(QAbstractItemModel *source, int mode, QObject *kitModel,
                                         QObject *parent)
    : QSortFilterProxyModel(parent), m_kitModel(dynamic_cast<HrBeltAssignment *>(kitModel)), m_mode(mode)
{
    setSourceModel(source);
    if (auto *standard = qobject_cast<StandardModel *>(source))
        connect(standard, &StandardModel::modelCountChanged, this, &FilteredHrBeltModel::modelCountChanged);
}

void FilteredHrBeltModel::updateFilter()
{
    qCDebug(lcData()) << "updating heartrate filter";
    invalidateFilter();
    emit modelCountChanged();
}

bool FilteredHrBeltModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_mode != 1)
        return true;
    if (!m_kitModel)
        return false;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return !m_kitModel->isHrBeltAssigned(sourceModel()->data(index, HrBeltModel::BtAddressRole).toString());
}
