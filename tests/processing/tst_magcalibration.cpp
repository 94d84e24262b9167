// The guided magnetometer calibration of the set-up controller, driven by the device record's and the
// upload controller's signals, with the real calibration stage: a recording on a known ellipsoid leaves
// a calibration file with its centre; cancel and time-out leave nothing of the temporary measurement.

#include "calibrationdatamatrix.h"
#include "calibrationfiles.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "korvanhelper.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "processingstages.h"
#include "processorcontroller.h"
#include "sessionfixture.h"
#include "setupcontroller.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadcontroller.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

using calibrationfiles::fileOf;

// Tests pass this serial to startMagCalibration as a base-16 string, so the device must be
// registered under the same number.
constexpr quint64 kSerial = 0x5eed01;
const double kCentre[3] = {-14.0, 22.5, 6.0};
const double kRadii[3] = {46.0, 50.0, 54.0};

// Members are built top to bottom and each controller takes pointers to those above it, so their
// order matters. C++ destroys them in reverse, which ends the controllers before the registry and
// the models they point to.
struct Rig
{
    DevicesModel model;
    MeasurementController measurements;
    DeviceManager registry{&measurements, &model, nullptr};
    UploadController upload{&registry, &measurements};
    SetupController setup{&registry, &measurements};
    ProcessorController processing{&measurements};
    PebbloDevice *device = nullptr;

    Rig()
    {
        device = new PebbloDevice(kSerial, QString());
        registry.addDevice(device);
        setup.setUploadController(&upload);
        setup.setCalibrationProcessing(&processing);
    }
};

// What the upload would store: the sensor turned through all directions on a known ellipsoid.
void storeRecording(Measurement *m)
{
    session::Samples x, y, z;
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        // Equal steps of the cosine give bands of equal area, and the golden-angle step of phi
        // spreads points around each band. The half step keeps i = 0 off the pole: the cosine is
        // 0.99975, not 1.
        const double theta = std::acos(1.0 - 2.0 * (i + 0.5) / count);
        const double phi = M_PI * (3.0 - std::sqrt(5.0)) * i;
        x.append(qMakePair(quint32(i), kCentre[0] + kRadii[0] * std::sin(theta) * std::cos(phi)));
        y.append(qMakePair(quint32(i), kCentre[1] + kRadii[1] * std::sin(theta) * std::sin(phi)));
        z.append(qMakePair(quint32(i), kCentre[2] + kRadii[2] * std::cos(theta)));
    }
    session::addScalarTrack(m, kSerial, Track::MPU9250_MAG_X_RAW, x);
    session::addScalarTrack(m, kSerial, Track::MPU9250_MAG_Y_RAW, y);
    session::addScalarTrack(m, kSerial, Track::MPU9250_MAG_Z_RAW, z);
}

} // namespace

class TestMagCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerProcessingStages();
        // QSignalSpy can only record an enum argument whose type is registered;
        // unknownDeviceDoesNotStart spies on calibrationStep.
        qRegisterMetaType<SetupController::MagnetoCalibration>();
    }

    void fullSequence()
    {
        Rig rig;
        // Collected as int for comparison with a plain list, and connected before the start so
        // that steps emitted inside startMagCalibration are seen too.
        QList<int> seen;
        connect(&rig.setup, &SetupController::calibrationStep, this,
                [&seen](SetupController::MagnetoCalibration step) { seen << int(step); });
        QSignalSpy ended(&rig.setup, &SetupController::calibrationEnded);
        QVERIFY(rig.setup.startMagCalibration(QString::number(kSerial, 16)));
        // QPointer becomes null when the measurement object is destroyed, which the end of this
        // test waits for.
        QPointer<Measurement> measurement = rig.setup.calibrationMeasurement();
        QVERIFY(measurement);
        // The id and the file path are copied now because the object that supplies them is gone by
        // the last checks.
        const quint64 id = measurement->getId();
        const QString measurementFile = fileOf(measurement);
        QVERIFY(QFile::exists(measurementFile));

        // The device's signals are emitted by hand in the order the sequence expects: running,
        // disconnected, connected again, idle. Only then must it stand at MagCalProcess.
        emit rig.device->deviceRunning();
        emit rig.device->disconnected(rig.device);
        emit rig.device->connected(rig.device);
        emit rig.device->deviceIdle();
        QCOMPARE(rig.setup.calibrationStepNow(), SetupController::MagCalProcess);
        // The samples must be stored before the matching uploadDone, since that signal lets the
        // processing read them.
        storeRecording(measurement);
        // Uploads of another device or measurement do not move the sequence.
        emit rig.upload.uploadDone(kSerial + 1, id);
        emit rig.upload.uploadDone(kSerial, id + 1);
        QCOMPARE(rig.setup.calibrationStepNow(), SetupController::MagCalProcess);
        emit rig.upload.uploadDone(kSerial, id);
        // The result may come later through the event loop, so the check keeps it running for up
        // to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(rig.setup.calibrationStepNow(), SetupController::MagCalIdle);

        CalibrationDataMatrix stored;
        // The temporary measurement is erased but the calibration file has to survive it. The
        // samples lie exactly on the ellipsoid without noise, hence the tight tolerance of 1e-6.
        QVERIFY(stored.loadFromFile(calibrationfiles::calibrationFile(id, kSerial), true));
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::fabs(stored.fit().centre[size_t(i)] - kCentre[i]) < 1e-6);
        QTRY_VERIFY(!measurement);
        QVERIFY(calibrationfiles::measurementErased(measurementFile, id));
    }

    void cancelAndTimeOutLeaveNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("time-out") << false;
    }
    void cancelAndTimeOutLeaveNothing()
    {
        QFETCH(bool, cancel);
        // Set before the rig exists, so that the whole sequence runs under this factor. In the
        // time-out row nothing ends the sequence from outside; it must end by itself within the
        // five seconds allowed below.
        TimeScale::setFactor(cancel ? 1.0 : 0.0001);
        Rig rig;
        QSignalSpy ended(&rig.setup, &SetupController::calibrationEnded);
        QVERIFY(rig.setup.startMagCalibration(QString::number(kSerial, 16)));
        QPointer<Measurement> measurement = rig.setup.calibrationMeasurement();
        const QString measurementFile = fileOf(measurement);
        emit rig.device->deviceRunning();
        storeRecording(measurement); // data already in the measurement's folder
        if (cancel)
            rig.setup.cancelMagCalibration();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(rig.setup.calibrationStepNow(), SetupController::MagCalIdle);
        // The object may be deleted only after calibrationEnded, so its end is awaited before the
        // file is looked for.
        QTRY_VERIFY(!measurement);
        QVERIFY(!QFile::exists(measurementFile));
        // Later events of the abandoned sequence change nothing.
        emit rig.device->disconnected(rig.device);
        QCOMPARE(rig.setup.calibrationStepNow(), SetupController::MagCalIdle);
        // The factor is set through a static call and outlives the rig; later tests need normal
        // time again.
        TimeScale::setFactor(1.0);
    }

    void unknownDeviceDoesNotStart()
    {
        Rig rig;
        QSignalSpy steps(&rig.setup, &SetupController::calibrationStep);
        // The text is a valid hexadecimal number, so the refusal comes from the missing device and
        // not from parsing. A refused start must leave no measurement and emit no step.
        QVERIFY(!rig.setup.startMagCalibration(QStringLiteral("abcdef")));
        QVERIFY(!rig.setup.calibrationMeasurement());
        QCOMPARE(steps.count(), 0);
    }
};

KORVAN_TEST_MAIN(TestMagCalibration)
#include "tst_magcalibration.moc"
