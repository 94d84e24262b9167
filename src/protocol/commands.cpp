#include "commands.h"

#include "logcategories.h"
#include "korvanhelper.h"

#include <QDebug>

DeviceCommand::DeviceCommand(quint64 deviceSerial, int retryMs) : Message(deviceSerial)
{
    if (retryMs != DefaultRetryInterval)
        setRetryInterval(retryMs);
}

int DeviceCommand::beginRequest(const char *tag, int size)
{
    m_commandTag = QByteArray(tag);
    m_payload.resize(size);
    return 0;
}

SetMeasurementId::SetMeasurementId(quint64 deviceSerial, quint64 measurementId)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_measurementId(measurementId)
{
}

void SetMeasurementId::BeforeComposeHook()
{
    int pos = beginRequest("<SetMeasID>", 8);
    putUInt64BE(m_measurementId, pos);
}

SetDeviceColor::SetDeviceColor(quint64 deviceSerial, int colour)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_colour(colour)
{
}

void SetDeviceColor::BeforeComposeHook()
{
    int pos = beginRequest("<SetDeviceColor>", 4);
    putUInt8(0, pos);
    putUInt8(m_colour >> 16, pos);
    putUInt8(m_colour >> 8, pos);
    putUInt8(m_colour, pos);
}

SetFeature::SetFeature(quint64 deviceSerial, int featureIndex, int value, int retryMs)
    : DeviceCommand(deviceSerial, retryMs != 0 ? retryMs : DefaultRetryInterval), m_featureIndex(featureIndex),
      m_value(value)
{
    // The feature's name appears in the compose and time-out log lines.
    m_label = KorvanHelper::featureToString(quint32(featureIndex));
}

void SetFeature::BeforeComposeHook()
{
    int pos = beginRequest("<SetFeature>", 2);
    putUInt8(m_featureIndex, pos);
    putUInt8(m_value, pos);
}

SetFeatures::SetFeatures(quint64 deviceSerial, quint64 features, int retryMs)
    : DeviceCommand(deviceSerial, retryMs != 0 ? retryMs : DefaultRetryInterval), m_features(features)
{
}

void SetFeatures::BeforeComposeHook()
{
    qCDebug(lcSetup) << " SetFeatures::BeforeComposeHook() ";
    int pos = beginRequest("<SetFeatures>", 8);
    putUInt64BE(m_features, pos);
}

SetBaseFreq::SetBaseFreq(quint64 deviceSerial, int hz) : DeviceCommand(deviceSerial, DefaultRetryInterval), m_hz(hz)
{
}

void SetBaseFreq::BeforeComposeHook()
{
    int pos = beginRequest("<SetBaseFreq>", 2);
    putUInt16BE(m_hz, pos);
}

SetPowerMan::SetPowerMan() : SetPowerMan(0, DEFAULT_POWER_MANAGER) {}

SetPowerMan::SetPowerMan(quint64 deviceSerial, int manager)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_manager(manager)
{
}

void SetPowerMan::BeforeComposeHook()
{
    int pos = beginRequest("<SetPowerMan>", 2);
    putUInt16BE(m_manager, pos);
}

SetTime::SetTime(quint64 deviceSerial, int time) : DeviceCommand(deviceSerial, DefaultRetryInterval), m_time(time) {}

void SetTime::BeforeComposeHook()
{
    int pos = beginRequest("<SetTime>", 4);
    putUInt32BE(quint32(m_time), pos);
}

SetRecStart::SetRecStart(quint64 deviceSerial, int time)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_time(time)
{
}

void SetRecStart::BeforeComposeHook()
{
    int pos = beginRequest("<SetRecStart>", 4);
    putUInt32BE(quint32(m_time), pos);
}

SetRecStop::SetRecStop(quint64 deviceSerial, int time)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_time(time)
{
}

void SetRecStop::BeforeComposeHook()
{
    int pos = beginRequest("<SetRecEnd>", 4);
    putUInt32BE(quint32(m_time), pos);
}

SetBtleAddress::SetBtleAddress(quint64 deviceSerial, quint64 address)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_address(address)
{
}

void SetBtleAddress::BeforeComposeHook()
{
    int pos = beginRequest("<SetBtleAddr>", 8);
    putUInt64BE(m_address, pos);
}

SetHrTimes::SetHrTimes(quint64 deviceSerial, quint8 a, quint8 b, quint8 c, quint8 d)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_times{a, b, c, d}
{
}

