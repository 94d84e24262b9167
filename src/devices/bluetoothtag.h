#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// One Bluetooth Low Energy beacon tag as the screens show it: address, name,
// time of its last report (seconds since the epoch) and signal strength.
class BluetoothTag : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString Name READ name NOTIFY nameChanged)
    Q_PROPERTY(QDateTime LastScan READ lastScan NOTIFY timeChanged)
    Q_PROPERTY(quint64 timeStamp READ timeStamp NOTIFY timeChanged)
    Q_PROPERTY(QString RSSIString READ rssiString NOTIFY rssiChanged)
    Q_PROPERTY(int RSSI READ rssi NOTIFY rssiChanged)
public:
    // Reported less than this long ago, a tag counts as recent.
    static constexpr quint64 RecentSeconds = 3000;

    explicit BluetoothTag(QObject *parent = nullptr);
    BluetoothTag(const QString &address, quint64 timeStamp, qint8 rssi, QObject *parent = nullptr);

    QString address() const { return m_address; }
    QString name() const { return m_name; }
    QDateTime lastScan() const;
    quint64 timeStamp() const { return m_timeStamp; }
    QString rssiString() const { return QString::number(m_rssi); }
    int rssi() const { return m_rssi; }

    void setAddress(const QString &address);
    void setName(const QString &name);
    void setTimeStamp(quint64 timeStamp);
    void setRSSI(qint8 rssi);

    // Stronger first.
    static bool proximityBefore(const BluetoothTag *a, const BluetoothTag *b);
    // Beacons of the known makes first, then those reported recently, then
    // the weaker signal. nowSeconds: the current time, seconds since the epoch.
    static bool unknownBefore(const BluetoothTag *a, const BluetoothTag *b, quint64 nowSeconds);

signals:
    void addressChanged();
    void nameChanged();
    void timeChanged();
    void rssiChanged();

private:
    bool isKnownMake() const;
    bool isRecent(quint64 nowSeconds) const;

    QString m_address;
    QString m_name;
    quint64 m_timeStamp = 0;
    int m_rssi = 0;
};
