#pragma once

#include "devicestate.h"

#include "storable.h"

#include <QDateTime>
#include <QString>
#include <QVector3D>

class DeviceCalibrationSource;
class DeviceMeasurementLookup;

// The record of one sensor device the application has met: its identity,
// the values it reported, how it is linked now and a few user settings.
// Kept as "<serial>_<btaddress>.kqd" in the session's "Devices/" folder.
class PebbloDevice : public Storable
{
    Q_OBJECT
public:
    // The states the device reports (the protocol layer defines them); kept
    // here as well so QML reaches them through the record.
    enum DeviceState {
        STATE_INIT = DeviceStates::STATE_INIT,
        STATE_HW_ERROR = DeviceStates::STATE_HW_ERROR,
        STATE_IDLE = DeviceStates::STATE_IDLE,
        STATE_WAIT_RECORD = DeviceStates::STATE_WAIT_RECORD,
        STATE_RUNNING = DeviceStates::STATE_RUNNING,
        STATE_PAUSED = DeviceStates::STATE_PAUSED,
        STATE_LOW_BATTERY = DeviceStates::STATE_LOW_BATTERY,
        STATE_NOT_CONNECTED = DeviceStates::STATE_NOT_CONNECTED
    };
    Q_ENUM(DeviceState)

    enum DecaRole { ROLE_TAG = 0, ROLE_ANCHOR = 1, ROLE_TIMEMASTER = 2 };
    Q_ENUM(DecaRole)

    enum DecaAnchorPosition {
        DECA_ANCHOR_POS_UNDEFINED = 0,
        DECA_ANCHOR_POS_TOP_LEFT = 1,
        DECA_ANCHOR_POS_TOP_CENTER = 2,
        DECA_ANCHOR_POS_TOP_RIGHT = 3,
        DECA_ANCHOR_POS_BOTTOM_LEFT = 4,
        DECA_ANCHOR_POS_BOTTOM_CENTER = 5,
        DECA_ANCHOR_POS_BOTTOM_RIGHT = 6,
        DECA_ANCHOR_POS_BOTTOM_CENTER_TIMEMASTER = 7
    };
    Q_ENUM(DecaAnchorPosition)

    enum HumanDevicePosition {
        HUMAN_POS_UNDEFINED = 0,
        HUMAN_POS_LEFT_HAND = 1,
        HUMAN_POS_RIGHT_HAND = 2,
        HUMAN_POS_RIGHT_FOOT = 3,
        HUMAN_POS_LEFT_SHIN = 4,
        HUMAN_POS_RIGHT_SHIN = 5,
        HUMAN_POS_LEFT_FOOT = 6,
        HUMAN_POS_RIGHT_LEG = 7,
        HUMAN_POS_LEFT_LEG = 8
    };
    Q_ENUM(HumanDevicePosition)

    // Feature bit 19: the device's Bluetooth is enabled.
    static constexpr quint64 BluetoothEnabledMask = 0x80000;

    explicit PebbloDevice(QObject *parent = nullptr);
    // Saves the new record at once when the serial is not 0.
    PebbloDevice(quint64 serial, const QString &btAddress, QObject *parent = nullptr);

    // ---- Storable ----
    // The serial as lower-case hexadecimal text.
    QString label() override;
    // "<serial hex>_<bt address>", sanitised.
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override { return QStringLiteral("Device"); }
    QString extension() override { return QStringLiteral("kqd"); }
    QString cloudSubfolder() override { return QStringLiteral("Devices/"); }
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    // The record alone, in the stored format (also embedded in kit files).
    void writeRecord(QDataStream &stream) const;
    // Reads a record written by writeRecord (any older version) into this
    // object; false when the stream is damaged or the version is unknown.
    bool readRecord(QDataStream &stream);

    PebbloDevice *clone() const;

