#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class BluetoothTag;
class QTimer;

// Turns beacon observations into a moving average per tag and into enter and
// leave events for two zones: next to the anchor and in the same room.
// Enter and leave are signalled when a tag crosses a threshold, not on every
// update. Not thread-safe: observations must reach it as queued calls, and
// init must run in its own thread first.
class ProximityDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr int UpdateIntervalMs = 300;
    // Caps on what peers can make it hold; a tag beyond the cap is ignored
    // until another one is forgotten, and a tag keeps its newest samples.
    static constexpr int MaxTags = 256;
    static constexpr int MaxSamplesPerTag = 1024;
    static constexpr int MaxTagTextLength = 64;
    static constexpr qint8 NoSignal = -127;

    explicit ProximityDetector(QObject *parent = nullptr);
    ~ProximityDetector() override;

    // Thresholds in dBm: at or above, a tag is in that zone.
    void setThresholds(qint8 next, qint8 room);
    qint8 nextThreshold() const { return m_nextThreshold; }
    qint8 roomThreshold() const { return m_roomThreshold; }
    QSet<QString> nextSet() const { return m_nextSet; }
    QSet<QString> roomSet() const { return m_roomSet; }
    int trackedTagCount() const { return m_samples.size(); }
    // The mean RSSI of a tag's samples no older than the averaging window
    // before nowMs (older ones are dropped); NoSignal when none is left.
    double average(const QString &tag, qint64 nowMs);
    // The last update's average of a tag (NoSignal when it has none).
    qint8 lastAverage(const QString &tag) const;

signals:
    void newRoomLevelProximity(QString tag);
    void newNextProximity(QString tag);
    void nextProximityGone(QString tag);
    void roomLevelProximityGone(QString tag);
    void updateTagList();

public slots:
    void newRSSI(QString MacAnchor, QString MacTag, quint64 timeStamp, qint8 RSSI);
    void newRSSI(QString MacTag, quint64 timeStamp, qint8 RSSI);
    void unknownRSSI(QString MacTag, QString TagName, quint64 timeStamp, qint8 RSSI);
    void init();
    void removeUnknown(QString MacTag);
    QList<QObject *> getUnknownTags();
    QList<QObject *> getTagListSortedByProximity();
    QList<BluetoothTag *> getCurrentBtTags();
    void update();
    // One update as at the given time (ms since the epoch).
    void updateAt(qint64 nowMs);

private:
    void applyThresholds(const QString &tag, qint8 average);
    void forget(const QString &tag);

    QMap<QString, BluetoothTag *> m_currentTags;
    QMap<QString, BluetoothTag *> m_unknownTags;
    QHash<QString, QMap<qint64, qint8>> m_samples;
    QHash<QString, qint8> m_averages;
    QSet<QString> m_nextSet;
    QSet<QString> m_roomSet;
    qint8 m_nextThreshold = -70;
    qint8 m_roomThreshold = -80;
    QTimer *m_timer = nullptr;
};
