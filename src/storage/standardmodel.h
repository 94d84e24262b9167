#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "storable.h"

#include <mutex>

// Table-model base of every list of stored objects shown in QML. New items go
// to row 0; an item's change signals refresh its row; removal erases the
// item's file and an update request saves it, unless the subclass turns that
// off. Subclasses supply roleNames() (roles numbered from Qt::UserRole + 1 =
// 257) and data() for the item at the index's row.
class StandardModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(int Count READ count NOTIFY modelCountChanged)
public:
    // The model takes no Qt parent (its owner deletes it). With createList it
    // keeps its own item list, otherwise the subclass calls setItems first.
    explicit StandardModel(QObject *parent = nullptr, bool createList = true);
    ~StandardModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Greatest label first (labels compared by UTF-16 code units).
    virtual void reorder();

    int count() const { return rowCount(QModelIndex()); }

    // Inserts at row 0 and connects the item's change signals.
    void addItem(Storable *item);
    void connectItem(Storable *item);
    // Removes an item the model holds and, with erase on remove, erases its
    // file. An item the model does not hold is left alone.
    void removeItem(Storable *item);
    // Empties the item list in place (an outside list too); items are not deleted.
    void clear();
    // Shows an outside list (kept by reference, not copied). When its owner
    // reads the list from other threads under a lock, guard is that lock: the
    // model then changes the list only while holding it (never while signalling).
    void setItems(QList<Storable *> &items, std::mutex *guard = nullptr);
    QList<Storable *> &getItems();
    const QList<Storable *> &getItems() const;

    void setEraseOnRemove(bool erase) { m_eraseOnRemove = erase; }
    void enableSortOnChange() { m_sortOnChange = true; }

    // Out of range: nothing changes and the result is false.
    Q_INVOKABLE bool removeRow(int row, const QModelIndex &parent);
    Q_INVOKABLE bool removeRow(int row);
    // Last row whose column-0 data for the named role (display role when the
    // name is unknown) equals SearchValue as text; -1 when none.
    Q_INVOKABLE int getIndexOfValue(QString SearchValue, QString Role);

signals:
    void modelCountChanged();

public slots:
    void ItemChanged(Storable *item);
    void updateOnDisk(Storable *item);

protected:
    void setSaveOnUpdate(bool save) { m_saveOnUpdate = save; }
    // Puts the listed items in this order, under the list's guard; the caller
    // brackets it with a model reset. A list of another length changes nothing.
    void applyOrder(const QList<Storable *> &ordered);
    // The same bracketed by a model reset, which is left out when the order does not change.
    void reorderTo(const QList<Storable *> &ordered);

private:
    // Runs a change of the item list under the list's guard, if any.
    template <typename Change> void changeItems(Change change)
    {
        if (m_itemsGuard) {
            std::lock_guard<std::mutex> locker(*m_itemsGuard);
            change(*m_items);
        } else {
            change(*m_items);
        }
    }

private:
    bool m_sortOnChange = false;
    QList<Storable *> m_ownItems;
    QList<Storable *> *m_items = nullptr;
    std::mutex *m_itemsGuard = nullptr; // the outside list's lock, if it has one
    bool m_eraseOnRemove = true;
    bool m_saveOnUpdate = true;
};
