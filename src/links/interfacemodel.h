/*
 * Pairs a storable interface record with the list model that presents such records. The record
 * supplies its own file name, folder and stream format, while the model turns its address, name
 * and paired state into roles.
 */
#pragma once

#include "standardmodel.h"
#include "storable.h"

#include <QHash>
#include <QString>

class Blueman;

// A remembered Bluetooth interface: a name and an address, kept as a
// ".kqi" file in the session's "Interfaces/" folder.
class InterfaceItem : public Storable
{
    Q_OBJECT
public:
    InterfaceItem(quint64 address, const QString &name, Blueman *discovery, QObject *parent = nullptr);

    QString label() override { return m_name; }
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override { return QStringLiteral("InterfaceItem"); }
    QString extension() override { return QStringLiteral("kqi"); }
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    quint64 address() const { return m_address; }
    QString name() const { return m_name; }
    bool isPaired() const;

private:
    quint64 m_address = 0;
    QString m_name;
    // Used for the paired state alone and never deleted here; it may be null, but otherwise has to
    // outlive every isPaired() call.
    Blueman *m_discovery = nullptr;
};

// The list of remembered Bluetooth interfaces.
class InterfaceModel : public StandardModel
{
    Q_OBJECT
public:
    // Starts above Qt::UserRole (256), so the roles are 257 to 259 and cannot collide with Qt's
    // own.
    enum InterfaceRoles { AddressRole = Qt::UserRole + 1, NameRole, IsPairedRole };

    explicit InterfaceModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hasAddress(quint64 address);
};
