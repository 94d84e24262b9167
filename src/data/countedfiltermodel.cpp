/*
 * Forwards a source's count signal and announces the count again after each refilter.
 */
#include "countedfiltermodel.h"

#include "logcategories.h"
#include "standardmodel.h"

#include <QDebug>

void CountedFilterModel::setCountedSource(QAbstractItemModel *source)
{
    setSourceModel(source);
    if (auto *standard = qobject_cast<StandardModel *>(source))
        connect(standard, &StandardModel::modelCountChanged, this, &CountedFilterModel::modelCountChanged);
}

void CountedFilterModel::refilter(const char *logLine)
{
    qCDebug(lcData()) << logLine;
    invalidateFilter();
    // Sent after the filtering, so a listener that reads Count gets the new number.
    emit modelCountChanged();
}
