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
// A measurement on a place (setupcontrollerdecarecording.cpp) sets up the place, then the players'
// shin sensors as tags that record acceleration and their position track, and, when the place
// records statistics, the anchors' statistics track; all start recording once every message of the
// set-up was answered, none after a failure.
class SetupControllerDeca : public SetupController
{
    Q_OBJECT
    // The anchors of the newest place set-up, by position: {"position", "serial", "answered",
    // "total", "state" ("waiting", "ok" or "failed")}; a silent anchor stays "waiting" until its
    // messages give up.
    Q_PROPERTY(QVariantList placeSetupAnchors READ placeSetupAnchors NOTIFY placeSetupProgress)
public:
    static constexpr int FeatureDecaAlwaysActive = 26;
    static constexpr int FeatureDecaRole = 27;
    static constexpr int FeatureDecaTimeMaster = 28;
    static constexpr int TimeMasterPosition = 7;
    static constexpr int BaseFrequency = 100;
    // Positions and anchor statistics at 10 Hz.
    static constexpr int PositionDownSampling = 10;

    using SetupController::SetupController;

    void setPlaces(DecaPlacesModel *places) { m_places = places; }
    bool isPlaceSetupRunning() const { return !m_pending.isEmpty(); }
    QVariantList placeSetupAnchors() const;

public slots:
    // Starts the set-up of the place's anchors; false (and placeSetupFinished with false at once)
    // when the place is unknown, has no anchor, an anchor is offline or a set-up is still running.
    bool setupPlace(QString placeID);
    // Sets up the place a measurement was loaded with (its "PlaceID") and the measurement's devices,
    // and starts their recording once all of it was answered. False (nothing sent) when the place
    // cannot be set up, no player wears a sensor or a sensor is offline.
    bool setupPlace(Measurement *measurement);
    // Switches off the recording of every device of the measurement and stores its stop time. False
    // when a device is offline; the others are stopped.
    bool stopDecaRecording(Measurement *measurement);

    // A device that connects also tells its positioning EUI and network id, which the "Roles" page
    // shows as its id and address.
    void queryInitialState(quint64 DeviceSerial) override;
    void messageFailed(quint64 DeviceSerial) override;
    void messageAborted(quint64 DeviceSerial) override;

signals:
    void placeSetupFinished(QString placeID, bool ok);
    void placeSetupProgress();
    // Every device of the measurement was told to record.
    void decaRecordingStarted(Measurement *measurement);

private:
    struct Anchor
    {
        int position;
        quint64 serial;
    };
    bool fail(const QString &placeId, const QString &why);
    // The place's anchors, all online; false (reported) when the place cannot be set up.
    bool placeAnchors(const QString &placeId, QList<Anchor> *anchors);
    // Queues the anchors' role messages; false when none could be queued.
    bool queueAnchorRoles(const QString &placeId, const QList<Anchor> &anchors);
    bool setupRecording(Measurement *measurement, quint64 serial, std::initializer_list<int> tracks,
                        bool tag);
    void startDeca();
    // The outcome of storing the measurement set up last.
    void measurementStored(Measurement *measurement, const QString &placeId, bool saved);
    void messageEnded(Message *message, bool ok);
    void deviceFailed(quint64 serial);

    QPointer<DecaPlacesModel> m_places;
    QString m_placeId;
    QHash<Message *, quint64> m_pending; // message -> its anchor
    struct AnchorProgress
    {
        int position = 0;
        quint64 serial = 0;
        int answered = 0;
        int total = 0;
        bool failed = false;
    };
    QList<AnchorProgress> m_progress;
    void noteAnswer(quint64 serial, bool ok);
    bool m_failed = false;
    // The recording starts only once its measurement is known to be stored.
    bool m_storing = false;
    bool m_startDue = false;
    bool m_storeFailed = false;
};
