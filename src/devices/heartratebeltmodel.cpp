/*
 * Lists the known belts and keeps the list ordered by how recently each was heard. Live reports
 * come in through HeartBeltFound, which refreshes a listed belt or creates and saves a new one;
 * stored records come from the scan that reloadStorables starts and pass through addHrBelt. Both
 * paths look the address up first, so one address gets one row, and both sort again after a
 * change. A timer separately tells the views that the ages have moved on.
 */
#include "heartratebeltmodel.h"

#include "heartratebelt.h"
#include "logcategories.h"
#include "timescale.h"
#include "utils.h"

#include <QDebug>

#include <algorithm>

#include <memory>

HrBeltModel::HrBeltModel(QObject *parent) : StandardModel(parent, true)
{
    m_ageTimer.setInterval(TimeScale::scaled(1000));
    connect(&m_ageTimer, &QTimer::timeout, this, &HrBeltModel::refreshAges);
    m_ageTimer.start();
}

void HrBeltModel::refreshAges()
{
    const int rows = rowCount();
    // An empty list has no last row to name. Naming the one role spares the views from reading the
    // other values again.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0), {SecondsSinceLastUpdate});
}

HrBeltModel::~HrBeltModel()
{
    deleteAll();
}

void HrBeltModel::deleteAll()
{
    // The pointers are copied because clear() empties the list. The rows go before the belts do,
    // so no view can ask for a deleted belt.
    const QList<Storable *> items = getItems();
    clear();
    qDeleteAll(items);
}

QHash<int, QByteArray> HrBeltModel::roleNames() const
{
    return {{BtAddressRole, "BtAddress"},
            {NameRole, "Name"},
            {RssiRole, "Rssi"},
            {TypeRole, "Type"},
            {LastUpdateRole, "LastUpdate"},
            {SecondsSinceLastUpdate, "SecondsSinceLastUpdate"},
            {DisplayRole, "DisplayName"}};
}

QVariant HrBeltModel::data(const QModelIndex &index, int role) const
{
    const QList<Storable *> &items = const_cast<HrBeltModel *>(this)->getItems();
    if (index.row() < 0 || index.row() >= items.size())
        return QVariant();
    auto *belt = qobject_cast<HrBeltDevice *>(items.at(index.row()));
    if (!belt)
        return QVariant();
    switch (role) {
    case BtAddressRole:
        return belt->label();
    case NameRole:
        return belt->getName();
    case RssiRole:
        return int(belt->getRssi());
    case TypeRole:
        return belt->getType();
    case LastUpdateRole:
        return belt->getLastUpdate();
    case SecondsSinceLastUpdate:
        return belt->getSecondsSinceLastUpdate();
    case DisplayRole:
        // For example "Name_00A1B2C3D4E5_Type", with the address in its 12-digit form.
        return belt->getName() + QLatin1Char('_') + belt->label() + QLatin1Char('_') + belt->getType();
    default:
        return QVariant();
    }
}

HrBeltDevice *HrBeltModel::findBelt(quint64 address) const
{
    const QString text = HrBeltDevice::addressText(address);
    for (Storable *item : const_cast<HrBeltModel *>(this)->getItems()) {
        auto *belt = qobject_cast<HrBeltDevice *>(item);
        if (belt && belt->label() == text)
            return belt;
    }
    return nullptr;
}

void HrBeltModel::HeartBeltFound(QString BtAddress, QString ConnType, qint8 Rssi, QString Name)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The report may write the address with colons: "00:A1:B2:C3:D4:E5" is converted as
    // "00A1B2C3D4E5". A result of 0 is refused below, so no belt is created for it.
    const quint64 address = idFromHexString(QString(BtAddress).remove(QLatin1Char(':')));
    if (address == 0) {
        qCWarning(lcData()) << "Invalid heartrate belt, adress 0: " << Name;
        return;
    }
    if (HrBeltDevice *known = findBelt(address)) {
        // Only the live values change; the stored record keeps the first sighting.
        known->setSeen(now, Rssi);
        ItemChanged(known);
    } else {
        auto *belt = new HrBeltDevice(now, address, Rssi, ConnType, Name);
        belt->saveToDisk();
        addItem(belt);
        qCInfo(lcData()) << "Storing new Heartrate belt";
    }
    // Known belts are sorted again too, since a new time can move them. This resets the model on
    // each accepted report, so views lose their persistent indexes.
    reorder();
}

void HrBeltModel::addHrBelt(HrBeltDevice *belt)
{
    if (!belt)
        return;
    if (findBelt(belt->getAddress())) {
        delete belt;
        return;
    }
    addItem(belt);
    reorder();
}

void HrBeltModel::deleteHrBelt(QString hrBeltName)
{
    const QList<Storable *> items = getItems();
    // The loop runs over a copy because removeItem changes the model's list. Names need not be
    // unique: each belt with this name is dropped.
    for (Storable *item : items) {
        auto *belt = qobject_cast<HrBeltDevice *>(item);
        if (belt && belt->getName() == hrBeltName) {
            removeItem(belt);
            delete belt;
        }
    }
}

void HrBeltModel::reloadStorables()
{
    // The list has to be empty before the scan, or the stored record of a belt still listed would
    // count as a duplicate.
    deleteAll();
    auto *scanner = new HrBeltDevice();
    // A second file of a listed belt goes once the scan has finished: the
    // scanning thread still marks each belt loaded after announcing it.
    auto duplicates = std::make_shared<QList<HrBeltDevice *>>();
    // The address is checked here, ahead of addHrBelt, because addHrBelt would delete a duplicate
    // at once. Both handlers share the list through the shared pointer, which keeps it alive after
    // this method returns.
    connect(scanner, &HrBeltDevice::loadedHrBeltDeviceFromDisk, this, [this, duplicates](HrBeltDevice *belt) {
        if (belt && findBelt(belt->getAddress()))
            duplicates->append(belt);
        else
            addHrBelt(belt);
    });
    connect(scanner, &Storable::scanFinished, this, [duplicates] {
        qDeleteAll(*duplicates);
        duplicates->clear();
    });
    scanner->startScan(true);
}

void HrBeltModel::reorder()
{
    qCInfo(lcData()) << " Before ordering HeartRateBelt Model";
    // getItems returns the model's own list, so the sort moves rows in place and has to stay
    // between the two reset calls.
    beginResetModel();
    QList<Storable *> &items = getItems();
    // Most recently heard first; belts heard within the same second by signal strength, strongest first.
    std::stable_sort(items.begin(), items.end(), [](Storable *a, Storable *b) {
        auto *x = qobject_cast<HrBeltDevice *>(a);
        auto *y = qobject_cast<HrBeltDevice *>(b);
        if (!x || !y)
            return false;
        const qint64 seconds = y->getLastUpdate().secsTo(x->getLastUpdate());
        if (seconds != 0)
            return seconds > 0;
        return x->getRssi() > y->getRssi();
    });
    endResetModel();
    qCInfo(lcData()) << " After ordering HeartRateBelt Model";
}
