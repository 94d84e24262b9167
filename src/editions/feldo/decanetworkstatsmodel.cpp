/*
 * Keeps the latest statistics of each anchor and shows them as a table: one row per statistic,
 * names in column 0 and one anchor per further column in order of serial. setAnchorStats() feeds
 * it and clear() empties it; both announce the change to views and then raise the revision. The
 * rows exist only while at least one anchor is known.
 */
#include "decanetworkstatsmodel.h"

#include <iterator>

DecaNetworkStatsModel::DecaNetworkStatsModel(QObject *parent) : QAbstractTableModel(parent) {}

QStringList DecaNetworkStatsModel::statNames()
{
    // The columns of an anchor's statistics track.
    return {tr("RX Power (dBm)"), tr("FP Power (dBm)"), tr("Noise Level"), tr("TAG id")};
}

int DecaNetworkStatsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_anchors.isEmpty() ? 0 : statNames().size();
}

int DecaNetworkStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1 + AnchorColumns;
}

// Column 0 holds the names, so column 1 is the first anchor in the map. With three anchors,
// columns 4 and up return 0, which data() shows as blank.
quint64 DecaNetworkStatsModel::anchorOfColumn(int column) const
{
    if (column < 1 || column > AnchorColumns || column > m_anchors.size())
        return 0;
    return std::next(m_anchors.constBegin(), column - 1).key();
}

QVariant DecaNetworkStatsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == 0)
        return statNames().at(index.row());
    const quint64 anchor = anchorOfColumn(index.column());
    if (anchor == 0)
        return QString();
    const QVector<double> &values = m_anchors.value(anchor);
    // An anchor that sent fewer values than there are rows leaves the remaining cells blank.
    if (index.row() >= values.size())
        return QString();
    // Powers to a tenth of a dB; noise and tag id are counts.
    return index.row() < 2 ? QString::number(values.at(index.row()), 'f', 1)
                           : QString::number(qint64(values.at(index.row())));
}

// Outside the table index() is invalid and the result is an empty string.
QString DecaNetworkStatsModel::cell(int row, int column) const
{
    return index(row, column).data().toString();
}

void DecaNetworkStatsModel::changed()
{
    // Raised after the stored values change, so a reader using cell(), which sends no signal
    // itself, can tell when to read again.
    ++m_revision;
    emit revisionChanged();
}

QVariant DecaNetworkStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > AnchorColumns)
        return QVariant();
    return section == 0 ? tr("Stat") : QStringLiteral("A") + QString::number(section);
}

QHash<int, QByteArray> DecaNetworkStatsModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

void DecaNetworkStatsModel::setAnchorStats(quint64 serial, const QVector<double> &values)
{
    const bool known = m_anchors.contains(serial);
    // Only the first six anchors have a column; the others wait for one to go.
    if (!known && m_anchors.size() >= AnchorColumns && serial > std::prev(m_anchors.constEnd()).key())
        return;
    if (known) {
        m_anchors[serial] = values;
        // The position in the map plus one, because column 0 holds the names.
        const int column = int(std::distance(m_anchors.constBegin(), m_anchors.constFind(serial))) + 1;
        if (column <= AnchorColumns)
            emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
        changed();
        return;
    }
    // Taken before the insertion: rowCount() goes from 0 to four with the first anchor, so that
    // insertion must happen between the begin and end calls.
    const bool wasEmpty = m_anchors.isEmpty();
    if (wasEmpty)
        beginInsertRows(QModelIndex(), 0, statNames().size() - 1);
    m_anchors.insert(serial, values);
    // A full table makes room by dropping its highest serial. With 10, 20, 30, 40, 50 and 60
    // stored, 25 takes column 3, 30 to 50 move on to columns 4 to 6 and 60 goes; 70 would have
    // been turned away above.
    if (m_anchors.size() > AnchorColumns)
        m_anchors.erase(std::prev(m_anchors.end()));
    if (wasEmpty) {
        endInsertRows();
        emit countChanged();
    } else {
        // A new anchor moves the ones after it one column on.
        emit dataChanged(index(0, 1), index(rowCount() - 1, AnchorColumns), {Qt::DisplayRole});
    }
    changed();
}

void DecaNetworkStatsModel::clear()
{
    if (m_anchors.isEmpty())
        return;
    // The last row has to be worked out before the map is emptied, since rowCount() is 0
    // afterwards.
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    m_anchors.clear();
    endRemoveRows();
    emit countChanged();
    changed();
}
