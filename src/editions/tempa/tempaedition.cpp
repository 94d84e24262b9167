#include "tempaedition.h"

#include "kit.h"
#include "korvanfactory.h"
#include "measurementsmodel.h"
#include "processorcontroller.h"
#include "qmlenums.h"
#include "settingsdefaults.h"
#include "setupcontrollertempa.h"
#include "tempaexporter.h"
#include "tempakit.h"
#include "tempakitmodel.h"
#include "tempameasurement.h"
#include "tempaprocessor.h"
#include "track.h"
#include "tracktypeinfo.h"

// The edition's library is static: its screens' resources are registered by hand, outside any namespace.
static void initTempaResources()
{
    Q_INIT_RESOURCE(tempa_screens);
}

// The run's tracks the running stage writes under the kit (the ids stay the stored ones): named,
// so that an export titles their columns and names their files.
static void registerRunTrackTypes()
{
    // clang-format off
    static const QVector<TrackTypeEntry> entries{
        {Track::DSP_GROUND_CONTACT_TIME_LEFT_V2, "Ground Contact Time Left V2", "GCT Left V2", "ms"},
        {Track::DSP_GROUND_CONTACT_TIME_RIGHT_V2, "Ground Contact Time Right V2", "GCT Right V2", "ms"},
        {Track::DSP_STRIDE_RATE, "Step Rate", "StepRate", "Hz"},
        {Track::DSP_STRIDE_RATE_FILTERED, "Step Rate (Average of 4)", "StepRateAvg", "Hz"},
        {Track::DSP_FLIGHT_TIME, "Flight Time", "FlightTime", "ms"},
        {Track::DSP_FLIGHT_TIME_FILTERED, "Flight Time (Average of 8)", "FlightTimeAvg", "ms"},
    };
    // clang-format on
    registerTrackTypes(entries);
}

void registerTempaEdition()
{
    initTempaResources();
    registerRunTrackTypes();
    Kit::registerKitClass(Edition::Tempa, [](quint64 id) -> Kit * { return new TempaKit(id); });
    KorvanFactory::registerKitModelMaker(
        Edition::Tempa,
        [](bool inMeasurement, DevicesModel *devices, MeasurementController *controller) -> KitModel * {
            return new TempaKitModel(devices, controller, inMeasurement ? 1 : 0);
        });
    KorvanFactory::registerSetupControllerMaker(
        Edition::Tempa, [](DeviceManager *devices, MeasurementController *measurements) -> SetupController * {
            return new SetupControllerTempa(devices, measurements);
        });
    TempaExporter::registerWithExport();
    ProcessorController::registerProcessorMaker(TempaProcessors::KTempaProcessor,
                                                [](int) -> Processor * { return new TempaProcessor(); });
    ProcessorController::setProcessorTraits(TempaProcessors::KTempaProcessor, {1.024, false});
    // The measurement list shows each measurement as a run: its number in place of the status,
    // its description and its start and stop inside the recording.
    const auto key = [](TempaMeasurement::TEMPA_MeasurementAttributes attribute) {
        return QString::number(attribute);
    };
    MeasurementsModel::registerAttributeRoles(
        Edition::Tempa, {
                            {MeasurementsModel::MeasurementStatusRole, "RunNumber",
                             key(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 0},
                            {MeasurementsModel::FirstEditionRole, "RunDescription",
                             key(TempaMeasurement::ATTR_TEMPA_RUN_DESCRIPTION), QString()},
                            {MeasurementsModel::FirstEditionRole + 1, "RunStartTime",
                             key(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), QVariant()},
                            {MeasurementsModel::FirstEditionRole + 2, "RunStopTime",
                             key(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), QVariant()},
                        });
    // The enumerations of its kits, kit model and run attributes, for the screens.
    qmlRegisterUncreatableMetaObject(TempaProcessors::staticMetaObject, "TempaProcessorEnum", 1, 0,
                                     "TempaProcessors", QStringLiteral("only its enumerations are used"));
    registerQmlEnums<TempaKitModel>("TempaKitEnum", "TempaKitRole");
    registerQmlEnums<TempaKit>("TempaKitStateEnum", "KitState");
    registerQmlEnums<TempaKit>("TempaKitAttributeEnum", "TempaKitAttribute");
    qmlRegisterUncreatableMetaObject(TempaMeasurement::staticMetaObject, "TEMPA_MeasurementAttributesEnum", 1,
                                     0, "TEMPA_MeasurementAttributes",
                                     QStringLiteral("only its enumerations are used"));
    // The defaults of its own settings, and what its program forces at every start.
    registerSettingDefaults({
        {"tempa/lastAthleteID", SettingDefault::Text, ""},
    });
    registerForcedSettings(Edition::Tempa, nullptr,
                           {
                               {"selectedApp", 3},
                               {"Exporter/exportSampleNr", true},
                               {"Exporter/exportSecond", false},
                               {"Exporter/exportDate", false},
                               {"Exporter/exportSampleTime", true},
                               {"Exporter/offsetSampleNr", true},
                               {"Network/HostAnnouncerActive", false},
                           });
}
