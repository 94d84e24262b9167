/*
 * Turns commands for the devices into a tag and a payload. beginRequest sets the tag and sizes the
 * payload, and BeforeComposeHook fills it byte by byte. Most commands are a ValueCommand, which
 * sends one number of fixed width, or an empty payload for width 0. Those with several fields
 * write their own hook, while TestMessage takes finished parts from its caller.
 */
#include "commands.h"

#include "korvanhelper.h"
#include "logcategories.h"

#include <QDebug>

DeviceCommand::DeviceCommand(quint64 deviceSerial, int retryMs) : Message(deviceSerial)
{
    // When the default is passed, the interval that Message set up is left alone.
    if (retryMs != DefaultRetryInterval)
        setRetryInterval(retryMs);
}

// Returns 0 as the position of the first write. resize() does not initialise new bytes, so the
// hook has to fill exactly the size it asked for.
int DeviceCommand::beginRequest(const char *tag, int size)
{
    m_commandTag = QByteArray(tag);
    m_payload.resize(size);
    return 0;
}

ValueCommand::ValueCommand(quint64 deviceSerial, const char *tag, quint64 value, int width, int retryMs)
    : DeviceCommand(deviceSerial, retryMs), m_tag(tag), m_value(value), m_width(width)
{
}

// Writes the highest byte first: 0x1234 with width 2 goes out as 12 34. With width 0 the shift
// starts at -8 and the loop does not run. The width must not exceed 8, since a 64-bit value cannot
// be shifted by 64 or more.
void ValueCommand::BeforeComposeHook()
{
    int pos = beginRequest(m_tag, m_width);
    for (int shift = 8 * (m_width - 1); shift >= 0; shift -= 8)
        putUInt8(int((m_value >> shift) & 0xFF), pos);
}

SetMeasurementId::SetMeasurementId(quint64 deviceSerial, quint64 measurementId)
    : ValueCommand(deviceSerial, "<SetMeasID>", measurementId, 8)
{
}

SetDeviceColor::SetDeviceColor(quint64 deviceSerial, int colour)
    : DeviceCommand(deviceSerial, DefaultRetryInterval), m_colour(colour)
{
}

void SetDeviceColor::BeforeComposeHook()
{
    // One zero byte, then the colour in three bytes, highest first: 0x112233 is laid out as 00 11
    // 22 33, given that putUInt8 keeps the low byte of its argument.
    int pos = beginRequest("<SetDeviceColor>", 4);
    putUInt8(0, pos);
    putUInt8(m_colour >> 16, pos);
    putUInt8(m_colour >> 8, pos);
    putUInt8(m_colour, pos);
}

// A retryMs of 0 selects the default interval, and SetFeatures treats it the same way.
SetFeature::SetFeature(quint64 deviceSerial, int featureIndex, int value, int retryMs)
    : DeviceCommand(deviceSerial, retryMs != 0 ? retryMs : DefaultRetryInterval), m_featureIndex(featureIndex),
      m_value(value)
{
    // The feature's name appears in the compose and time-out log lines.
    m_label = KorvanHelper::featureToString(quint32(featureIndex));
}

void SetFeature::BeforeComposeHook()
{
    // The index comes before the value: feature 27 switched on gives the bytes 1B 01.
    int pos = beginRequest("<SetFeature>", 2);
    putUInt8(m_featureIndex, pos);
    putUInt8(m_value, pos);
}

SetFeatures::SetFeatures(quint64 deviceSerial, quint64 features, int retryMs)
    : ValueCommand(deviceSerial, "<SetFeatures>", features, 8, retryMs != 0 ? retryMs : DefaultRetryInterval)
{
}

void SetFeatures::BeforeComposeHook()
{
    qCDebug(lcSetup) << " SetFeatures::BeforeComposeHook() ";
    ValueCommand::BeforeComposeHook();
}

// The cast keeps the low 16 bits, so 65536 would be sent as 0.
SetBaseFreq::SetBaseFreq(quint64 deviceSerial, int hz) : ValueCommand(deviceSerial, "<SetBaseFreq>", quint16(hz), 2)
{
}

// Serial 0 is refused by AppController::sendMessage, so a message made this way cannot be sent as
// it stands.
SetPowerMan::SetPowerMan() : SetPowerMan(0, DEFAULT_POWER_MANAGER) {}

