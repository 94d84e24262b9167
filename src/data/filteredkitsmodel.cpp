/*
 * Narrows a kit model to the rows that fit a mode fixed at construction and a list of kit ids that
 * can change later. setMeasurementID and showWithIDs fill the same list, so each call replaces the
 * ids of the one before and then runs the filter again.
 */
#include "filteredkitsmodel.h"

#include "kit.h"
#include "kitmodel.h"
#include "logcategories.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "utils.h"

#include <QDebug>

FilteredKitsModel::FilteredKitsModel(QObject *source, int mode, QObject *measurementController,
                                     QAbstractItemModel *devices, QObject *parent)
    : CountedFilterModel(parent), m_controller(qobject_cast<MeasurementController *>(measurementController)),
      m_kitModel(qobject_cast<KitModel *>(source)), m_mode(mode)
{
    Q_UNUSED(devices)
    setCountedSource(qobject_cast<QAbstractItemModel *>(source));
}

void FilteredKitsModel::setMeasurementID(QString measurementID)
{
    // An unknown id or a missing controller empties the list: modes 0 and 1 then exclude no kit by
    // id, and mode 3 shows nothing.
    Measurement *measurement =
        m_controller ? m_controller->getMeasurement(idFromHexString(measurementID)) : nullptr;
    m_kitIds = measurement ? measurement->getKitIds() : QList<quint64>();
    qCDebug(lcData()).noquote() << "measurementID: " + measurementID + " has " +
                                       QString::number(m_kitIds.size()) + " kits";
    updateFilter();
}

void FilteredKitsModel::showWithIDs(QStringList ids)
{
    m_kitIds.clear();
    for (const QString &id : ids)
        m_kitIds << idFromHexString(id);
    updateFilter();
}

void FilteredKitsModel::updateFilter()
{
    refilter("updating device filter");
}

bool FilteredKitsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    Q_UNUSED(sourceParent)
    if (!m_kitModel)
        return false;
    Kit *kit = m_kitModel->getKitAt(sourceRow);
    if (!kit)
        return false;
    const quint64 id = kit->getId();
    switch (m_mode) {
    case 0:
        return m_kitModel->isKitOnlineById(id) == KitModel::KIT_FULLY && !m_kitIds.contains(id);
    case 1:
        return !m_kitIds.contains(id);
    case 2:
        // The concrete kit model decides what role 264 holds. A value that does not convert to
        // true, such as an invalid variant, lets the kit through.
        return !m_kitModel->data(m_kitModel->index(sourceRow, 0), 264).toBool();
    case 3:
        return !m_kitIds.isEmpty() && m_kitIds.contains(id);
    default:
        return false;
    }
}
