#pragma once

#include "message.h"

// The device's plain set commands: one frame out, "<OK>" back (no answer
// payload). Every constructor takes the device serial first. Most commands
// send one big-endian number, so they share one compose step (ValueCommand)
// and differ only in tag, width and retry interval.

class DeviceCommand : public Message
{
    Q_OBJECT
protected:
    DeviceCommand(quint64 deviceSerial, int retryMs);
    // Sets the command tag, resizes the payload to size bytes and returns the write position 0.
    int beginRequest(const char *tag, int size);
};

// A command whose payload is one number of width bytes (0: no payload).
class ValueCommand : public DeviceCommand
{
    Q_OBJECT
public:
    void BeforeComposeHook() override;

protected:
    ValueCommand(quint64 deviceSerial, const char *tag, quint64 value, int width,
                 int retryMs = DefaultRetryInterval);

private:
    const char *m_tag;
    quint64 m_value;
    int m_width;
};

class SetMeasurementId : public ValueCommand
{
    Q_OBJECT
public:
    SetMeasurementId(quint64 deviceSerial, quint64 measurementId);
};

class SetDeviceColor : public DeviceCommand
{
    Q_OBJECT
public:
    // colour as 0xRRGGBB
    SetDeviceColor(quint64 deviceSerial, int colour);
    void BeforeComposeHook() override;

private:
    int m_colour;
};

class SetFeature : public DeviceCommand
{
    Q_OBJECT
public:
    SetFeature(quint64 deviceSerial, int featureIndex, int value, int retryMs = 0);
    void BeforeComposeHook() override;
    int featureIndex() const { return m_featureIndex; }
    int value() const { return m_value; }

private:
    int m_featureIndex;
    int m_value;
};

class SetFeatures : public ValueCommand
{
    Q_OBJECT
public:
    SetFeatures(quint64 deviceSerial, quint64 features, int retryMs = 0);
    void BeforeComposeHook() override;
};

// Base sampling frequency in Hz (low 16 bits).
class SetBaseFreq : public ValueCommand
{
    Q_OBJECT
public:
    SetBaseFreq(quint64 deviceSerial, int hz);
};

class SetPowerMan : public ValueCommand
{
    Q_OBJECT
public:
    enum PowerManagers
    {
        DEFAULT_POWER_MANAGER = 0,
        BIKE_POWER_MANAGER = 1
    };
    Q_ENUM(PowerManagers)

    // Default construction serves the QML type that exposes the enumeration.
    SetPowerMan();
    SetPowerMan(quint64 deviceSerial, int manager);
};

// The three time commands send seconds since 1970-01-01 UTC as 4 bytes.
class SetTime : public ValueCommand
{
    Q_OBJECT
public:
    SetTime(quint64 deviceSerial, int time);
};

class SetRecStart : public ValueCommand
{
    Q_OBJECT
public:
    SetRecStart(quint64 deviceSerial, int time);
};

class SetRecStop : public ValueCommand
{
    Q_OBJECT
public:
    SetRecStop(quint64 deviceSerial, int time);
};

// Bluetooth Low Energy address of the heart-rate belt to use.
class SetBtleAddress : public ValueCommand
{
    Q_OBJECT
public:
    SetBtleAddress(quint64 deviceSerial, quint64 address);
};

// Heart-rate belt timing values, sent a, b, c, d.
class SetHrTimes : public ValueCommand
{
    Q_OBJECT
public:
    SetHrTimes(quint64 deviceSerial, quint8 a, quint8 b, quint8 c, quint8 d);
};

class SetIdleOffTime : public ValueCommand
{
    Q_OBJECT
public:
    SetIdleOffTime(quint64 deviceSerial, quint8 value);
};

class SetInactVal : public ValueCommand
{
    Q_OBJECT
public:
    SetInactVal(quint64 deviceSerial, int value);
};

class SetMotionIRQ : public ValueCommand
{
    Q_OBJECT
public:
    SetMotionIRQ(quint64 deviceSerial, int value);
};

class AddTrack : public DeviceCommand
{
    Q_OBJECT
public:
    AddTrack(quint64 deviceSerial, int trackId, quint16 downSampling, quint8 visible, quint8 configId);
    void BeforeComposeHook() override;
    int trackId() const { return m_trackId; }
    quint16 downSampling() const { return m_downSampling; }
    bool isVisible() const { return m_visible != 0; }
    quint8 configId() const { return m_configId; }

private:
    int m_trackId;
    quint16 m_downSampling;
    quint8 m_visible;
    quint8 m_configId;
};

// mode 0 restarts into the firmware, 1 into the bootloader.
class Reboot : public ValueCommand
{
    Q_OBJECT
public:
    Reboot(quint64 deviceSerial, int mode);
};

// Commands without payload.
class ResetTracks : public ValueCommand
{
    Q_OBJECT
public:
    explicit ResetTracks(quint64 deviceSerial);
};

class StoreSettings : public ValueCommand
{
    Q_OBJECT
public:
    explicit StoreSettings(quint64 deviceSerial);
};

// Erasing takes the device long, hence the 10 s retry.
class DeleteMeasurements : public ValueCommand
{
    Q_OBJECT
public:
    explicit DeleteMeasurements(quint64 deviceSerial);
};

class PowerOff : public ValueCommand
{
    Q_OBJECT
public:
    explicit PowerOff(quint64 deviceSerial);
};

// Keeps a live stream going.
class StreamPing : public ValueCommand
{
    Q_OBJECT
public:
    explicit StreamPing(quint64 deviceSerial);
};

class StartBtleScan : public ValueCommand
{
    Q_OBJECT
public:
    explicit StartBtleScan(quint64 deviceSerial);
};

// A tag the device does not know, with a 100 ms retry: the test runner sees
// how device and link cope with it.
class InvalidMessage : public ValueCommand
{
    Q_OBJECT
public:
    explicit InvalidMessage(quint64 deviceSerial);
};

// Free-form command of the device test runner: tags and payload as given,
// any answer payload of the expected length is accepted.
class TestMessage : public Message
{
    Q_OBJECT
public:
    TestMessage(quint64 deviceSerial, const QString &command, const QString &answerTag, const QByteArray &payload,
                quint16 expectedLength);
    void BeforeComposeHook() override;
};
