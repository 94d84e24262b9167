/*
 * Presents a list of Storable pointers as a flat table, reached through m_items, which points at
 * the model's own list or at an outside one. Edits of the list run between begin and end signals
 * of the model and go through changeItems, which holds the outside list's lock, if any, just for
 * the edit. Reads take no lock, so they rely on the list not being changed by another thread
 * meanwhile. Change signals of the items come back through ItemChanged, which refreshes the row
 * and may reorder the list.
 */
#include "standardmodel.h"

#include "logcategories.h"

#include <QDebug>

#include <algorithm>
#include <utility>
#include <vector>

// Without createList m_items stays null and the model counts as empty until setItems, addItem or
// the non-const getItems gives it a list.
StandardModel::StandardModel(QObject *parent, bool createList) : QAbstractTableModel(nullptr)
{
    // The owner deletes the model; it takes no Qt parent.
    Q_UNUSED(parent)
    if (createList)
        m_items = &m_ownItems;
}

StandardModel::~StandardModel() = default;

int StandardModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid indexes have no children.
    if (parent.isValid() || !m_items)
        return 0;
    return m_items->size();
}

int StandardModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // One column per role, so a subclass with an empty roleNames() has no valid index at all.
    return roleNames().size();
}

void StandardModel::reorder()
{
    qCInfo(lcData) << " Before ordering Standard Model";
    beginResetModel();
    if (m_items) {
        // Labels are read once per item, not once per comparison.
        std::vector<std::pair<QString, Storable *>> keyed;
        keyed.reserve(size_t(m_items->size()));
        for (Storable *item : qAsConst(*m_items))
            keyed.emplace_back(item ? item->label() : QString(), item);
        // Two empty slots compare false both ways, as std::sort requires. Labels "a", null, "c"
        // end as "c", "a", null; items with equal labels may change places, as the sort is not
        // stable.
        std::sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) {
            // Greatest label first; an empty slot goes last.
            if (!x.second || !y.second)
                return x.second && !y.second;
            return y.first < x.first;
        });
        // Sorting worked on a copy, so the guard is held only while the pointers are written back.
        changeItems([&keyed](QList<Storable *> &items) {
            for (int i = 0; i < items.size() && size_t(i) < keyed.size(); ++i)
                items[i] = keyed[size_t(i)].second;
        });
    }
    endResetModel();
    qCInfo(lcData) << " After ordering Standard Model";
}

void StandardModel::reorderTo(const QList<Storable *> &ordered)
{
    // Views re-create every delegate on a reset; items change on every save, mostly without
    // moving, so an order that stays is no reset.
    if (m_items && ordered == *m_items)
        return;
    beginResetModel();
    applyOrder(ordered);
    endResetModel();
}

void StandardModel::addItem(Storable *item)
{
    if (!m_items)
        m_items = &m_ownItems;
    beginInsertRows(QModelIndex(), 0, 0);
    changeItems([item](QList<Storable *> &items) { items.prepend(item); });
    endInsertRows();
    connectItem(item);
    emit modelCountChanged();
}

void StandardModel::connectItem(Storable *item)
{
    if (!item)
        return;
    // Qt::UniqueConnection lets setItems be given items that are already connected without
    // ItemChanged running twice per signal.
    connect(item, &Storable::persistentChanged, this, &StandardModel::ItemChanged, Qt::UniqueConnection);
    connect(item, &Storable::volatileChanged, this, &StandardModel::ItemChanged, Qt::UniqueConnection);
}

void StandardModel::removeItem(Storable *item)
{
    const int row = m_items ? m_items->indexOf(item) : -1;
    if (row < 0)
        return;
    beginResetModel();
    changeItems([item](QList<Storable *> &items) { items.removeOne(item); });
    // The erase comes after changeItems has released the guard, so other users of the list do not
    // wait for the disk.
    if (m_eraseOnRemove && item)
        item->eraseFromDisk();
    endResetModel();
    emit modelCountChanged();
}

void StandardModel::clear()
{
    beginResetModel();
    if (m_items)
        changeItems([](QList<Storable *> &items) { items.clear(); });
    endResetModel();
    emit modelCountChanged();
}

void StandardModel::setItems(QList<Storable *> &items, std::mutex *guard)
{
    beginResetModel();
    m_items = &items;
    m_itemsGuard = &items == &m_ownItems ? nullptr : guard;
    // Old pointers are dropped from the unused own list; when that list is the one being shown,
    // clearing it would empty the model.
    if (m_items != &m_ownItems)
        m_ownItems.clear();
    for (Storable *item : qAsConst(items))
        connectItem(item);
    endResetModel();
    emit modelCountChanged();
}

QList<Storable *> &StandardModel::getItems()
{
    if (!m_items)
        m_items = &m_ownItems;
    return *m_items;
}

const QList<Storable *> &StandardModel::getItems() const
{
    static const QList<Storable *> none;
    return m_items ? *m_items : none;
}

bool StandardModel::removeRow(int row, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (!m_items || row < 0 || row >= m_items->size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    Storable *item = m_items->at(row);
    if (m_eraseOnRemove && item)
        item->eraseFromDisk();
    changeItems([row](QList<Storable *> &items) { items.removeAt(row); });
    endRemoveRows();
    emit modelCountChanged();
    return true;
}

bool StandardModel::removeRow(int row)
{
    return removeRow(row, QModelIndex());
}

int StandardModel::getIndexOfValue(QString SearchValue, QString Role)
{
    const QHash<int, QByteArray> names = roleNames();
    const QByteArray wanted = Role.toUtf8();
    int role = Qt::DisplayRole;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (it.value() == wanted) {
            role = it.key();
            break;
        }
    }
    int found = -1;
    // The scan goes on after a match: with "a", "b", "a" in rows 0 to 2, searching "a" gives 2.
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row, 0), role).toString() == SearchValue)
            found = row;
    }
    return found;
}

void StandardModel::applyOrder(const QList<Storable *> &ordered)
{
    if (!m_items)
        return;
    // The lengths are compared inside the change, so the check and the assignment happen under one
    // hold of the guard.
    changeItems([&ordered](QList<Storable *> &items) {
        if (items.size() == ordered.size())
            items = ordered;
    });
}

void StandardModel::ItemChanged(Storable *item)
{
    // Removed items stay connected, so a signal can come from one no longer listed; its row is
    // then -1 and nothing is refreshed.
    const int row = m_items ? m_items->indexOf(item) : -1;
    // A model without columns has no cell to refresh.
    const QModelIndex cell = row >= 0 ? index(row, 0) : QModelIndex();
    // The empty role list tells views that all roles of the cell may have changed.
    if (cell.isValid())
        emit dataChanged(cell, cell, {});
    if (m_sortOnChange)
        reorder();
}

void StandardModel::updateOnDisk(Storable *item)
{
    if (m_saveOnUpdate && item)
        item->saveToDisk();
}