SetPowerMan::SetPowerMan(quint64 deviceSerial, int manager)
    : ValueCommand(deviceSerial, "<SetPowerMan>", quint16(manager), 2)
{
}

// The cast to unsigned comes before the widening to 64 bits, so a negative number is not
// sign-extended: -1 is held as FFFFFFFF.
SetTime::SetTime(quint64 deviceSerial, int time) : ValueCommand(deviceSerial, "<SetTime>", quint32(time), 4) {}

SetRecStart::SetRecStart(quint64 deviceSerial, int time)
    : ValueCommand(deviceSerial, "<SetRecStart>", quint32(time), 4)
{
}

SetRecStop::SetRecStop(quint64 deviceSerial, int time) : ValueCommand(deviceSerial, "<SetRecEnd>", quint32(time), 4)
{
}

SetBtleAddress::SetBtleAddress(quint64 deviceSerial, quint64 address)
    : ValueCommand(deviceSerial, "<SetBtleAddr>", address, 8)
{
}

// Packs the four bytes so that a is sent first: 1, 2, 3, 4 become 0x01020304. The casts are needed
// because a quint8 is promoted to a signed int, which a shift by 24 could overflow.
SetHrTimes::SetHrTimes(quint64 deviceSerial, quint8 a, quint8 b, quint8 c, quint8 d)
    : ValueCommand(deviceSerial, "<SetHrTimes>", (quint32(a) << 24) | (quint32(b) << 16) | (quint32(c) << 8) | d, 4)
{
}

SetIdleOffTime::SetIdleOffTime(quint64 deviceSerial, quint8 value)
    : ValueCommand(deviceSerial, "<SetIdleOffTime>", value, 1)
{
}

SetInactVal::SetInactVal(quint64 deviceSerial, int value)
    : ValueCommand(deviceSerial, "<SetInactVal>", quint32(value), 4)
{
}

SetMotionIRQ::SetMotionIRQ(quint64 deviceSerial, int value)
    : ValueCommand(deviceSerial, "<SetMotionIRQ>", quint32(value), 4)
{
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
    // The writes have to add up to the 14 bytes requested above: 8 + 2 + 2 + 1 + 1.
    putUInt64BE(m_deviceSerial, pos);
    putUInt16BE(m_trackId, pos);
    putUInt16BE(m_downSampling, pos);
    putUInt8(m_visible, pos);
    putUInt8(m_configId, pos);
}

Reboot::Reboot(quint64 deviceSerial, int mode) : ValueCommand(deviceSerial, "<Reboot>", quint16(mode), 2) {}

ResetTracks::ResetTracks(quint64 deviceSerial) : ValueCommand(deviceSerial, "<ResetTracks>", 0, 0) {}

StoreSettings::StoreSettings(quint64 deviceSerial) : ValueCommand(deviceSerial, "<StoreSettings>", 0, 0) {}

// Uses a retry interval of 10000 ms in place of the default.
DeleteMeasurements::DeleteMeasurements(quint64 deviceSerial) : ValueCommand(deviceSerial, "<DelMeas>", 0, 0, 10000) {}

PowerOff::PowerOff(quint64 deviceSerial) : ValueCommand(deviceSerial, "<PowerOff>", 0, 0) {}

StreamPing::StreamPing(quint64 deviceSerial) : ValueCommand(deviceSerial, "<StreamPing>", 0, 0) {}

// Its answer tag is the default "<OK>", as for every command here.
StartBtleScan::StartBtleScan(quint64 deviceSerial) : ValueCommand(deviceSerial, "<StartBtleScan>", 0, 0) {}

InvalidMessage::InvalidMessage(quint64 deviceSerial) : ValueCommand(deviceSerial, "<FooBarz>", 0, 0, 100) {}

// Tag, answer tag, payload and expected answer length are taken as given, without any check that
// they fit together.
TestMessage::TestMessage(quint64 deviceSerial, const QString &command, const QString &answerTag,
                         const QByteArray &payload, quint16 expectedLength)
    : Message(deviceSerial)
{
    m_commandTag = command.toUtf8();
    m_answerTag = answerTag.toUtf8();
    m_payload = payload;
    m_expectedAnswerLength = expectedLength;
}

// Empty because the constructor has already set tag and payload, and each resend uses them
// unchanged.
void TestMessage::BeforeComposeHook() {}
