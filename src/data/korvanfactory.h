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
// thread "TrackThread" at once) and where the edition's kit model and set-up
// controller are chosen: the edition (Edition::current) names their classes.
// The making of tracks is the track store's own (TrackFactory, which the
// store's files use); this factory hands it on for everything above the store.
//
// Kit models and set-up controllers belong to higher layers: they register a
// maker per class at start-up (the plain class is the default); the factory
// only applies the choice.
class KorvanFactory : public QObject
{
    Q_OBJECT
public:
    using KitModelMaker =
        std::function<KitModel *(bool isKitInMeasurement, DevicesModel *devModel, MeasurementController *controller)>;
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

    static void registerKitModelMaker(Edition::KitModelClass modelClass, KitModelMaker maker);
    static void registerSetupControllerMaker(Edition::SetupControllerClass controllerClass,
                                             SetupControllerMaker maker);

public slots:
    static KitModel *getKitModel(bool isKitInMeasurement, DevicesModel *devModel,
                                 MeasurementController *measurementController);
    static SetupController *getSetupController(DeviceManager *devManager, MeasurementController *measurementController);

private:
    KorvanFactory();

    std::mutex m_makersMutex;
    QMap<Edition::KitModelClass, KitModelMaker> m_kitModelMakers;
    QMap<Edition::SetupControllerClass, SetupControllerMaker> m_setupControllerMakers;
};
