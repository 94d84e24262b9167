#pragma once

#include "neighbours.h"

#include <QElapsedTimer>
#include <QObject>

class DeviceManager;
class EditionParts;
class HrBeltModel;
class InterfaceManagerPC;
class KitModel;
class KorvanHelper;
class MeasurementController;
class MeasurementExport;
class QQmlApplicationEngine;
class QQmlContext;
class QQmlEngine;
class UploadController;

// Starts the QML front end: the Quick Controls style, the engine, the QML
// modules through which the screens read the native enumerations, the objects
// published in the root context, and the edition's main screen. It owns
// nothing it publishes.
class GuiManager : public QObject
{
    Q_OBJECT
public:
    // Stands for the platform in module "PlatFormEnum"; it has no values.
    enum RunningPlatform
    {
    };
    Q_ENUM(RunningPlatform)

    static constexpr int RunningPlatformValue = 2;

    GuiManager(DeviceManager *deviceManager, SetupControllerClass *setupController,
               LiveControllerClass *liveController, UploadController *uploadController,
               MeasurementController *measurementController, InterfaceManagerPC *interfaceManager,
               ProcessorControllerClass *processorController, TestControllerClass *testController,
               RecordControllerClass *recordController, HrBeltModel *hrBeltModel, KitModel *kitModel,
               KitModel *kitInMeasurementModel, FirmwareUpdaterClass *firmwareUpdater,
               PlotterBackendClass *plotterBackend);
    ~GuiManager() override;

    void setHostSoftwareUpdater(HostSoftwareUpdaterClass *updater) { m_hostUpdater = updater; }
    void setCloudSync(CloudSyncClass *cloudSync) { m_cloudSync = cloudSync; }
    void setMeasurementExport(MeasurementExport *measurementExport)
    {
        m_measurementExport = measurementExport;
    }
    // The running edition's own objects, published beside the generic ones; none by default.
    void setEditionParts(const EditionParts *parts) { m_editionParts = parts; }

    void initGui();
    // The QML modules and their enumeration types; once per process.
    static void registerQmlTypes();
    void setContextProperties(QQmlContext *context);

    QQmlApplicationEngine *engine() const { return m_engine; }
    // Milliseconds from the end of initGui to the main window's first frame; -1 until then.
    qint64 firstFrameMs() const { return m_firstFrameMs; }
    bool isFirstStart() const { return m_firstStart; }

    // Loads the Material library's resources and the icon font, and gives the
    // library's Theme the "group/name" glyph map; screens then draw icons by name.
    static void prepareMaterial(QQmlEngine *engine);

signals:
    void firstFrameSwapped();

private:
    void reportFirstFrame();
    // The render loop suited to the processors this process may use.
    static void chooseRenderLoop();

    DeviceManager *m_deviceManager;
    SetupControllerClass *m_setupController;
    LiveControllerClass *m_liveController;
    UploadController *m_uploadController;
    MeasurementController *m_measurementController;
    InterfaceManagerPC *m_interfaceManager;
    ProcessorControllerClass *m_processorController;
    TestControllerClass *m_testController;
    RecordControllerClass *m_recordController;
    HrBeltModel *m_hrBeltModel;
    KitModel *m_kitModel;
    KitModel *m_kitInMeasurementModel;
    FirmwareUpdaterClass *m_firmwareUpdater;
    PlotterBackendClass *m_plotterBackend;
    KorvanHelper *m_helper;
    HostSoftwareUpdaterClass *m_hostUpdater = nullptr;
    CloudSyncClass *m_cloudSync = nullptr;
    MeasurementExport *m_measurementExport = nullptr;
    const EditionParts *m_editionParts = nullptr;
    bool m_firstStart = false;
    QQmlApplicationEngine *m_engine = nullptr;
    QElapsedTimer m_sinceLoad;
    qint64 m_firstFrameMs = -1;
};
