#pragma once

#include "edition.h"
#include "neighbours.h"

#include <QStringList>

#include <functional>
#include <memory>

class DeviceManager;
class HrBeltModel;
class KitModel;
class MeasurementController;
class QObject;
class QQmlContext;
class UploadController;

// What the root object hands an edition's parts: the objects of the graph they
// may connect to. None of them is owned by the parts.
struct EditionContext
{
    QObject *owner = nullptr;
    DeviceManager *deviceManager = nullptr;
    MeasurementController *measurementController = nullptr;
    KitModel *kitModel = nullptr;
    KitModel *kitInMeasurementModel = nullptr;
    HrBeltModel *hrBeltModel = nullptr;
    SetupControllerClass *setupController = nullptr;
    LiveControllerClass *liveController = nullptr;
    UploadController *uploadController = nullptr;
    ProcessorControllerClass *processorController = nullptr;
};

// The running edition's own objects beside the generic graph (live feeds,
// models of its screens, its automatic modes) and what its screens see of
// them. An edition registers a maker from its registration; the root object
// makes the running edition's parts once the controllers exist, hands them to
// the screens, and destroys them right after the screens, before the
// controllers and measurements they use. An edition without parts gets none.
class EditionParts
{
public:
    using Maker = std::function<std::unique_ptr<EditionParts>()>;

    static void registerMaker(Edition::Id edition, Maker maker);
    // The running edition's parts; null when it registered none.
    static std::unique_ptr<EditionParts> make(const Edition &edition);

    // A name the parts of some edition publish to the screens. Every program
    // publishes each declared name (null where the running edition has no such
    // object), so a shared screen may test it without a reference error.
    static void declareContextProperty(const QString &name);
    static QStringList declaredContextProperties();

    virtual ~EditionParts();

    // Makes the edition's objects and connects them to the graph.
    virtual void build(const EditionContext &context) = 0;
    // Publishes the edition's objects to the screens (under declared names).
    virtual void setContextProperties(QQmlContext *context) const { Q_UNUSED(context) }
};