void SetHrTimes::BeforeComposeHook()
{
    int pos = beginRequest("<SetHrTimes>", 4);
    for (quint8 t : m_times)
        putUInt8(t, pos);
}

SetIdleOffTime::SetIdleOffTime(quint64 deviceSerial, quint8 value)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_value(value)
{
}

void SetIdleOffTime::BeforeComposeHook()
{
    int pos = beginRequest("<SetIdleOffTime>", 1);
    putUInt8(m_value, pos);
}

SetInactVal::SetInactVal(quint64 deviceSerial, int value)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_value(value)
{
}

void SetInactVal::BeforeComposeHook()
{
    int pos = beginRequest("<SetInactVal>", 4);
    putUInt32BE(quint32(m_value), pos);
}

SetMotionIRQ::SetMotionIRQ(quint64 deviceSerial, int value)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_value(value)
{
}

void SetMotionIRQ::BeforeComposeHook()
{
    int pos = beginRequest("<SetMotionIRQ>", 4);
    putUInt32BE(quint32(m_value), pos);
}

AddTrack::AddTrack(quint64 deviceSerial, int trackId, quint16 downSampling, quint8 visible, quint8 configId)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_trackId(trackId), m_downSampling(downSampling),
      m_visible(visible), m_configId(configId)
{
    qCDebug(lcSetup) << "TrackID:" << trackId << " DSF: " << downSampling << " visible: " << visible
                     << " configID " << configId;
}

void AddTrack::BeforeComposeHook()
{
    // The serial travels in the payload as well as in the frame's addressing.
    int pos = beginRequest("<AddTrack>", 14);
    putUInt64BE(m_deviceSerial, pos);
    putUInt16BE(m_trackId, pos);
    putUInt16BE(m_downSampling, pos);
    putUInt8(m_visible, pos);
    putUInt8(m_configId, pos);
}

Reboot::Reboot(quint64 deviceSerial, int mode) : DeviceCommand(deviceSerial, DefaultRetryInterval), m_mode(mode) {}

void Reboot::BeforeComposeHook()
{
    int pos = beginRequest("<Reboot>", 2);
    putUInt16BE(m_mode, pos);
}

ResetTracks::ResetTracks(quint64 deviceSerial) : DeviceCommand(deviceSerial, DefaultRetryInterval) {}

void ResetTracks::BeforeComposeHook()
{
    beginRequest("<ResetTracks>", 0);
}

StoreSettings::StoreSettings(quint64 deviceSerial) : DeviceCommand(deviceSerial, DefaultRetryInterval) {}

void StoreSettings::BeforeComposeHook()
{
    beginRequest("<StoreSettings>", 0);
}

DeleteMeasurements::DeleteMeasurements(quint64 deviceSerial) : DeviceCommand(deviceSerial, 10000) {}

void DeleteMeasurements::BeforeComposeHook()
{
    beginRequest("<DelMeas>", 0);
}

PowerOff::PowerOff(quint64 deviceSerial) : DeviceCommand(deviceSerial, DefaultRetryInterval) {}

void PowerOff::BeforeComposeHook()
{
    beginRequest("<PowerOff>", 0);
}

StreamPing::StreamPing(quint64 deviceSerial) : DeviceCommand(deviceSerial, DefaultRetryInterval) {}

void StreamPing::BeforeComposeHook()
{
    beginRequest("<StreamPing>", 0);
}

StartBtleScan::StartBtleScan(quint64 deviceSerial) : DeviceCommand(deviceSerial, DefaultRetryInterval) {}

void StartBtleScan::BeforeComposeHook()
{
    beginRequest("<StartBtleScan>", 0);
    m_answerTag = QByteArrayLiteral("<OK>");
}

InvalidMessage::InvalidMessage(quint64 deviceSerial) : DeviceCommand(deviceSerial, 100) {}

void InvalidMessage::BeforeComposeHook()
{
    beginRequest("<FooBarz>", 0);
}

TestMessage::TestMessage(quint64 deviceSerial, const QString &command, const QString &answerTag,
                         const QByteArray &payload, quint16 expectedLength)
    : Message(deviceSerial)
{
    m_commandTag = command.toUtf8();
    m_answerTag = answerTag.toUtf8();
    m_payload = payload;
    m_expectedAnswerLength = expectedLength;
}

void TestMessage::BeforeComposeHook() {}
