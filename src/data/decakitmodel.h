#pragma once

#include "kitmodel.h"

class DecaKit;

// The players of the team-sport edition: the rows the player screens show and edit, and player
// creation. Places and the measurement set-up of this edition come with their own classes.
class DecaKitModel : public KitModel
{
    Q_OBJECT
public:
    enum DecaKitRole
    {
        KitIDRole = 257,
        KitNameRole,
        KitNumberRole,
        KitTeamRole,
        KitAgeRole,
        KitHeightRole,
        KitWeightRole,
        KitTagsRole,
        KitShinLeftSerialRole,
        KitShinRightSerialRole,
        KitShinLeftOnlineRole,
        KitShinRightOnlineRole,
        KitStateRole,
        KitSelectedRole
    };
    Q_ENUM(DecaKitRole)

    DecaKitModel(DevicesModel *devicesModel, MeasurementController *measurementController,
                 int kitsOfMeasurement);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setData(int row, QVariant value, int role) override;

    // A new player in the kits folder (team "1" unless "2" is given); its id in hexadecimal.
    Q_INVOKABLE QString createKitQML(QString name, QString number, QString team, QString age, QString height,
                                     QString weight);

    // The tags of a player: the positioning EUIs of its shin sensors in hexadecimal, left first,
    // joined by ", "; a sensor whose EUI is not known yet is left out.
    QString tagsOf(DecaKit *kit) const;
};
