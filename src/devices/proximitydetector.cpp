/*
 * Collects signal readings per tag and turns them, on a timer, into averages, a sorted tag list
 * and zone signals. newRSSI only stores samples; updateAt later averages them, adjusts the current
 * tags, lets applyThresholds signal the zone changes and forgets tags that have gone silent.
 * Unknown tags take a separate path without averaging or timer: unknownRSSI keeps one object per
 * address until removeUnknown takes it out.
 */
#include "proximitydetector.h"

#include "bluetoothtag.h"
#include "settingvalue.h"
#include "timescale.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

ProximityDetector::ProximityDetector(QObject *parent) : QObject(parent) {}

// The tags are children of the detector: QML never takes them over, and they
// end with it.
ProximityDetector::~ProximityDetector() = default;

void ProximityDetector::setThresholds(qint8 next, qint8 room)
{
    m_nextThreshold = next;
    m_roomThreshold = room;
}

void ProximityDetector::init()
{
    // Read on every call, so calling init again refreshes the thresholds while the running timer
    // is kept. The values are narrowed to qint8 and must lie within -128 to 127.
    setThresholds(qint8(intSettingOr("Proximity/thresholdNextProximity", -70)),
                  qint8(intSettingOr("Proximity/thresholdRoomLevelProximity", -80)));
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(TimeScale::scaled(UpdateIntervalMs));
    connect(m_timer, &QTimer::timeout, this, &ProximityDetector::update);
    m_timer->start();
}

// The anchor is dropped, so readings of one tag from several anchors share a single series.
void ProximityDetector::newRSSI(QString MacAnchor, QString MacTag, quint64 timeStamp, qint8 RSSI)
{
    Q_UNUSED(MacAnchor)
    newRSSI(MacTag, timeStamp, RSSI);
}

void ProximityDetector::newRSSI(QString MacTag, quint64 timeStamp, qint8 RSSI)
{
    if (MacTag.size() > MaxTagTextLength)
        return;
    auto it = m_samples.find(MacTag);
    if (it == m_samples.end()) {
        // The cap stops new tags only; those already tracked still receive samples when the table
        // is full.
        if (m_samples.size() >= MaxTags)
            return;
        it = m_samples.insert(MacTag, {});
    }
    // The time is the key, in milliseconds as in average. Two readings of a tag with the same time
    // count once, and the later call wins.
    it->insert(qint64(timeStamp), RSSI);
    while (it->size() > MaxSamplesPerTag)
        it->erase(it->begin());
}

void ProximityDetector::unknownRSSI(QString MacTag, QString TagName, quint64 timeStamp, qint8 RSSI)
{
    if (MacTag.size() > MaxTagTextLength)
        return;
    BluetoothTag *tag = m_unknownTags.value(MacTag);
    if (!tag) {
        if (m_unknownTags.size() >= MaxTags)
            return;
        tag = new BluetoothTag(this);
        m_unknownTags.insert(MacTag, tag);
    }
    tag->setAddress(MacTag);
    // An observation without a name keeps the name learnt earlier.
    if (!TagName.isEmpty())
        tag->setName(TagName.left(MaxTagTextLength));
    tag->setTimeStamp(timeStamp);
    tag->setRSSI(RSSI);
}

void ProximityDetector::removeUnknown(QString MacTag)
{
    if (BluetoothTag *tag = m_unknownTags.take(MacTag))
        tag->deleteLater();
}

QList<QObject *> ProximityDetector::getUnknownTags()
{
    QList<BluetoothTag *> tags = m_unknownTags.values();
    const quint64 now = quint64(QDateTime::currentSecsSinceEpoch());
    // One fixed time, in seconds, serves the whole sort, so the order cannot shift between
    // comparisons. Equal tags stay in address order.
    std::stable_sort(tags.begin(), tags.end(), [now](const BluetoothTag *a, const BluetoothTag *b) {
        return BluetoothTag::unknownBefore(a, b, now);
    });
    QList<QObject *> result;
    for (BluetoothTag *tag : qAsConst(tags))
        result.append(tag);
    return result;
}

