#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QVector>

// The anchors' reception statistics in live mode, as the measurement page's table shows them: the
// first column names the statistic ("Stat"), the columns "A1" to "A6" hold the newest values of up to
// six anchors, in the order of their serial numbers. Without live statistics it has no rows (the
// columns and their headers stay).
class DecaNetworkStatsModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ rowCount NOTIFY countChanged)
    // Grows with every change of the values: a binding on cell() names it to follow them.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static constexpr int AnchorColumns = 6;

    explicit DecaNetworkStatsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The statistics' names, one per row.
    static QStringList statNames();
    int revision() const { return m_revision; }
    // The text of a cell for the screen's grid (empty outside the table).
    Q_INVOKABLE QString cell(int row, int column) const;
    // The anchor shown in a column (1 to 6), 0 for none.
    quint64 anchorOfColumn(int column) const;

public slots:
    // An anchor's newest statistics, in the order of statNames().
    void setAnchorStats(quint64 serial, const QVector<double> &values);
    void clear();

signals:
    void countChanged();
    void revisionChanged();

private:
    void changed();

    QMap<quint64, QVector<double>> m_anchors;
    int m_revision = 0;
};
