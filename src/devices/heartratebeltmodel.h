#pragma once

#include "standardmodel.h"

#include <QTimer>

class HrBeltDevice;

// All heart-rate belts known on this computer, most recently heard first. The
// model owns the belts it lists: they are deleted when dropped from the list.
class HrBeltModel : public StandardModel
{
    Q_OBJECT
public:
    enum HrRole
    {
        BtAddressRole = Qt::UserRole + 1,
        NameRole,
        RssiRole,
        TypeRole,
        LastUpdateRole,
        SecondsSinceLastUpdate,
        DisplayRole
    };
    Q_ENUM(HrRole)

    explicit HrBeltModel(QObject *parent = nullptr);
    ~HrBeltModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The listed belt with that address, or null.
    HrBeltDevice *findBelt(quint64 address) const;

public slots:
    void HeartBeltFound(QString BtAddress, QString ConnType, qint8 Rssi, QString Name);
    // Takes the belt over; one whose address is listed already is deleted.
    void addHrBelt(HrBeltDevice *belt);
    void deleteHrBelt(QString hrBeltName);
    void reloadStorables();
    void reorder() override;

private:
    void deleteAll();
    // The seconds since each belt was heard grow without any report: the views are told once a
    // second, so that a row's age counts on.
    void refreshAges();
    QTimer m_ageTimer;
};