QList<QObject *> ProximityDetector::getTagListSortedByProximity()
{
    QList<BluetoothTag *> tags = m_currentTags.values();
    std::stable_sort(tags.begin(), tags.end(), BluetoothTag::proximityBefore);
    QList<QObject *> result;
    for (BluetoothTag *tag : qAsConst(tags))
        result.append(tag);
    return result;
}

QList<BluetoothTag *> ProximityDetector::getCurrentBtTags()
{
    return m_currentTags.values();
}

// Removes expired samples as it goes, which is how a silent tag's series becomes empty for
// updateAt. With nowMs 10000 and a window of 2000, a sample at 8000 stays and one at 7999 goes.
double ProximityDetector::average(const QString &tag, qint64 nowMs)
{
    const auto it = m_samples.find(tag);
    if (it == m_samples.end())
        return NoSignal;
    qint64 window = intSettingOr("Proximity/mSecsToAverage", 2000);
    if (window < 0)
        window = 2000;
    // Samples are kept in time order: the old ones lead.
    while (!it->isEmpty() && it->firstKey() < nowMs - window)
        it->erase(it->begin());
    if (it->isEmpty())
        return NoSignal;
    double sum = 0;
    for (const qint8 value : qAsConst(*it))
        sum += value;
    return sum / it->size();
}

qint8 ProximityDetector::lastAverage(const QString &tag) const
{
    return m_averages.value(tag, NoSignal);
}

void ProximityDetector::update()
{
    updateAt(QDateTime::currentMSecsSinceEpoch());
}

void ProximityDetector::updateAt(qint64 nowMs)
{
    bool listChanged = false;
    // A copy of the keys, because forget removes entries from m_samples during the loop.
    const QStringList tags = m_samples.keys();
    for (const QString &name : tags) {
        // A mean of -70.9 becomes -70 and so still meets a threshold of -70.
        const qint8 avg = qint8(average(name, nowMs)); // truncated towards zero
        m_averages.insert(name, avg);
        if (BluetoothTag *tag = m_currentTags.value(name)) {
            // Silence gives NoSignal, not 0, so a silent tag passes through here and is taken off
            // the list by forget below.
            if (avg != 0) {
                tag->setRSSI(avg);
            } else {
                m_currentTags.remove(name);
                tag->deleteLater();
                listChanged = true;
            }
        } else if (avg != 0) {
            m_currentTags.insert(name, new BluetoothTag(name, 0, avg, this));
            listChanged = true;
        }
        applyThresholds(name, avg);
        // A tag no longer heard has left both zones now; it is forgotten, so
        // the caps leave room for tags that come later.
        if (m_samples.value(name).isEmpty()) {
            forget(name);
            listChanged = true;
        }
    }
    // Sent once per update, after the zone signals; a changed RSSI alone does not trigger it.
    if (listChanged)
        emit updateTagList();
}

// The sets remember who is inside, so only changes are signalled. With limits -70 and -80,
// averages of -85, -75, -68 and -75 give nothing, room entered, next entered, next left.
void ProximityDetector::applyThresholds(const QString &tag, qint8 average)
{
    if (average >= m_nextThreshold) {
        if (!m_nextSet.contains(tag)) {
            m_nextSet.insert(tag);
            emit newNextProximity(tag);
        }
    } else if (m_nextSet.remove(tag)) {
        emit nextProximityGone(tag);
    }
    if (average >= m_roomThreshold) {
        if (!m_roomSet.contains(tag)) {
            m_roomSet.insert(tag);
            emit newRoomLevelProximity(tag);
        }
    } else if (m_roomSet.remove(tag)) {
        emit roomLevelProximityGone(tag);
    }
}

// Leaves the zone sets alone, so applyThresholds must have run with the silent average first.
void ProximityDetector::forget(const QString &tag)
{
    m_samples.remove(tag);
    m_averages.remove(tag);
    if (BluetoothTag *object = m_currentTags.take(tag))
        object->deleteLater();
}
