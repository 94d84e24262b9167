#pragma once

#include "decaplacesmodel.h"
#include "setupcontroller.h"

#include <QHash>
#include <QPointer>
#include <QSet>

// The team-sport edition's set-up of a place: every anchor assigned to the place gets its role with
// the catalogue's own feature commands (anchor role on, time master only at position 7, always
// active) and is asked for its positioning EUI and network id. The place's radio configuration,
// round time, payload and statistics flag have no device command; they stay in the place and go
// into a measurement's attributes. The result counts as set up only once every anchor answered
// every message.
class SetupControllerDeca : public SetupController
{
    Q_OBJECT
public:
    static constexpr int FeatureDecaAlwaysActive = 26;
    static constexpr int FeatureDecaRole = 27;
    static constexpr int FeatureDecaTimeMaster = 28;
    static constexpr int TimeMasterPosition = 7;

    using SetupController::SetupController;

    void setPlaces(DecaPlacesModel *places) { m_places = places; }
    bool isPlaceSetupRunning() const { return !m_pending.isEmpty(); }

public slots:
    // Starts the set-up of the place's anchors; false (and placeSetupFinished with false at once)
    // when the place is unknown, has no anchor, an anchor is offline or a set-up is still running.
    bool setupPlace(QString placeID);
    // The same for the place a measurement was recorded on.
    bool setupPlace(Measurement *measurement);

    void messageFailed(quint64 DeviceSerial) override;
    void messageAborted(quint64 DeviceSerial) override;

signals:
    void placeSetupFinished(QString placeID, bool ok);

private:
    bool fail(const QString &placeId, const QString &why);
    void messageEnded(Message *message, bool ok);
    void deviceFailed(quint64 serial);

    QPointer<DecaPlacesModel> m_places;
    QString m_placeId;
    QHash<Message *, quint64> m_pending; // message -> its anchor
    bool m_failed = false;
};
