#pragma once

#include "edition.h"
#include "trackfactory.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class DeviceManager;
class DevicesModel;
class KitModel;
class MeasurementController;
class SetupController;
class Track;
class TrackList;

// The one place where tracks and track lists are made (and handed to the
// thread "TrackThread" at once) and where the current edition's kit model and
// set-up controller are made. The making of tracks is the track store's own
// (TrackFactory, which the store's files use); this factory hands it on for
// everything above the store.
//
// Kit models and set-up controllers of an edition belong to its own code: it
// registers a maker under its Edition::Id at start-up, the plain ones
// included where it uses those. Without an edition the makers registered
// under Edition::Unknown make the plain KitModel (made here) and the plain
// SetupController (registered by the layer that knows it). A known edition
// without a maker is a fault of its registration: it is reported
// (Edition::reportUnregistered) and gets the plain one.
class KorvanFactory : public QObject
{
    Q_OBJECT
public:
    using KitModelMaker = std::function<KitModel *(bool isKitInMeasurement, DevicesModel *devModel,
                                                   MeasurementController *controller)>;
    using SetupControllerMaker =
        std::function<SetupController *(DeviceManager *devManager, MeasurementController *controller)>;
    static KorvanFactory *instance();

    // Keeps the thread that created tracks and lists live in and names it.
    // Call before the first track is made; without it objects stay where made.
    void setThread(QThread *thread, const QString &name)
    {
        TrackFactory::instance()->setThread(thread, name);
    }
    QThread *trackThread() const { return TrackFactory::instance()->trackThread(); }

    static Track *createTrack(int trackType) { return TrackFactory::createTrack(trackType); }
    static TrackList *createTrackList(quint64 deviceSerial, quint64 measurementId)
    {
        return TrackFactory::createTrackList(deviceSerial, measurementId);
    }

    static void registerKitModelMaker(Edition::Id edition, KitModelMaker maker);
    // The maker of the plain KitModel, for an edition whose kits need nothing more.
    static KitModelMaker plainKitModelMaker();
    static void registerSetupControllerMaker(Edition::Id edition, SetupControllerMaker maker);

public slots:
    static KitModel *getKitModel(bool isKitInMeasurement, DevicesModel *devModel,
                                 MeasurementController *measurementController);
    static SetupController *getSetupController(DeviceManager *devManager,
                                               MeasurementController *measurementController);

private:
    KorvanFactory();

    std::mutex m_makersMutex;
    QMap<Edition::Id, KitModelMaker> m_kitModelMakers;
    QMap<Edition::Id, SetupControllerMaker> m_setupControllerMakers;
};
