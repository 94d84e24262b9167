#pragma once

#include "mqttconnection.h"
#include "tracklease.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <memory>
#include <vector>

class Track;

// The publisher's work in its own thread: every period it reads, under its lease on the measurement's
// tracks, the samples of the scalar tracks that were not published yet and sends them to the broker in
// messages of at most MaxPayloadBytes (topics and payload in the README:
// "korvan/live/<measurement>/<device>/<track id>", version byte 1 then runs of first sample number (u32),
// count (u16) and that many IEEE 754 doubles, all big-endian). A message's samples count as published
// once the library queued it; what it refused is sent again at the next period. Samples whose chunk
// could not be read when their turn came are tried again every period and sent once they can be
// read; meanwhile, and when the stream stops without them, the status says so.
class LivePublishWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 PayloadVersion = 1;
    // Samples of one run at most, so that a backlog after a broker outage goes out in pieces.
    static constexpr int MaxRunSamples = 4096;
    // Payload bytes of one message at most. Brokers drop larger messages than they take after
    // acknowledging them (MQTT 3.1.1 announces no limit), so a backlog goes out in pieces that
    // brokers and cloud services take in their usual configurations.
    static constexpr int MaxPayloadBytes = 32 * 1024;
    // How long a stop waits for the broker to acknowledge what was sent (scaled by TimeScale).
    static constexpr int DrainMs = 3000;

    explicit LivePublishWorker(QObject *parent = nullptr);

    // Why the stream stopped when the measurement's data was released under it.
    static QString withdrawnMessage();
    static QByteArray topic(quint64 measurementId, quint64 deviceSerial, quint16 trackId);
    // Samples given by ascending number: runs of consecutive numbers, MaxRunSamples each at most.
    static QByteArray payload(const std::vector<quint32> &numbers, const std::vector<double> &values);
    // The end of the piece that starts at `from`: as many samples as one payload of at most
    // MaxPayloadBytes holds.
    static size_t pieceEnd(const std::vector<quint32> &numbers, size_t from);

public slots:
    // lease: on all the measurement's tracks; once withdrawn, nothing more is read.
    void start(const std::shared_ptr<TrackLease> &lease, quint64 measurementId, const QString &host, int port,
               int periodMs);
    // A last publication of what is new, then the connection ends once the broker acknowledged it
    // (or DrainMs passed).
    void stop();
    void publishNew();

signals:
    // connected, messages acknowledged by the broker, the last error (empty while none).
    void status(bool connected, quint64 acknowledged, QString error);
    void stopped();

private:
    using Key = QPair<quint64, quint16>;
    using Ranges = QVector<QPair<quint32, quint32>>;

    void report();
    // Publishes the samples piece by piece; stops at the first refusal. How many were queued.
    size_t publishPieces(const QByteArray &topic, const std::vector<quint32> &numbers,
                         const std::vector<double> &values, QString *error);
    // The samples of the track not published yet: those left unread earlier, then the new ones. A
    // piece the broker refuses, and what follows it, goes at the next period.
    void publishTrack(Track *track, const Key &key, QString *error);
    // What the status says of samples that could not be read (empty when there are none).
    QString unreadText() const;

    MqttConnection m_connection;
    QTimer *m_timer = nullptr;
    TrackLease m_lease;
    quint64 m_measurementId = 0;
    // Per device and track: the next sample number to publish, and the ranges below it whose chunk
    // could not be read (in order).
    QHash<Key, quint32> m_next;
    QHash<Key, Ranges> m_unread;
    QString m_error;
    bool m_running = false;
};
