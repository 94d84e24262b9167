// The guided magnetometer calibration of SetupController: the sensor records its magnetometer while the
// user turns it, the recording is uploaded and the calibration stage fits it; the temporary measurement
// is erased afterwards, whether the sequence finished, was cancelled or timed out.

#include "setupcontroller.h"

#include "commands.h"
#include "devicemanager.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementsmodel.h"
#include "pebblodevice.h"
#include "timescale.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QRandomGenerator>

namespace {

constexpr quint32 kCalibrationColour = 0x1F8FFF;
constexpr int kCalibrationRateHz = 100;

// A new measurement id that no measurement of the session uses yet.
quint64 freshMeasurementId(MeasurementController *measurements)
{
    for (;;) {
        const quint64 id = QRandomGenerator::system()->generate64();
        if (id == 0 || (measurements && measurements->getMeasurement(id)))
            continue;
        Measurement probe(nullptr, id);
        if (QFile::exists(probe.storagePath() + QLatin1Char('/') + probe.generateFileName() +
                          QLatin1Char('.') + probe.extension()))
            continue;
        return id;
    }
}

} // namespace

bool SetupController::startMagCalibration(QString deviceToCalibrate)
{
    if (m_calibrationStep != MagCalIdle || m_calibrationMeasurement)
        endMagCalibration(false);
    const quint64 serial = idFromHexString(deviceToCalibrate);
    PebbloDevice *device =
        (serial != 0 && m_devices && m_devices->hasDevice(serial)) ? m_devices->getDevice(serial) : nullptr;
    if (!device) {
        qDebug() << "magnetometer calibration: no device" << deviceToCalibrate;
        return false;
    }
    m_calibrationDevice = device;
    m_calibrationStep = MagCalIdle;
    const quint64 id = freshMeasurementId(m_measurements);
    Measurement *measurement = nullptr;
    if (m_measurements) {
        // Listed on the host, so the upload writes into this very object and the calibration stage
        // reads what was uploaded (a second object of the same id would hold stale, empty tracks).
        m_measurements->addMeasurementOnHost(id);
        measurement = m_measurements->getMeasurement(id);
    }
    if (!measurement)
        measurement = new Measurement(nullptr, id);
    measurement->addDevice(serial);
    measurement->saveToDisk();
    m_calibrationMeasurement = measurement;
    connect(
        &m_calibrationTimer, &QTimer::timeout, this,
        [this] {
            qDebug() << "magnetometer calibration timed out at step" << int(m_calibrationStep);
            endMagCalibration(false);
        },
        Qt::UniqueConnection);
    m_calibrationTimer.setSingleShot(true);
    connect(&m_calibrationRun, &QFutureWatcher<void>::finished, this, &SetupController::stepMagCalibrationFSM,
            Qt::UniqueConnection);
    stepMagCalibrationFSM();
    return true;
}

void SetupController::waitForCalibrationEvent(QMetaObject::Connection connection)
{
    disconnect(m_calibrationWait);
    m_calibrationWait = connection;
    m_calibrationTimer.start(TimeScale::scaled(MagCalStepTimeoutMs));
}

