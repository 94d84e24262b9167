#pragma once

#include "countedfiltermodel.h"

#include <QList>

class KitModel;
class MeasurementController;

// Kits of the model of all kits: mode 0 fully online and not in the id list,
// 1 not in the id list, 2 role 264 false, 3 in the (non-empty) id list.
class FilteredKitsModel : public CountedFilterModel
{
    Q_OBJECT
public:
    FilteredKitsModel(QObject *source, int mode, QObject *measurementController, QAbstractItemModel *devices,
                      QObject *parent = nullptr);

    QList<quint64> kitIds() const { return m_kitIds; }

    Q_INVOKABLE void setMeasurementID(QString measurementID = QString());
    Q_INVOKABLE void showWithIDs(QStringList ids);
    Q_INVOKABLE void updateFilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    MeasurementController *m_controller = nullptr;
    KitModel *m_kitModel = nullptr;
    int m_mode = 0;
    QList<quint64> m_kitIds;
};
