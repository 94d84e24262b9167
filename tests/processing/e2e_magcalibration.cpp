// The guided magnetometer calibration against a simulated sensor on a pseudo-terminal whose
// magnetometer traces a known ellipsoid while it records: the real set-up, upload and calibration
// stage leave a calibration file with the ellipsoid's centre; cancel and time-out leave nothing.

#include "calibrationdatamatrix.h"
#include "calibrationfiles.h"
#include "devicemanager.h"
#include "devicesimulator.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "processingstages.h"
#include "processorcontroller.h"
#include "ptyport.h"
#include "setupcontroller.h"
#include "simdevice.h"
#include "simrecorder.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadcontroller.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// The sensor's magnetometer in its own counts, and the host's unit for it.
constexpr double kCentreCounts[3] = {-120.0, 85.0, 40.0};
constexpr double kRadiiCounts[3] = {300.0, 330.0, 360.0};
constexpr double kNoiseCounts = 2.0;
constexpr double kMicroTeslaPerCount = 0.15;
// The user turns the sensor for this long while it is unplugged (on the sensor's clock).
constexpr int kTurnSeconds = 40;

using Step = SetupController::MagnetoCalibration;
using calibrationfiles::calibrationFile;
using calibrationfiles::measurementErased;

struct Rig
{
    QTemporaryDir ptyDir;
    devsim::DeviceSimulator simulator{31};
    devsim::SimDevice *device = nullptr;
    devsim::SimRecorder *recorder = nullptr;
    std::unique_ptr<devsim::PtyPort> port;
    DevicesModel model;
    MeasurementController measurements;
    DeviceManager registry{&measurements, &model, nullptr};
    InterfaceManagerPC links;
    UploadController upload{&registry, &measurements};
    SetupController setup{&registry, &measurements};
    ProcessorController processing{&measurements};

    Rig()
    {
        device = simulator.addDevice(devsim::SimDeviceConfig());
        recorder = devsim::SimRecorder::install(device);
        devsim::SimMagnetometer magnetometer;
        magnetometer.active = true;
        std::copy(std::begin(kCentreCounts), std::end(kCentreCounts), magnetometer.centre);
        std::copy(std::begin(kRadiiCounts), std::end(kRadiiCounts), magnetometer.radii);
        magnetometer.noise = kNoiseCounts;
        recorder->setMagnetometer(magnetometer);
        port = std::make_unique<devsim::PtyPort>(device, ptyDir.filePath(QStringLiteral("ttyMAGCAL")));
        setup.setUploadController(&upload);
        setup.setCalibrationProcessing(&processing);
    }

    ~Rig()
    {
        links.releaseAllConnectedInterfaces();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        const QList<PebbloDevice *> records = registry.getAllDevices();
        setup.setUploadController(nullptr);
        for (PebbloDevice *record : records) {
            if (!record->parent())
                delete record;
        }
    }

    quint64 serial() const { return device->serial(); }
    QString serialText() const { return QString::number(serial(), 16); }
    bool recording() const { return device->state().state == devsim::SimRecorder::StateRunning; }

    // Plugged in, found by the port scan, its state and firmware known.
    bool connect()
    {
        if (!port->plug())
            return false;
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", port->linkPath().toLocal8Bit());
        links.stopScan();
        links.setDeviceManager(&registry);
        registry.setInterfaceManager(&links);
        QObject::connect(&registry, &DeviceChannel::deviceConnected, &setup,
                         &SetupController::queryInitialState);
        links.scanUSB();
        return QTest::qWaitFor(
            [this] {
                return registry.hasDevice(serial()) && !registry.deviceFirmware(serial()).isEmpty() &&
                       setup.numberOfScheduledMessages() == 0 && setup.numberOfActiveMessages() == 0;
            },
            korvanTestTimeout(15000));
    }

    // Found, then the sequence started until it asks for the sensor to be unplugged: it records.
    QList<int> announced; // the steps, in order
    std::unique_ptr<QSignalSpy> ended;
    QPointer<Measurement> measurement;
    quint64 measurementId = 0;
    QString measurementFile;
    bool startRecording()
    {
        if (!connect())
            return false;
        QList<int> *seen = &announced;
        QObject::connect(&setup, &SetupController::calibrationStep, &setup,
                         [seen](SetupController::MagnetoCalibration step) { *seen << int(step); });
        ended = std::make_unique<QSignalSpy>(&setup, &SetupController::calibrationEnded);
        if (!setup.startMagCalibration(serialText()))
            return false;
        measurement = setup.calibrationMeasurement();
        if (!measurement || !QFile::exists(calibrationfiles::fileOf(measurement)))
            return false;
        measurementId = measurement->getId();
        measurementFile = calibrationfiles::fileOf(measurement);
        return QTest::qWaitFor([&] { return setup.calibrationStepNow() == Step::MagCalSample; },
                               korvanTestTimeout(15000)) &&
               recording() && announced == QList<int>{0, 1};
    }
};

} // namespace

