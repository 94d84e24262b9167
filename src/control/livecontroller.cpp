#include "livecontroller.h"

#include "commands.h"
#include "devicemanager.h"
#include "flashlayout.h"
#include "livestream.h"
#include "logcategories.h"
#include "measurementcontroller.h"
#include "pebblodevice.h"
#include "queries.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QDebug>

LiveController::LiveController(DeviceManager *deviceManager, MeasurementController *measurementController,
                               QObject *processorController, QObject *parent)
    : AppController(deviceManager, nullptr, parent), m_devices(deviceManager),
      m_measurements(measurementController), m_processorController(processorController)
{
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &LiveController::sendStreamKeepAlive);
    connect(&m_saveTimer, &QTimer::timeout, this, &LiveController::saveStreamDataToMeasurement);
}

LiveController::~LiveController()
{
    m_keepAliveTimer.stop();
    m_saveTimer.stop();
    waitForSave();
}

void LiveController::waitForSave()
{
    if (m_save.valid())
        m_save.wait();
}

bool LiveController::queue(Message *message)
{
    if (scheduleMessage(message))
        return true;
    delete message;
    return false;
}

// ---- Start ----

void LiveController::startLiveStream(Measurement *measurement)
{
    startLiveStream(measurement, QString());
}

void LiveController::startLiveStream(Measurement *measurement, QString device)
{
    if (!measurement || !m_measurements)
        return;
    // One measurement at a time; more devices of it may join.
    if (isStreaming() && measurement != m_measurement)
        return;
    m_measurement = measurement;
    QList<quint64> serials;
    if (device.isEmpty())
        serials = m_measurements->getDeviceSerialsOfMeasurement(measurement->getId());
    else
        serials << idFromHexString(device);
    for (quint64 serial : qAsConst(serials)) {
        if (!m_streamingDevices.contains(serial))
            setupLiveStreamOnDevice(serial, 1);
    }
    if (isStreaming()) {
        if (!m_saveTimer.isActive())
            m_saveTimer.start(TimeScale::scaled(SaveMs));
        if (!m_keepAliveTimer.isActive())
            m_keepAliveTimer.start(TimeScale::scaled(KeepAliveMs));
    }
}

void LiveController::setupLiveStreamOnDevice(quint64 serial, int streamTimeout)
{
    PebbloDevice *record = m_devices && m_devices->hasDevice(serial) ? m_devices->getDevice(serial) : nullptr;
    if (!record) {
        qDebug().noquote() << "Did not find device for live setup: " + idToHexString(serial) + ", aborting.";
        return;
    }
    auto *header = new LiveStreamParseHeader(serial);
    auto *stream = new ParseLiveStream(serial, m_measurement->getId());
    stream->setRecordsCarryCrc(
        FlashLayout::recordsCarryCrc(FlashLayout::firmwareRevision(m_devices->deviceFirmware(serial))));
    qDebug() << " headerParser generated: " << header;
    qDebug() << " Parse livestream generated " << stream;
    // The stream feeds the measurement it was started for, whatever id the device still holds.
    const quint64 liveId = m_measurement->getId();
    connect(header, &ParseHeader::DeviceTrackFound, this,
            [this, liveId](quint64 device, quint64, quint16 track, quint8 width, quint16 ds, quint8 config) {
                m_measurements->DeviceTrackFound(device, liveId, track, width, ds, config);
                AddLiveTrack(device, liveId, track, width, ds, config);
            });
    connect(header, &ParseHeader::deviceTracksComplete, this, [this, liveId](quint64 device, quint64) {
        m_measurements->trackListComplete(device, liveId);
        connectTracks(device, liveId);
    });
    connect(header, &ParseHeader::BaseFrequencyFound, this,
            [this, liveId](quint64 device, quint64, quint16 rate) {
                m_measurements->BaseFrequencyFound(device, liveId, rate);
            });

    for (auto *old : {static_cast<Message *>(m_headerParsers.value(serial).data()),
                      static_cast<Message *>(m_streamParsers.value(serial).data())}) {
        if (old)
            removeListeningMessage(old);
    }
    m_announced.remove(serial);
    addListeningMessage(header);
    addListeningMessage(stream);
    m_headerParsers.insert(serial, header);
    m_streamParsers.insert(serial, stream);
    m_streamingDevices.insert(serial);

    if (record->isWifiConnected()) {
        auto *query = new GetConnectedInterfaces(serial);
        connect(query, &GetConnectedInterfaces::gotConnectedInterfaces, this,
                &LiveController::chooseWifiLivestreamSource);
        queue(query);
        return;
    }
    if (record->isUsbConnected())
        queue(new SetFeature(serial, FeatureLiveUsb, 1));
    else if (record->isBtConnected())
        queue(new SetFeature(serial, FeatureLiveBt, 1));
    else
        qCCritical(lcData).noquote() << "Livecontroller can not start any live stream on device " +
                                            idToHexString(serial);
    queue(new SetFeature(serial, FeatureStreamTimeout, streamTimeout));
}

