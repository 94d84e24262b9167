#include "livepublishworker.h"

#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "tracktypeinfo.h"
#include "utils.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#include <cstring>

LivePublishWorker::LivePublishWorker(QObject *parent) : QObject(parent) {}

QString LivePublishWorker::withdrawnMessage()
{
    return tr("The live data is no longer published: the measurement's data was unloaded or replaced. "
              "Start the stream again to publish the data it holds now.");
}

QByteArray LivePublishWorker::topic(quint64 measurementId, quint64 deviceSerial, quint16 trackId)
{
    return QStringLiteral("korvan/live/%1/%2/%3")
        .arg(idToHexString(measurementId), idToHexString(deviceSerial))
        .arg(trackId)
        .toUtf8();
}

QByteArray LivePublishWorker::payload(const std::vector<quint32> &numbers, const std::vector<double> &values)
{
    QByteArray out(1, char(PayloadVersion));
    size_t i = 0;
    while (i < numbers.size()) {
        size_t end = i + 1;
        while (end < numbers.size() && end - i < size_t(MaxRunSamples) &&
               numbers[end] == numbers[end - 1] + 1)
            ++end;
        char head[6];
        qToBigEndian<quint32>(numbers[i], head);
        qToBigEndian<quint16>(quint16(end - i), head + 4);
        out.append(head, sizeof(head));
        for (size_t k = i; k < end; ++k) {
            quint64 bits;
            std::memcpy(&bits, &values[k], sizeof(bits));
            char value[8];
            qToBigEndian<quint64>(bits, value);
            out.append(value, sizeof(value));
        }
        i = end;
    }
    return out;
}

size_t LivePublishWorker::pieceEnd(const std::vector<quint32> &numbers, size_t from)
{
    constexpr size_t runHead = 6, sampleBytes = 8;
    size_t bytes = 1, end = from, runLength = 0;
    while (end < numbers.size()) {
        const bool newRun =
            end == from || runLength == size_t(MaxRunSamples) || numbers[end] != numbers[end - 1] + 1;
        const size_t cost = sampleBytes + (newRun ? runHead : 0);
        if (bytes + cost > size_t(MaxPayloadBytes) && end > from)
            break;
        bytes += cost;
        runLength = newRun ? 1 : runLength + 1;
        ++end;
    }
    return end;
}

void LivePublishWorker::publishPieces(quint64 measurementId, const QPair<quint64, quint16> &key,
                                      const std::vector<quint32> &numbers, const std::vector<double> &values,
                                      QString *error)
{
    const QByteArray name = topic(measurementId, key.first, key.second);
    size_t from = 0;
    while (from < numbers.size()) {
        const size_t end = pieceEnd(numbers, from);
        const std::vector<quint32> pieceNumbers(numbers.begin() + from, numbers.begin() + end);
        const std::vector<double> pieceValues(values.begin() + from, values.begin() + end);
        if (!m_connection.publish(name, payload(pieceNumbers, pieceValues), error))
            return;
        m_next.insert(key, pieceNumbers.back() + 1);
        from = end;
    }
}

void LivePublishWorker::start(const std::shared_ptr<TrackLease> &lease, quint64 measurementId,
                              const QString &host, int port, int periodMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &LivePublishWorker::publishNew);
    }
    // A stream started again for the same measurement goes on after what was published of it; another
    // measurement starts from its first samples.
    if (measurementId != m_measurementId)
        m_next.clear();
    m_measurementId = measurementId;
    m_lease = lease ? std::move(*lease) : TrackLease();
    m_error.clear();
    if (!m_connection.open(host, port, &m_error)) {
        report();
        return;
    }
    m_running = true;
    m_timer->start(qMax(1, periodMs));
    report();
}

void LivePublishWorker::stop()
{
    if (m_lease.isWithdrawn() && m_running)
        m_error = withdrawnMessage();
    if (m_running) {
        m_timer->stop();
        publishNew();
        QDeadlineTimer drain(TimeScale::scaled(DrainMs));
        while (m_connection.isConnected() && m_connection.acknowledged() < m_connection.queued() &&
               !drain.hasExpired())
            QThread::msleep(5);
        if (m_connection.acknowledged() < m_connection.queued())
            m_error = tr("%1 messages were not acknowledged by the MQTT broker.")
                          .arg(m_connection.queued() - m_connection.acknowledged());
        report();
        m_connection.close();
        m_running = false;
    }
    m_lease.reset();
    report();
    emit stopped();
}

void LivePublishWorker::publishNew()
{
    if (!m_running)
        return;
    m_connection.service();
    if (!m_connection.isConnected()) {
        // Samples wait for the connection; the tracks keep them.
        const QString failure = m_connection.connectionError();
        if (!failure.isEmpty())
            m_error = tr("The MQTT broker is not connected: %1").arg(failure);
        report();
        return;
    }
    // The tracks stay while the read lives; a released measurement's data gives no read (the
    // publisher is told to stop).
    const TrackLease::Read read = m_lease.read();
    if (!read) {
        m_error = withdrawnMessage();
        report();
        return;
    }
    QString error;
    for (TrackList *list : read.lists()) {
        const quint64 serial = list->getDeviceSerial();
        for (Track *track : list->getTracks()) {
            if (!track || track->getSampleKind() != SampleScalar)
                continue;
            const auto key = qMakePair(serial, quint16(track->getTrackId()));
            const quint32 last = track->getMaxSampleNumber();
            const quint32 from = m_next.contains(key) ? m_next.value(key) : track->getMinSampleNumber();
            if (track->getNumberOfSamples() == 0 || last < from)
                continue;
            std::vector<quint32> numbers;
            std::vector<double> values;
            track->readScalarRange(from, last, numbers, values);
            if (numbers.empty())
                continue;
            publishPieces(m_measurementId, key, numbers, values, &error);
        }
    }
    m_error = error;
    report();
}

void LivePublishWorker::report()
{
    emit status(m_connection.isConnected(), m_connection.acknowledged(), m_error);
}
