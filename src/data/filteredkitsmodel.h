#pragma once

#include <QList>
#include <QSortFilterProxyModel>

class KitModel;
class MeasurementController;

// Kits of the model of all kits: mode 0 fully online and not in the id list,
// 1 not in the id list, 2 role 264 false, 3 in the (non-empty) id list.
class FilteredKitsModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count NOTIFY modelCountChanged)
public:
    FilteredKitsModel(QObject *source, int mode, QObject *measurementController, QAbstractItemModel *devices,
                      QObject *parent = nullptr);

    int count() const { return rowCount(); }
    QList<quint64> kitIds() const { return m_kitIds; }

    Q_INVOKABLE void setMeasurementID(QString measurementID = QString());
    Q_INVOKABLE void showWithIDs(QStringList ids);
    Q_INVOKABLE void updateFilter();

signals:
    void modelCountChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    MeasurementController *m_controller = nullptr;
    KitModel *m_kitModel = nullptr;
    int m_mode = 0;
    QList<quint64> m_kitIds;
};
