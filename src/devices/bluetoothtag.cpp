/*
 * Carries the values of one tag for display and supplies the orderings for sorting lists of tags.
 * The setters store and emit without comparing, so bound views refresh even on an equal value.
 */
#include "bluetoothtag.h"

BluetoothTag::BluetoothTag(QObject *parent) : QObject(parent) {}

BluetoothTag::BluetoothTag(const QString &address, quint64 timeStamp, qint8 rssi, QObject *parent)
    : QObject(parent), m_address(address), m_timeStamp(timeStamp), m_rssi(rssi)
{
}

QDateTime BluetoothTag::lastScan() const
{
    // The stamp counts seconds, while BeaconReceiver reports milliseconds, so a value from there
    // has to be converted first.
    return QDateTime::fromSecsSinceEpoch(qint64(m_timeStamp));
}

void BluetoothTag::setAddress(const QString &address)
{
    m_address = address;
    emit addressChanged();
}

void BluetoothTag::setName(const QString &name)
{
    m_name = name;
    emit nameChanged();
}

void BluetoothTag::setTimeStamp(quint64 timeStamp)
{
    m_timeStamp = timeStamp;
    emit timeChanged();
}

void BluetoothTag::setRSSI(qint8 rssi)
{
    m_rssi = rssi;
    emit rssiChanged();
}

bool BluetoothTag::isKnownMake() const
{
    return m_name.contains(QLatin1String("MiniBeacon")) || m_name.contains(QLatin1String("BlueUp"));
}

// With nowSeconds at 10000, a stamp of 7001 is 2999 old and recent; 7000 is 3000 old and not.
bool BluetoothTag::isRecent(quint64 nowSeconds) const
{
    // Unsigned on purpose: a time stamp in the future does not count as recent.
    return nowSeconds - m_timeStamp < RecentSeconds;
}

bool BluetoothTag::proximityBefore(const BluetoothTag *a, const BluetoothTag *b)
{
    return a->m_rssi > b->m_rssi;
}

// One sort needs the same nowSeconds for all its comparisons, or a tag could change group midway.
bool BluetoothTag::unknownBefore(const BluetoothTag *a, const BluetoothTag *b, quint64 nowSeconds)
{
    if (a->isKnownMake() != b->isKnownMake())
        return a->isKnownMake();
    if (a->isRecent(nowSeconds) != b->isRecent(nowSeconds))
        return a->isRecent(nowSeconds);
    return a->m_rssi < b->m_rssi;
}