void SetupController::stepMagCalibrationFSM()
{
    PebbloDevice *device = m_calibrationDevice.data();
    Measurement *measurement = m_calibrationMeasurement.data();
    if (!device || !measurement) {
        if (m_calibrationStep != MagCalIdle)
            endMagCalibration(false);
        return;
    }
    const MagnetoCalibration step = m_calibrationStep;
    emit calibrationStep(step);
    const quint64 serial = device->getSerial();
    switch (step) {
    case MagCalIdle:
        queue(new SetDeviceColor(serial, int(kCalibrationColour)));
        queueFeature(serial, FEATURE_LED_IDENTIFY, 1);
        queue(new ResetTracks(serial));
        queue(new SetBaseFreq(serial, kCalibrationRateHz));
        for (int id : {0x130, 0x131, 0x132})
            scheduleTrack(measurement, new AddTrack(serial, id, 0, 1, 1));
        queue(new SetMeasurementId(serial, measurement->getId()));
        queueFeature(serial, FEATURE_RECORD, 1);
        queue(new StoreSettings(serial));
        m_calibrationStep = MagCalWaitUnplug;
        waitForCalibrationEvent(
            connect(device, &PebbloDevice::deviceRunning, this, &SetupController::stepMagCalibrationFSM));
        requestDeviceState(serial);
        break;
    case MagCalWaitUnplug:
        m_calibrationStep = MagCalSample;
        waitForCalibrationEvent(
            connect(device, &PebbloDevice::disconnected, this, &SetupController::stepMagCalibrationFSM));
        break;
    case MagCalSample:
        m_calibrationStep = MagCalStop;
        waitForCalibrationEvent(
            connect(device, &PebbloDevice::connected, this, &SetupController::stepMagCalibrationFSM));
        break;
    case MagCalStop:
        m_calibrationStep = MagCalUpload;
        waitForCalibrationEvent(
            connect(device, &PebbloDevice::deviceIdle, this, &SetupController::stepMagCalibrationFSM));
        queueFeature(serial, FEATURE_RECORD, 0);
        break;
    case MagCalUpload:
        if (!m_uploadController) {
            endMagCalibration(false);
            return;
        }
        m_calibrationStep = MagCalProcess;
        // Only the upload of this device's calibration recording moves the sequence on.
        waitForCalibrationEvent(connect(m_uploadController, &UploadController::uploadDone, this,
                                        [this, serial](quint64 uploadedSerial, quint64 measurementId) {
                                            if (uploadedSerial == serial && m_calibrationMeasurement &&
                                                measurementId == m_calibrationMeasurement->getId())
                                                stepMagCalibrationFSM();
                                        }));
        m_uploadController->uploadMeasurement(measurement);
        break;
    case MagCalProcess:
        if (!m_calibrationProcessing) {
            endMagCalibration(false);
            return;
        }
        m_calibrationStep = MagCalFinished;
        // The end of this calibration's own processing run, not of any processing.
        waitForCalibrationEvent(QMetaObject::Connection());
        m_calibrationRun.setFuture(
            m_calibrationProcessing->processMagnetometerCalibration(measurement, serial));
        break;
    case MagCalFinished: {
        // A stage that gave up (too short a recording, no ellipsoid) stored nothing: not a success.
        const bool stored =
            m_calibrationProcessing && m_calibrationProcessing->hasCalibration(measurement->getId(), serial);
        if (stored)
            device->updateLastCalibration();
        else
            qDebug() << "magnetometer calibration: the stage stored no calibration";
        endMagCalibration(stored);
        break;
    }
    }
}

void SetupController::cancelMagCalibration()
{
    if (m_calibrationStep == MagCalIdle && !m_calibrationMeasurement)
        return;
    qDebug() << "magnetometer calibration cancelled at step" << int(m_calibrationStep);
    endMagCalibration(false);
}

void SetupController::endMagCalibration(bool success)
{
    disconnect(m_calibrationWait);
    m_calibrationWait = QMetaObject::Connection();
    m_calibrationTimer.stop();
    const MagnetoCalibration reached = m_calibrationStep;
    m_calibrationStep = MagCalIdle;
    if (PebbloDevice *device = m_calibrationDevice.data()) {
        const quint64 serial = device->getSerial();
        // A sequence stopped while the sensor may still record switches the recording off.
        if (!success && reached >= MagCalWaitUnplug && reached <= MagCalUpload)
            queueFeature(serial, FEATURE_RECORD, 0);
        queueFeature(serial, FEATURE_LED_IDENTIFY, 0);
    }
    m_calibrationDevice.clear();
    if (Measurement *measurement = m_calibrationMeasurement.data()) {
        m_calibrationMeasurement.clear();
        // A processing run still going keeps the measurement until it has ended.
        auto erase = [measurement, this] {
            const QString idText = measurement->getMeasurementIdString();
            measurement->eraseFromDisk();
            if (m_measurements && m_measurements->getMeasurementsModel())
                m_measurements->getMeasurementsModel()->deleteMeasurement(idText);
            // No longer listed: nothing else refers to it.
            measurement->deleteLater();
        };
        if (m_calibrationRun.isRunning()) {
            auto *watcher = new QFutureWatcher<void>(this);
            connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, erase] {
                erase();
                watcher->deleteLater();
            });
            watcher->setFuture(m_calibrationRun.future());
        } else {
            erase();
        }
    }
    emit calibrationEnded(success);
}
