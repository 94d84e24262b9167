#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DeviceManager;
class Measurement;
class MeasurementController;

// The cardio edition's shirt: the registered device whose Bluetooth address is the one in
// "Cardio/deviceAddress", and the measurement its live data goes into. The measurement is made on
// the first start of a recording; it holds the shirt's ECG tracks (announced by the shirt's stream)
// and, under the host's own serial, the host's acceleration tracks, which stay empty on a machine
// without a motion sensor. Lives in the GUI thread.
class CardioShirt : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(QString address READ address NOTIFY serialNumberChanged)
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
    Q_PROPERTY(Measurement *Measurement READ measurement NOTIFY measurementChanged)
    Q_PROPERTY(bool hostMotionSensor READ hasHostMotionSensor CONSTANT)
public:
    CardioShirt(DeviceManager *devices, MeasurementController *measurements, QObject *parent = nullptr);

    // The shirt's serial in hexadecimal while a registered device has the address; else empty.
    QString serialNumber() const;
    quint64 serial() const { return m_serial; }
    // The address as set; empty when the setting holds none.
    QString address() const { return m_address; }
    bool isOnline() const;
    Measurement *measurement() const { return m_measurement.data(); }
    // This build reads no motion sensor of the host: its acceleration tracks stay empty.
    bool hasHostMotionSensor() const { return false; }
    // The host's own serial, under which its tracks are kept.
    static quint64 hostSerial();

    // The shirt's measurement, made now (this edition's type, listed and stored) when there is none.
    // Null when it could not be stored; where its save is only queued, a failure is told later (the
    // hub's error) and the next call makes a new one.
    Measurement *ensureMeasurement();

    // A Bluetooth address as a number: "00:80:25:4b:4b:cf", "00-80-..." or plain hexadecimal digits
    // (as the device reports it). False for anything else or an address of 0.
    static bool addressValue(const QString &text, quint64 *value);

public slots:
    // Reads the address setting again and looks the shirt up in the registry.
    void refresh();

signals:
    void serialNumberChanged();
    void onlineChanged();
    void measurementChanged();

private:
    // A save of the shirt's measurement that was queued has failed.
    void measurementNotStored(Measurement *measurement);

    DeviceManager *m_devices;
    MeasurementController *m_measurements;
    QPointer<Measurement> m_measurement;
    QString m_address;
    quint64 m_serial = 0;
    bool m_online = false;
};
