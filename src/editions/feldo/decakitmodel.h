#pragma once

#include "kitmodel.h"

class DecaKit;
class DecaPlacesModel;

// The players of the team-sport edition: the rows the player screens show and edit, and player
// creation. Places and the measurement set-up of this edition come with their own classes.
class DecaKitModel : public KitModel
{
    Q_OBJECT
    // The places; null in the model of a measurement's kits.
    Q_PROPERTY(QObject *Places READ places CONSTANT)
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
    ~DecaKitModel() override;

    QObject *places() const;
    DecaPlacesModel *placesModel() const { return m_places; }

    // A new player in the kits folder (team "1" unless "2" is given); its id in hexadecimal.
    Q_INVOKABLE QString createKitQML(QString name, QString number, QString team, QString age, QString height,
                                     QString weight);

    // The tags of a player: the positioning EUIs of its shin sensors in hexadecimal, left first,
    // joined by ", "; a sensor whose EUI is not known yet is left out.
    QString tagsOf(DecaKit *kit) const;

    // Copies the chosen players into the measurement (and unchooses them); the measurement is saved.
    Q_INVOKABLE void addSelectedKitsToMeasurement(QString measurementID) override;

    // ---- Places ----
    // A new place; its id in hexadecimal, empty when it could not be stored.
    Q_INVOKABLE QString createPlaceQML();
    Q_INVOKABLE bool deletePlaceQML(QString placeID);
    Q_INVOKABLE QString getFirstPlaceId() const;
    // The id of the place a measurement was recorded on, empty when none.
    Q_INVOKABLE QString getMeasurementPlace(Measurement *measurement) const;
    // The place's anchor slots read afresh from the device registry, positions 1 to 7 in order:
    // {"position", "serial" (empty for a free slot), "online", "battery" (volts)}. Empty for an
    // unknown place. The field calls it again whenever a device's record changes.
    Q_INVOKABLE QVariantList updatePlaceDevices(QString placeID) const;

public slots:
    void reloadStorables() override;

private:
    DecaPlacesModel *m_places = nullptr;
};
