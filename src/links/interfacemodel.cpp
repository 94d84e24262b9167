/*
 * Saves and restores Bluetooth interface records and shows them to views through custom roles. An
 * item is written as a format version, a name and an address, and read back in that order. The
 * model takes its rows from the list its base class keeps. The paired state is not stored but
 * asked of the Blueman object at each read.
 */
#include "interfacemodel.h"

#include "blueman.h"
#include "korvanhelper.h"
#include "utils.h"

#include <QDebug>

InterfaceItem::InterfaceItem(quint64 address, const QString &name, Blueman *discovery, QObject *parent)
    : Storable(parent)
    , m_address(address)
    , m_name(name)
    , m_discovery(discovery)
{
}

QString InterfaceItem::generateFileName()
{
    return sanitizeFileName(m_name);
}

QString InterfaceItem::storagePath()
{
    QString path = KorvanHelper::instance()->getInterfacesPath();
    // Drops one trailing slash, so "a/Interfaces/" is returned as "a/Interfaces".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool InterfaceItem::isPaired() const
{
    // Without a discovery object, as in an item that readFromStream() creates, the answer is
    // false.
    return m_discovery && m_discovery->isPaired(m_address);
}

void InterfaceItem::writeToStream(QDataStream &stream)
{
    Storable::writeFormatVersion(stream);
    // The address goes out signed because readFromStream() reads a qint64; casting back there
    // restores the same 64 bits.
    stream << m_name << qint64(m_address);
}

bool InterfaceItem::readFromStream(QDataStream &stream, bool inPlace, Storable *&out)
{
    InterfaceItem *target = inPlace ? this : new InterfaceItem(0, QString(), nullptr);
    target->setLoadMode(loadMode());
    qint64 version = 0;
    QString name;
    qint64 address = 0;
    stream >> version;
    // The fields are read into locals first, so a failed read leaves the name and address of an
    // in-place target as they were, and out is not set.
    if (!Storable::readFields(stream, name, address)) {
        if (!inPlace)
            delete target;
        return false;
    }
    target->m_name = name;
    target->m_address = quint64(address);
    moveToHomeThread(target);
    out = target;
    return true;
}

InterfaceModel::InterfaceModel(QObject *parent)
    : StandardModel(parent, true)
{
    setEraseOnRemove(true);
    qDebug() << " In InterfaceModel constructor.  pointer: " << this;
}

QHash<int, QByteArray> InterfaceModel::roleNames() const
{
    return {{AddressRole, "Address"}, {NameRole, "Name"}, {IsPairedRole, "IsPaired"}};
}

QVariant InterfaceModel::data(const QModelIndex &index, int role) const
{
    auto &items = const_cast<InterfaceModel *>(this)->getItems();
    if (!index.isValid() || index.row() < 0 || index.row() >= items.size())
        return QVariant();
    auto *item = qobject_cast<InterfaceItem *>(items.at(index.row()));
    if (!item)
        return QVariant();
    switch (role) {
    case AddressRole:
        // Hexadecimal text without prefix or padding: address 0x00A1 gives "a1".
        return QString::number(item->address(), 16);
    case NameRole:
        return item->name();
    case IsPairedRole:
        return item->isPaired();
    default:
        return QVariant();
    }
}

bool InterfaceModel::hasAddress(quint64 address)
{
    const QList<Storable *> &items = getItems();
    for (Storable *storable : items) {
        auto *item = qobject_cast<InterfaceItem *>(storable);
        if (item && item->address() == address)
            return true;
    }
    return false;
}
