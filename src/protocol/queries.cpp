/*
 * Composes the device queries and decodes their answers. For a numeric query, DeviceQuery sets the
 * tags and length before sending, reads the answer as one number and passes it to deliver(), which
 * narrows it to the signal's type and emits it. GetSerial and GetFirmware decode their answers
 * themselves.
 */
#include "queries.h"

#include "fieldreaders.h"
#include "utils.h"

#include <QDebug>

// Keeps only the tag pointers until the compose hook copies the text, so the tags must outlive the
// query, as string literals do.
DeviceQuery::DeviceQuery(quint64 deviceSerial, const char *commandTag, const char *answerTag, int answerLength)
    : Message(deviceSerial), m_queryTag(commandTag), m_queryAnswerTag(answerTag), m_answerLength(answerLength)
{
}

void DeviceQuery::BeforeComposeHook()
{
    m_commandTag = QByteArray(m_queryTag);
    m_payload.clear();
    m_answerTag = QByteArray(m_queryAnswerTag);
    m_expectedAnswerLength = m_answerLength;
}

bool DeviceQuery::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    // Stays false for a length other than 1, 2, 4 or 8, so such a query fails to parse instead of
    // delivering 0. With length 2, bytes 0x10 0x68 deliver 4200.
    bool ok = false;
    quint64 value = 0;
    switch (m_answerLength) {
    case 1:
        value = readUInt8(data, offset, &ok);
        break;
    case 2:
        value = readUInt16BE(data, offset, &ok);
        break;
    case 4:
        value = readUInt32BE(data, offset, &ok);
        break;
    case 8:
        value = readUInt64BE(data, offset, &ok);
        break;
    default:
        break;
    }
    if (!ok)
        return false;
    deliver(value);
    return true;
}

GetSerial::GetSerial(const QString &linkIdentifier) : Message(linkIdentifier) {}

void GetSerial::BeforeComposeHook()
{
    m_commandTag = QByteArrayLiteral("<GetSerial>");
    m_payload.clear();
    m_answerTag = QByteArrayLiteral("<SndSerial>");
    m_expectedAnswerLength = 8;
}

bool GetSerial::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint64 serial = readUInt64BE(data, offset, &ok);
    if (!ok)
        return false;
    // Assigned only after a complete read, so a failed answer leaves the serial as it was.
    m_deviceSerial = serial;
    qDebug() << "Got serialnumber: " << idToHexString(serial);
    return true;
}

void GetState::deliver(quint64 value)
{
    // Converted without a range check: receivers get whatever byte the device sent.
    emit gotDeviceState(m_deviceSerial, DeviceStates::DeviceState(value));
}

// Replaces the numeric decoding, since 16 bytes of text do not fit a quint64; deliver() is not
// used on this path.
bool GetFirmware::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const QString firmware = readFixedString16(data, offset, &ok);
    if (!ok)
        return false;
    emit gotFirmwareRevision(m_deviceSerial, firmware);
    return true;
}

// The narrowing loses nothing because the constructor asks for 2 bytes. Here and in the other
// deliver() methods, the cast and the signal type have to match the answer length.
void GetBatVoltage::deliver(quint64 value)
{
    qDebug() << "Got BatVoltage: " << value;
    emit gotBatVoltage(m_deviceSerial, quint16(value));
}

void GetIsCharging::deliver(quint64 value)
{
    qDebug() << "Got IsCharging: " << value;
    // Any non-zero byte counts as charging, so 2 gives true as well.
    emit gotIsCharging(m_deviceSerial, value != 0);
}

void GetChgCurrent::deliver(quint64 value)
{
    qDebug() << "Got ChgCurrent: " << value;
    emit gotChargingCurrent(m_deviceSerial, quint8(value));
}

void GetLastAddress::deliver(quint64 value)
{
    emit gotLastAdress(m_deviceSerial, quint32(value));
}

void GetFeatures::deliver(quint64 value)
{
    qDebug() << "Got GetFeatures  " << value;
    emit gotDeviceFeatures(m_deviceSerial, value);
}

void GetBtAddress::deliver(quint64 value)
{
    qDebug() << "Got bt address: " << idToHexString(value);
    emit gotBtAddress(m_deviceSerial, value);
}

void GetDecaEUI::deliver(quint64 value)
{
    qDebug() << "Got GetDecaEUI  " << value;
    emit gotDecaEUI(m_deviceSerial, value);
}

void GetDecaNID::deliver(quint64 value)
{
    qDebug() << "Got GetDecaNID  " << value;
    emit gotDecaNID(m_deviceSerial, value);
}

// Passes the flag byte on as received, without splitting it into links.
void GetConnectedInterfaces::deliver(quint64 value)
{
    emit gotConnectedInterfaces(m_deviceSerial, quint8(value));
}