    // ---- Getters ----
    quint64 getSerial() const { return m_serial; }
    QString getSerialString() const;
    QString getBtAddress() const { return m_btAddress; }
    QString getUsbPort() const { return m_usbPort; }
    QString getFirmware() const { return m_firmware; }
    QString getLabel() const { return m_label; }
    QString getReservedText1() const { return m_reserved1; }
    QString getReservedText2() const { return m_reserved2; }
    quint64 getDecaNID() const { return m_decaNID; }
    quint64 getDecaEUI() const { return m_decaEUI; }
    quint8 getDecaRole() const { return m_decaRole; }
    quint8 getDecaAddress() const;
    quint64 getFeatures() const { return m_features; }
    quint8 getDevicePosition() const { return m_devicePosition; }
    QVector3D getLocation() const { return m_location; }
    QDateTime getLastCalibration() const { return m_lastCalibration; }
    int getState() const { return m_state; }
    QString getStateString() const;
    quint16 getBatteryVoltage() const { return m_batteryVoltage; }
    quint8 getMemoryLevel() const { return m_memoryLevel; }
    qint8 getWifiQuality() const;
    double getPingTime() const { return m_pingTime; }
    bool isCharging() const { return m_charging; }
    quint8 getChargingCurrent() const;
    bool isOnline() const { return m_online; }
    bool isUsbConnected() const { return m_usbConnected; }
    bool isBtConnected() const { return m_btConnected; }
    bool isWifiConnected() const { return m_wifiConnected; }
    QString getBtIdentification() const;

    // ---- Setters ----
    void setUsbConnected(bool connected);
    void setBtConnected(bool connected);
    void setWifiConnected(bool connected);
    void setBatteryVoltage(quint16 millivolt);
    void setMemoryLevel(quint8 percent);
    void setCharging(bool charging);
    void setChargingCurrent(quint8 milliampere);
    void setLocation(const QVector3D &location);
    void setFirmware(const QString &firmware);
    void setDecaNID(quint64 nid);
    void setDecaEUI(quint64 eui);
    void setLabel(const QString &label);
    void setDevicePosition(quint8 position);
    void setBtAddress(const QString &address);
    void setSerial(quint64 serial);
    void setState(int state);
    void setOnline(bool online);
    void setFeatures(quint64 features);
    void setMemoryLevelFromAddress(quint32 lastAddress);

    // The services a record asks; none set means "no measurements model"
    // and "never calibrated".
    static void setMeasurementLookup(DeviceMeasurementLookup *lookup);
    static void setCalibrationSource(DeviceCalibrationSource *source);

    Q_INVOKABLE QObject *getMeasurementsOnDeviceModel();

public slots:
    // Refuses (false) while the serial is 0.
    bool saveToDisk() override;
    void updateLastCalibration();
    void newWifiLinkQuality(qint8 quality);
    void newPingTime(double time);

signals:
    void loadedDeviceFromDisk(PebbloDevice *loadedDevice);
    void foundKnownBluetoothAddress(quint64 btAddress, quint64 deviceSerial);
    void connected(PebbloDevice *device);
    void disconnected(PebbloDevice *device);
    void newDeviceState(PebbloDevice::DeviceState state);
    void deviceIdle();
    void deviceRunning();

private:
    void announceLoaded(Storable *loaded) override;
    void changed() { emit volatileChanged(this); }

    // The file that holds the record now. A save under a new name (the
    // serial or address changed) removes it only once the new file is
    // written, so a failed save never loses the record.
    QString m_savedPath;

    bool m_usbConnected = false;
    bool m_btConnected = false;
    bool m_wifiConnected = false;
    QString m_btAddress = QStringLiteral("-");
    QString m_usbPort = QStringLiteral("-");
    QString m_firmware = QStringLiteral("0");
    QString m_label = QStringLiteral("-");
    QString m_reserved1 = QStringLiteral("-");
    QString m_reserved2 = QStringLiteral("-");
    quint64 m_decaNID = 0;
    quint64 m_decaEUI = 0;
    quint8 m_decaRole = ROLE_TAG;
    quint64 m_features = 0;
    quint8 m_devicePosition = HUMAN_POS_UNDEFINED;
    QVector3D m_location;
    QDateTime m_lastCalibration;
    int m_state = STATE_NOT_CONNECTED;
    quint64 m_serial = 0;
    quint16 m_batteryVoltage = 4000;
    quint8 m_memoryLevel = 0;
    qint8 m_wifiQuality = 0;
    double m_pingTime = 0;
    bool m_charging = false;
    quint8 m_chargingCurrent = 0;
    bool m_online = false;
};

// The record in its stored form, as data-logger kits embed it.
QDataStream &operator<<(QDataStream &stream, const PebbloDevice &device);
// Reads a record into a new object (null when the stream is damaged).
QDataStream &operator>>(QDataStream &stream, PebbloDevice *&device);
