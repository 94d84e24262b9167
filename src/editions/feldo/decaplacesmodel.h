#pragma once

#include "deviceservices.h"
#include "standardmodel.h"

#include <QPointer>

class DecaPlace;
class Measurement;

// The places of the team-sport edition as the screens list and edit them: creation and deletion,
// the values by role name, the anchors at the seven positions, the chosen place, and the copy of a
// place's settings into a measurement's attributes. Lives in the GUI thread.
class DecaPlacesModel : public StandardModel, public DevicePlaceLookup
{
    Q_OBJECT
    // The names of the round times and radio configurations, by the index a place stores.
    Q_PROPERTY(QStringList RoundTimeNames READ roundTimeNames CONSTANT)
    Q_PROPERTY(QStringList ConfigNames READ configNames CONSTANT)
public:
    enum DecaPlaceRole
    {
        PlaceIDRole = 257,
        PlaceNameRole,
        PlaceSizeRole,
        PlaceConfigRole,
        PlaceRoundTimeRole,
        PlacePayloadRole,
        PlaceRecordUWBStatsRole,
        PlaceAnchorsRole,
        PlaceSelectedRole
    };
    Q_ENUM(DecaPlaceRole)

    explicit DecaPlacesModel(QObject *parent = nullptr);
    ~DecaPlacesModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the places folder again (on the thread pool).
    void reloadStorables();
    // A new, unnamed place, stored; its id in hexadecimal.
    QString createPlace();
    bool deletePlace(const QString &placeId);
    DecaPlace *placeById(const QString &placeId) const;
    QString firstPlaceId() const;

    // Values by role name ("PlaceName", "PlaceSize" {width, height}, ...); an unknown place or role
    // gives an invalid value and changes nothing.
    Q_INVOKABLE QVariant getDataByID(QString placeID, QString roleName) const;
    Q_INVOKABLE bool setDataByID(QString placeID, QVariant value, QString roleName);
    Q_INVOKABLE bool addAnchorToPlace(QString placeID, int position, QString serial);
    Q_INVOKABLE bool removeAnchorFromPlace(QString placeID, int position);
    // The anchor's serial at a position, empty when none.
    Q_INVOKABLE QString anchorAt(QString placeID, int position) const;
    Q_INVOKABLE void selectPlace(QString placeID);
    Q_INVOKABLE void deselectPlace();
    Q_INVOKABLE QString selectedPlace() const { return m_selected; }
    // Writes the place at that row into the measurement's attributes ("PlaceID", "PlaceName",
    // "PlaceWidth", "PlaceHeight", "PlaceConfig", "PlaceRoundTime", "PlacePayload",
    // "PlaceRecordUWBStats", "Anchor1".."Anchor7") and saves the measurement. False for an unknown
    // row or a null measurement.
    Q_INVOKABLE bool loadPlaceInMeasurement(Measurement *measurement, int row);
    // The id of the place in a row; empty outside the rows.
    Q_INVOKABLE QString placeIdAt(int row) const;
    // What a measurement keeps of the place it was recorded on, for its page: "name", "width",
    // "height" (metres), "config" and "roundTime" (their names); empty when it has no place.
    Q_INVOKABLE QVariantMap measurementPlace(Measurement *measurement) const;

    static QStringList roundTimeNames();
    static QStringList configNames();

    QList<quint64> anchorsOfPlace(const QString &placeId) const override;
    bool isPlacedAnchor(quint64 serial) const override;
    // Whether an anchor stands at the time master's position.
    Q_INVOKABLE bool hasTimeMaster(QString placeID) const;

private:
    void addPlace(DecaPlace *place);
    int roleOf(const QString &name) const;
    void changed(DecaPlace *place);

    QString m_selected;
};
