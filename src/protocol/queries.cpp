#include "queries.h"

#include "fieldreaders.h"
#include "utils.h"

#include <QDebug>

void DeviceQuery::beginQuery(const char *commandTag, const char *answerTag, int answerLength)
{
    m_commandTag = QByteArray(commandTag);
    m_payload.clear();
    m_answerTag = QByteArray(answerTag);
    m_expectedAnswerLength = answerLength;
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
    m_deviceSerial = serial;
    qDebug() << "Got serialnumber: " << idToHexString(serial);
    return true;
}

void GetState::BeforeComposeHook()
{
    beginQuery("<GetState>", "<SndState>", 1);
}

bool GetState::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    const quint8 state = readUInt8(data, offset);
    emit gotDeviceState(m_deviceSerial, DeviceStates::DeviceState(state));
    return true;
}

void GetFirmware::BeforeComposeHook()
{
    beginQuery("<GetFirmware>", "<SndFirmware>", 16);
}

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

void GetBatVoltage::BeforeComposeHook()
{
    beginQuery("<GetBatVoltage>", "<SndBatVoltage>", 2);
}

bool GetBatVoltage::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint16 voltage = readUInt16BE(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got BatVoltage: " << voltage;
    emit gotBatVoltage(m_deviceSerial, voltage);
    return true;
}

void GetIsCharging::BeforeComposeHook()
{
    beginQuery("<GetIsCharging>", "<SndIsCharging>", 1);
}

bool GetIsCharging::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint8 flag = readUInt8(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got IsCharging: " << flag;
    emit gotIsCharging(m_deviceSerial, flag != 0);
    return true;
}

void GetChgCurrent::BeforeComposeHook()
{
    beginQuery("<GetChgCurrent>", "<SndChgCurrent>", 1);
}

bool GetChgCurrent::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint8 current = readUInt8(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got ChgCurrent: " << current;
    emit gotChargingCurrent(m_deviceSerial, current);
    return true;
}

void GetLastAddress::BeforeComposeHook()
{
    beginQuery("<GetLastAddr>", "<SndLastAddr>", 4);
}

bool GetLastAddress::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint32 address = readUInt32BE(data, offset, &ok);
    if (!ok)
        return false;
    emit gotLastAdress(m_deviceSerial, address);
    return true;
}

void GetFeatures::BeforeComposeHook()
{
    beginQuery("<GetFeatures>", "<SndFeatures>", 8);
}

bool GetFeatures::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint64 features = readUInt64BE(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got GetFeatures  " << features;
    emit gotDeviceFeatures(m_deviceSerial, features);
    return true;
}

void GetBtAddress::BeforeComposeHook()
{
    beginQuery("<GetBtAddr>", "<SndBtAddr>", 8);
}

bool GetBtAddress::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint64 address = readUInt64BE(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got bt address: " << idToHexString(address);
    emit gotBtAddress(m_deviceSerial, address);
    return true;
}

void GetDecaEUI::BeforeComposeHook()
{
    beginQuery("<GetDecaEUI>", "<SndDecaEUI>", 8);
}

bool GetDecaEUI::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint64 eui = readUInt64BE(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got GetDecaEUI  " << eui;
    emit gotDecaEUI(m_deviceSerial, eui);
    return true;
}

void GetDecaNID::BeforeComposeHook()
{
    beginQuery("<GetDecaNID>", "<SndDecaNID>", 8);
}

bool GetDecaNID::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint64 nid = readUInt64BE(data, offset, &ok);
    if (!ok)
        return false;
    qDebug() << "Got GetDecaNID  " << nid;
    emit gotDecaNID(m_deviceSerial, nid);
    return true;
}

void GetConnectedInterfaces::BeforeComposeHook()
{
    beginQuery("<GetConnected>", "<SndConnected>", 1);
}

bool GetConnectedInterfaces::parseAnswerPayload(const QByteArray &data, int start, int)
{
    quint64 offset = quint64(start);
    bool ok = false;
    const quint8 flags = readUInt8(data, offset, &ok);
    if (!ok)
        return false;
    emit gotConnectedInterfaces(m_deviceSerial, flags);
    return true;
}