class TestMagCalibrationDevsim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerProcessingStages();
        qRegisterMetaType<SetupController::MagnetoCalibration>();
        TimeScale::setFactor(0.01);
    }

    void calibratesTheSimulatedEllipsoid()
    {
        Rig rig;
        QVERIFY(rig.startRecording());
        QSignalSpy &ended = *rig.ended;

        // Unplugged, turned in every direction for a while, plugged in again.
        rig.port->unplug();
        QTRY_COMPARE_WITH_TIMEOUT(rig.setup.calibrationStepNow(), Step::MagCalStop, 10000);
        rig.recorder->advanceClock(kTurnSeconds);
        QVERIFY(rig.port->plug());
        rig.links.scanUSB();
        // The upload step is passed through: a fast upload may be done, and the whole sequence
        // with it, before a look at the current step. What the sequence announced stays.
        QTRY_VERIFY_WITH_TIMEOUT(rig.announced.contains(int(Step::MagCalUpload)), 10000);
        // The sequence switched the recording off; the state refresh would report idle next.
        QTRY_COMPARE_WITH_TIMEOUT(rig.recorder->recordings().size(), 1, 10000);
        QVERIFY(rig.recorder->recordings().first().records >= kTurnSeconds * 100);
        rig.setup.requestDeviceState(rig.serial());

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(rig.announced, (QList<int>{0, 1, 2, 3, 4, 5, 6}));

        CalibrationDataMatrix stored;
        QVERIFY(stored.loadFromFile(calibrationFile(rig.measurementId, rig.serial()), true));
        std::array<double, 3> radii = stored.fit().radii;
        std::array<double, 3> expectedRadii{};
        for (int k = 0; k < 3; ++k) {
            const double centre = kCentreCounts[k] * kMicroTeslaPerCount;
            QVERIFY2(std::fabs(stored.fit().centre[size_t(k)] - centre) < 0.2,
                     qPrintable(QStringLiteral("axis %1: %2, not %3")
                                    .arg(k)
                                    .arg(stored.fit().centre[size_t(k)])
                                    .arg(centre)));
            expectedRadii[size_t(k)] = kRadiiCounts[k] * kMicroTeslaPerCount;
        }
        std::sort(radii.begin(), radii.end());
        for (int k = 0; k < 3; ++k)
            QVERIFY2(std::fabs(radii[size_t(k)] / expectedRadii[size_t(k)] - 1.0) < 0.01,
                     qPrintable(QString::number(radii[size_t(k)])));
        // The temporary measurement is gone with its uploaded data.
        QTRY_VERIFY(!rig.measurement);
        QVERIFY(measurementErased(rig.measurementFile, rig.measurementId));
    }

    void cancelAndTimeOutLeaveNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel while the sensor records") << true;
        QTest::newRow("time-out while the sensor is unplugged") << false;
    }
    void cancelAndTimeOutLeaveNothing()
    {
        QFETCH(bool, cancel);
        Rig rig;
        QVERIFY(rig.startRecording());
        QSignalSpy &ended = *rig.ended;

        if (cancel) {
            rig.setup.cancelMagCalibration();
            // The sensor is told to stop recording.
            QTRY_VERIFY_WITH_TIMEOUT(!rig.recording(), 10000);
        } else {
            // The step's time-out (scaled further down while nothing else runs) ends the wait for the replug.
            TimeScale::setFactor(0.0005);
            rig.port->unplug();
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
            TimeScale::setFactor(0.01);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(rig.setup.calibrationStepNow(), Step::MagCalIdle);
        QTRY_VERIFY(!rig.measurement);
        QVERIFY(measurementErased(rig.measurementFile, rig.measurementId));
        QVERIFY(!QFile::exists(calibrationFile(rig.measurementId, rig.serial())));
        if (!cancel) {
            // The sensor coming back later does not revive the abandoned sequence.
            const int stepsBefore = rig.announced.size();
            QVERIFY(rig.port->plug());
            rig.links.scanUSB();
            QTRY_VERIFY_WITH_TIMEOUT(rig.registry.getDevice(rig.serial())->isOnline(), 10000);
            QCOMPARE(rig.announced.size(), stepsBefore);
            QCOMPARE(rig.setup.calibrationStepNow(), Step::MagCalIdle);
        }
    }
};

KORVAN_TEST_MAIN(TestMagCalibrationDevsim)
#include "e2e_magcalibration.moc"
