#pragma once

#include "devicestate.h"
#include "message.h"

// The device's queries: one frame out, the answer tag with a fixed number of
// payload bytes back. Each decodes its value and emits a got... signal with
// the device serial first; a failed query emits nothing.

// Shared steps of the queries: the compose hook sets command tag, answer tag
// and answer length; a numeric query's answer is one big-endian number of
// that length, handed to deliver().
class DeviceQuery : public Message
{
    Q_OBJECT
public:
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;

protected:
    DeviceQuery(quint64 deviceSerial, const char *commandTag, const char *answerTag, int answerLength);
    // Emits the query's result signal.
    virtual void deliver(quint64 value) = 0;

private:
    const char *m_queryTag;
    const char *m_queryAnswerTag;
    int m_answerLength;
};

// The identification query that the link manager sends on a new link. It
// has no meta-object of its own and keeps number 0 until answered; the
// answer's serial becomes its own device serial.
class GetSerial : public Message
{
public:
    explicit GetSerial(const QString &linkIdentifier);
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
};

class GetState : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetState(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetState>", "<SndState>", 1) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotDeviceState(quint64 deviceSerial, DeviceStates::DeviceState state);
};

class GetFirmware : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetFirmware(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetFirmware>", "<SndFirmware>", 16) {}
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;

protected:
    void deliver(quint64) override {}
signals:
    void gotFirmwareRevision(quint64 deviceSerial, QString firmwareRevision);
};

class GetBatVoltage : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetBatVoltage(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetBatVoltage>", "<SndBatVoltage>", 2) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotBatVoltage(quint64 deviceSerial, quint16 batVoltage);
};

class GetIsCharging : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetIsCharging(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetIsCharging>", "<SndIsCharging>", 1) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotIsCharging(quint64 deviceSerial, bool isCharging);
};

class GetChgCurrent : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetChgCurrent(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetChgCurrent>", "<SndChgCurrent>", 1) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotChargingCurrent(quint64 deviceSerial, quint8 chargingCurrent);
};

// The packed flash address of the last page the device wrote.
class GetLastAddress : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetLastAddress(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetLastAddr>", "<SndLastAddr>", 4) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotLastAdress(quint64 deviceSerial, quint32 lastAdress);
};

class GetFeatures : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetFeatures(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetFeatures>", "<SndFeatures>", 8) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotDeviceFeatures(quint64 deviceSerial, quint64 deviceFeatures);
};

class GetBtAddress : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetBtAddress(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetBtAddr>", "<SndBtAddr>", 8) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotBtAddress(quint64 deviceSerial, quint64 btAddress);
};

class GetDecaEUI : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetDecaEUI(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetDecaEUI>", "<SndDecaEUI>", 8) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotDecaEUI(quint64 deviceSerial, quint64 decaEUI);
};

class GetDecaNID : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetDecaNID(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetDecaNID>", "<SndDecaNID>", 8) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotDecaNID(quint64 deviceSerial, quint64 decaNID);
};

// Flags of the device's connected links.
class GetConnectedInterfaces : public DeviceQuery
{
    Q_OBJECT
public:
    explicit GetConnectedInterfaces(quint64 deviceSerial) : DeviceQuery(deviceSerial, "<GetConnected>", "<SndConnected>", 1) {}

protected:
    void deliver(quint64 value) override;
signals:
    void gotConnectedInterfaces(quint64 deviceSerial, quint8 connectedInterfaces);
};