void LiveController::chooseWifiLivestreamSource(quint64 dev, quint8 connectedInterfaces)
{
    if (connectedInterfaces & 0x01)
        queue(new SetFeature(dev, FeatureLiveUsb, 1));
    else if (connectedInterfaces & 0x02)
        queue(new SetFeature(dev, FeatureLiveBt, 1));
    else
        qCCritical(lcData).noquote() << "Livecontroller can not start any live stream on device " +
                                            idToHexString(dev);
}

// ---- Tracks ----

void LiveController::AddLiveTrack(quint64 deviceSerial, quint64 measurementID, quint16 trackID,
                                  quint8 dataWidth, quint16 downSampling, quint8 configIndex)
{
    Q_UNUSED(downSampling)
    Q_UNUSED(configIndex)
    if (dataWidth > 0)
        m_announced[deviceSerial].append(qMakePair(trackID, dataWidth));
    Measurement *measurement = m_measurements->getMeasurement(measurementID);
    TrackList *list = measurement ? measurement->findTrackList(deviceSerial) : nullptr;
    if (!list) {
        qCCritical(lcData).noquote() << " TrackList for device :" + idToHexString(deviceSerial) +
                                            " not found in measurement: " + idToHexString(measurementID);
        return;
    }
    if (dataWidth > 0 && !list->containsTrack(trackID)) {
        qCCritical(lcData).noquote() << " Track:" + QString::number(trackID, 16) +
                                            "  for device :" + idToHexString(deviceSerial) +
                                            " not found in measurement: " + idToHexString(measurementID);
        return;
    }
    list->saveToDisk();
    measurement->saveToDisk();
}

void LiveController::connectTracks(quint64 serial, quint64 measurementId)
{
    ParseLiveStream *stream = m_streamParsers.value(serial).data();
    Measurement *measurement = m_measurements->getMeasurement(measurementId);
    TrackList *list = measurement ? measurement->findTrackList(serial) : nullptr;
    const QVector<QPair<quint16, quint8>> announced = m_announced.take(serial);
    if (!stream || !list)
        return;
    QVector<quint8> widths;
    for (const auto &t : announced)
        widths.append(t.second);
    stream->setMeasurementId(measurementId);
    stream->setSlotWidths(widths);
    for (int slot = 0; slot < announced.size() && slot < SampleRecordParser::kSlotCount; ++slot) {
        Track *track = list->getTrack(announced[slot].first);
        // A track that reads another width than the device sends would read beside its samples.
        if (track && track->getTrackWidth() == announced[slot].second)
            stream->setSlotSink(slot, track);
    }
}

// ---- Keep-alive and saving ----

void LiveController::sendStreamKeepAlive()
{
    if (!m_measurement)
        return;
    for (quint64 serial : m_measurements->getDeviceSerialsOfMeasurement(m_measurement->getId()))
        queue(new StreamPing(serial));
}

void LiveController::saveStreamDataToMeasurement()
{
    if (!m_measurement)
        return;
    if (m_save.valid() && m_save.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the last save is still writing
    // The measurement's record is made here, where its fields change (a device's base frequency can
    // arrive at any time); the record file and the device data are written off the GUI thread. The
    // stop and the destructor wait for the write, so the measurement outlives it.
    Measurement *measurement = m_measurement.data();
    const std::shared_future<bool> recordWritten = measurement->queueSave();
    const QString recordPath = measurement->getAbsoluteFileName();
    m_save = std::async(std::launch::async, [measurement, recordWritten, recordPath] {
        if (!recordWritten.get())
            qCCritical(lcData).noquote()
                << "Live stream: the measurement record could not be saved to " + recordPath;
        measurement->saveAllDeviceData();
    });
}

// ---- Stop ----

void LiveController::stopLiveStream()
{
    stopLiveStream(QString());
}

void LiveController::stopLiveStream(QString device)
{
    if (!m_measurement)
        return;
    QList<quint64> serials;
    if (device.isEmpty())
        serials = m_measurements->getDeviceSerialsOfMeasurement(m_measurement->getId());
    else
        serials << idFromHexString(device);
    for (quint64 serial : qAsConst(serials))
        m_streamingDevices.remove(serial);
    if (!isStreaming()) {
        m_keepAliveTimer.stop();
        m_saveTimer.stop();
    }
    waitForSave();
    m_measurement->saveToDisk();
    m_measurement->saveAllDeviceData();
    for (quint64 serial : qAsConst(serials))
        stopStreamOnDevice(serial);
}

void LiveController::stopStreamOnDevice(quint64 serial)
{
    // Taken out of the listening lists now: no more samples reach the tracks after the stop.
    if (LiveStreamParseHeader *header = m_headerParsers.take(serial).data())
        removeListeningMessage(header);
    if (ParseLiveStream *stream = m_streamParsers.take(serial).data())
        removeListeningMessage(stream);
    m_announced.remove(serial);
    auto *usbOff = new SetFeature(serial, FeatureLiveUsb, 0);
    connect(usbOff, &Message::messageDone, this, &LiveController::streamStopped);
    queue(usbOff);
    queue(new SetFeature(serial, FeatureLiveBt, 0));
}

void LiveController::streamStopped(quint64 devSerial)
{
    qDebug() << " LiveController, stream stopped, clearing buffers...";
    if (m_devices)
        m_devices->clearReceiveBuffersOfDevice(devSerial);
}
