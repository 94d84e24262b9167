// Makes the sample data the welcome dialog offers: one VELOR measurement of one soldier kit, recorded
// by two simulated sensors, uploaded through the upload controller and processed by the kit
// processing, exactly as a user's measurement is, then packed as the data folder holds it.
//
//   korvan_sampledata <archive>
//
// Everything is fixed (ids, serials, seeds, times, the stored objects' change stamps), so the
// archive is the same on every build. The
// work happens in a private temporary home: the settings and data of the user who builds are never
// touched.

#include "edition.h"
#include "helper.h"
#include "kit.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "processorcontroller.h"
#include "storable.h"
#include "storablewriter.h"
#include "track.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorprocessor.h"
#include "zipwriter.h"

#include "inprocessbridge.h"
#include "recordingwriter.h"
#include "simdevice.h"
#include "simflash.h"
#include "velortracks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <ctime>

namespace {

constexpr quint64 kMeasurementId = 0x5a3b1e0000000001ULL;
constexpr quint64 kKitId = 0x5a3b1e0000000a01ULL;
constexpr quint64 kHipSerial = 0x0D5A00000101ULL;
constexpr quint64 kBackpackSerial = 0x0D5A00000102ULL;
constexpr quint16 kBaseFrequency = 64;
// Long enough for a day's figures, the hourly chart and the detailed plot; short enough that the
// build makes it in seconds.
constexpr int kRecordedSeconds = 3600;

QDateTime startTime()
{
    return QDateTime(QDate(2024, 5, 14), QTime(8, 0), Qt::UTC);
}

int fail(const QString &why)
{
    std::fprintf(stderr, "korvan_sampledata: %s\n", qPrintable(why));
    return 1;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// What the VELOR set-up asks a sensor to record without raw data: the sensor's own counts and
// steps, and on the hip the belt's heart rate and beat intervals, which arrive with the beats.
devsim::RecordingSpec recordingOf(quint64 serial)
{
    devsim::RecordingSpec spec;
    spec.measurementId = kMeasurementId;
    spec.baseFrequency = kBaseFrequency;
    spec.seed = serial ^ kMeasurementId;
    spec.sampleCount = quint32(kRecordedSeconds) * kBaseFrequency;
    spec.firstSampleNumber = 0;
    spec.tracks = {{VelorTracks::DSP_VELOR_COUNTS_X_TARGET, 2, 1, 0},
                   {VelorTracks::DSP_VELOR_STEPS_TARGET, 2, 1, 0}};
    if (serial == kHipSerial)
        spec.tracks += {{Track::BLE_HEARTRATE, 2, 0, 0}, {Track::BLE_RR_INTERVAL, 2, 0, 0}};
    return spec;
}

devsim::SimDevice *addSensor(devsim::InProcessBridge &bridge, quint64 serial)
{
    devsim::SimDeviceConfig config;
    config.serial = serial;
    auto *device = new devsim::SimDevice(config, serial, &bridge);
    devsim::SimFlash::install(device);
    bridge.attach(device, true);
    bridge.setFirmware(serial, QString::fromLatin1(device->state().firmwareText()));
    return device;
}

// The session's data folder, entry by entry in name order with one fixed time, so equal data
// gives an equal archive.
bool pack(const QString &dataFolder, const QString &archive, QString *error)
{
    QStringList names;
    QDirIterator it(dataFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(dataFolder);
    while (it.hasNext()) {
        const QString path = it.next();
        names << root.relativeFilePath(path) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    names.sort();
    ZipWriter zip(archive);
    if (!zip.create()) {
        *error = zip.errorString();
        return false;
    }
    for (const QString &name : qAsConst(names)) {
        ZipWriter::Entry entry;
        entry.name = name;
        // Fixed fields in local time: the same bytes whatever the building machine's time zone.
        entry.modified = QDateTime(startTime().date(), startTime().time(), Qt::LocalTime);
        entry.folder = name.endsWith(QLatin1Char('/'));
        entry.permissions = entry.folder ? QFile::Permissions(0x7755) : QFile::Permissions(0x6644);
        entry.deflate = !entry.folder;
        entry.level = 6;
        QByteArray data;
        if (!entry.folder) {
            QFile file(root.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                *error = file.fileName() + QStringLiteral(": ") + file.errorString();
                return false;
            }
            data = file.readAll();
            entry.sizeHint = data.size();
        }
        if (!zip.beginEntry(entry) || (!data.isEmpty() && !zip.writeData(data.constData(), data.size())) ||
            !zip.endEntry()) {
            *error = zip.errorString();
            return false;
        }
    }
    if (!zip.commit()) {
        *error = zip.errorString();
        return false;
    }
    return true;
}

// A home of its own: settings and the session live in a temporary folder.
void useHome(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + QStringLiteral("/.config"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return fail(QStringLiteral("usage: korvan_sampledata <archive>"));
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(QStringLiteral("no temporary folder"));
    useHome(scratch.filePath(QStringLiteral("home")));
    // The processing counts by local day and stores local times: in UTC, the same files on every
    // machine. The recording lies within one date in nearly every zone of the users.
    qputenv("TZ", "UTC");
    tzset();
    QCoreApplication app(argc, argv);
    // The upload and the processing talk a lot; the build's output should show only failures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    for (Helper *helper : {static_cast<Helper *>(KorvanHelper::instance()), Helper::instance()})
        helper->setSettingsNames(QStringLiteral("Korvan"), QStringLiteral("KorvanSampleData"));
    const QString storage = scratch.filePath(QStringLiteral("Storage"));
    QDir().mkpath(storage);
    Helper::instance()->setSetting(QStringLiteral("sessions"),
                                   QStringList{QUrl::fromLocalFile(storage).toString()});
    Helper::instance()->setSetting(QStringLiteral("selectedSession"), 0);
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), int(KorvanApp::VELOR));
    Helper::instance()->setSetting(QStringLiteral("Logging/WriteApplicationLog"), false);
    Edition::loadFromSettings();
    // The stored objects' change stamps are those of the recording's end, not of the build.
    Storable::fixChangeTime(startTime().addSecs(kRecordedSeconds));
    registerVelorEdition();
    VelorProcessor::registerWithController();

    devsim::InProcessBridge bridge;
    MeasurementController measurements;
    UploadController upload(&bridge, &measurements);
    ProcessorController processing(&measurements);
    for (quint64 serial : {kHipSerial, kBackpackSerial}) {
        devsim::SimDevice *device = addSensor(bridge, serial);
        const devsim::RecordingInfo info = devsim::SimFlash::of(device)->addRecording(recordingOf(serial));
        if (!info.ok)
            return fail(QStringLiteral("recording of %1: %2").arg(idToHexString(serial), info.error));
    }

    auto *measurement = new Measurement(nullptr, kMeasurementId);
    measurement->setMeasurementType(KorvanApp::VELOR);
    measurement->setLabelText(QStringLiteral("Sample March"));
    measurement->setStartTime(startTime());
    measurement->setStopTime(startTime().addSecs(kRecordedSeconds));
    measurement->addDevice(kHipSerial);
    measurement->addDevice(kBackpackSerial);
    if (!measurement->saveToDisk())
        return fail(QStringLiteral("the measurement could not be stored"));
    measurements.addMeasurementOnHostToList(measurement);
    {
        VelorKit library(kKitId);
        library.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Sample 1"));
        library.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(kHipSerial));
        library.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(kBackpackSerial));
        library.setKitAttribute(VelorKit::ATTR_AGE, 28);
        library.setKitAttribute(VelorKit::ATTR_GENDER, QStringLiteral("male"));
        library.setKitAttribute(VelorKit::ATTR_WEIGHT, 78);
        library.setKitAttribute(VelorKit::ATTR_HEIGHT, 180);
        library.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_STOPPED));
        if (!measurement->addKitCopy(&library))
            return fail(QStringLiteral("the kit could not be added"));
    }
    Kit *kit = measurement->getKit(kKitId);
    if (!kit)
        return fail(QStringLiteral("the kit is missing"));

    int outcome = -1;
    QString report;
    QObject::connect(&upload, &UploadController::uploadsFinished, &app, [&](int result, const QString &text) {
        outcome = result;
        report = text;
    });
    kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADING);
    upload.uploadKit(kMeasurementId, kit);
    if (!waitFor([&] { return outcome >= 0; }, 300000))
        return fail(QStringLiteral("the upload did not end"));
    if (outcome != UploadController::UploadComplete)
        return fail(QStringLiteral("the upload failed: ") + report);
    for (quint64 serial : {kHipSerial, kBackpackSerial}) {
        if (!measurement->isDeviceUploaded(serial))
            return fail(QStringLiteral("%1 was not uploaded").arg(idToHexString(serial)));
    }
    kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADED);

    processing.processKit(kMeasurementId, kit, VelorProcessors::KVelorProcessor);
    auto state = [kit] { return kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(); };
    if (!waitFor([&] { return state() == VelorKit::STATE_PROCESSED && processing.livingProcessors() == 0; },
                 600000))
        return fail(QStringLiteral("the processing did not end (kit state %1)").arg(state()));
    // Listed among the finished measurements, as one processed on this machine is.
    measurement->updateMeasurementStatus();
    if (!measurement->saveToDisk())
        return fail(QStringLiteral("the measurement could not be stored"));
    StorableWriter::instance().flush();

    QString error;
    if (!pack(KorvanHelper::instance()->getDataPath(), archive, &error))
        return fail(archive + QStringLiteral(": ") + error);
    return 0;
}
