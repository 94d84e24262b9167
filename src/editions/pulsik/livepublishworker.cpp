/*
 * Sends the scalar samples of one measurement to an MQTT broker at a fixed period. A start takes
 * over the lease, opens the connection and arms a timer; each tick takes a read from the lease and
 * walks the tracks, whose new samples are read, cut into pieces, encoded and queued. Progress is
 * kept per device and track in m_next and m_unread and outlives a stop, so a later start for the
 * same measurement continues there. A stop publishes once more, waits a limited time for
 * acknowledgements, then closes the connection and gives the lease back.
 */
#include "livepublishworker.h"

#include "track.h"
#include "tracklist.h"
#include "tracktypeinfo.h"
#include "utils.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <climits>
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

// Both vectors run in parallel: values[k] belongs to numbers[k]. Numbers 5, 6, 7, 10 give a run
// (5, count 3) and a run (10, count 1), so 1 + (6 + 24) + (6 + 8) = 45 bytes.
QByteArray LivePublishWorker::payload(const std::vector<quint32> &numbers, const std::vector<double> &values)
{
    QByteArray out(1, char(PayloadVersion));
    size_t i = 0;
    while (i < numbers.size()) {
        size_t end = i + 1;
        // The cap also keeps the count within its 16 bits.
        while (end < numbers.size() && end - i < size_t(MaxRunSamples) &&
               numbers[end] == numbers[end - 1] + 1)
            ++end;
        char head[6];
        qToBigEndian<quint32>(numbers[i], head);
        qToBigEndian<quint16>(quint16(end - i), head + 4);
        out.append(head, sizeof(head));
        for (size_t k = i; k < end; ++k) {
            quint64 bits;
            // The bit pattern is copied into an integer because the byte order is swapped on
            // integers, not on doubles.
            std::memcpy(&bits, &values[k], sizeof(bits));
            char value[8];
            qToBigEndian<quint64>(bits, value);
            out.append(value, sizeof(value));
        }
        i = end;
    }
    return out;
}

// Adds up what payload() would write, so both must split runs by the same rule. Consecutive
// numbers cost 1 + 6 + 8n bytes: 4095 samples make 32767 bytes, and one more would pass the 32768
// limit.
size_t LivePublishWorker::pieceEnd(const std::vector<quint32> &numbers, size_t from)
{
    constexpr size_t runHead = 6, sampleBytes = 8;
    size_t bytes = 1, end = from, runLength = 0;
    while (end < numbers.size()) {
        // The first sample of a piece opens a run even if it continues the previous piece, since
        // each payload is encoded on its own.
        const bool newRun =
            end == from || runLength == size_t(MaxRunSamples) || numbers[end] != numbers[end - 1] + 1;
        const size_t cost = sampleBytes + (newRun ? runHead : 0);
        // A piece takes at least one sample whatever it costs; otherwise publishPieces would never
        // advance.
        if (bytes + cost > size_t(MaxPayloadBytes) && end > from)
            break;
        bytes += cost;
        runLength = newRun ? 1 : runLength + 1;
        ++end;
    }
    return end;
}

size_t LivePublishWorker::publishPieces(const QByteArray &topic, const std::vector<quint32> &numbers,
                                        const std::vector<double> &values, QString *error)
{
    size_t from = 0;
    while (from < numbers.size()) {
        const size_t end = pieceEnd(numbers, from);
        const std::vector<quint32> pieceNumbers(numbers.begin() + from, numbers.begin() + end);
        const std::vector<double> pieceValues(values.begin() + from, values.begin() + end);
        // On a refusal `from` still points at the first sample of the refused piece, so the result
        // is both the count queued and the index to resume at.
        if (!m_connection.publish(topic, payload(pieceNumbers, pieceValues), error))
            break;
        from = end;
    }
    return from;
}

void LivePublishWorker::publishTrack(Track *track, const Key &key, QString *error)
{
    const QByteArray name = topic(m_measurementId, key.first, key.second);
    // Earlier samples whose chunk could not be read: sent once it can be, in their place.
    Ranges &unread = m_unread[key];
    // No increment here: removeAt moves the next range to index i, while a range that stays
    // unreadable is stepped over.
    for (int i = 0; i < unread.size();) {
        const QPair<quint32, quint32> range = unread.at(i);
        std::vector<quint32> numbers;
        std::vector<double> values;
        if (!track->readScalarRange(range.first, range.second, numbers, values)) {
            ++i;
            continue;
        }
        const size_t sent = publishPieces(name, numbers, values, error);
        if (sent < numbers.size()) {
            // The range shrinks to what was not queued: if 0 to 9999 is read whole and the second
            // piece is refused, 4095 to 9999 remains. Returning leaves the new samples for a later
            // period.
            unread[i].first = numbers[sent];
            return;
        }
        unread.removeAt(i);
    }
    quint32 last = track->getMaxSampleNumber();
    const quint32 from = m_next.contains(key) ? m_next.value(key) : track->getMinSampleNumber();
    if (track->getNumberOfSamples() == 0 || last < from)
        return;
    std::vector<quint32> numbers;
    std::vector<double> values;
    Ranges missing;
    track->readScalarRange(from, last, numbers, values, &missing);
    // Chunks that refused a reader told to stop (the data is being released) are not unreadable:
    // a stream started again goes on from the first of them.
    if (!missing.isEmpty() && TrackLeases::readWithdrawnHere()) {
        // With samples from 0 to 999 and the first gap at 300, numbers below 300 are kept and last
        // becomes 299, so the next start begins at 300. A stop of 0 wraps last around, and last +
        // 1 gives 0 again.
        const quint32 stop = missing.first().first;
        const auto beyond = std::lower_bound(numbers.begin(), numbers.end(), stop) - numbers.begin();
        numbers.resize(size_t(beyond));
        values.resize(size_t(beyond));
        last = stop - 1;
        missing.clear();
    }
    const size_t sent = publishPieces(name, numbers, values, error);
    // The next period starts after what was queued; what could not be read below that waits.
    const quint32 next = sent < numbers.size() ? numbers[sent] : last + 1;
    m_next.insert(key, next);
    // Gaps from `next` upwards are left out because the next period reads that stretch again
    // anyway; recording them too would publish their samples twice.
    for (const auto &range : qAsConst(missing)) {
        if (range.first < next)
            unread.append(qMakePair(range.first, qMin(range.second, next - 1)));
    }
}

QString LivePublishWorker::unreadText() const
{
    int ranges = 0;
    QString first;
    for (auto it = m_unread.cbegin(); it != m_unread.cend(); ++it) {
        // publishTrack makes an entry for each track it handles, so empty ones are normal.
        if (it.value().isEmpty())
            continue;
        if (first.isEmpty())
            first = tr("samples %1 to %2 of track %3 of device %4")
                        .arg(it.value().first().first)
                        .arg(it.value().first().second)
                        .arg(it.key().second)
                        .arg(idToHexString(it.key().first));
        ranges += it.value().size();
    }
    if (ranges == 0)
        return QString();
    if (m_running)
        return tr("%n stretch(es) of samples could not be read from disk (the first: %1); they are "
                  "published as soon as they can be read.",
                  nullptr, ranges)
            .arg(first);
    return tr("%n stretch(es) of samples could not be read from disk and were not published (the first: "
              "%1).",
              nullptr, ranges)
        .arg(first);
}

void LivePublishWorker::start(const std::shared_ptr<TrackLease> &lease, quint64 measurementId,
                              const QString &host, int port, int periodMs)
{
    // Made once, so that timeout is connected once and a restart does not publish twice per tick.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &LivePublishWorker::publishNew);
    }
    // A stream started again for the same measurement goes on after what was published of it; another
    // measurement starts from its first samples.
    if (measurementId != m_measurementId) {
        // The keys name device and track but no measurement, so old positions would make another
        // measurement skip samples.
        m_next.clear();
        m_unread.clear();
    }
    m_measurementId = measurementId;
    // Moves the lease out of the shared object, leaving this worker as its holder.
    m_lease = lease ? std::move(*lease) : TrackLease();
    m_error.clear();
    if (!m_connection.open(host, port, &m_error)) {
        report();
        return;
    }
    m_running = true;
    // A timer interval of 0 would fire whenever the event loop is idle.
    m_timer->start(qMax(1, periodMs));
    report();
}

void LivePublishWorker::stop()
{
    if (m_lease.isWithdrawn() && m_running)
        m_error = withdrawnMessage();
    if (m_running) {
        m_timer->stop();
        // Has to run while m_running is still true, because publishNew returns at once otherwise.
        publishNew();
        // A grace for acknowledgements in flight, not a product interval a test may shorten: a broker
        // slowed by a busy machine still completes them within it.
        QDeadlineTimer drain(DrainMs);
        // Acknowledgements are counted in the library's own thread, so sleeping here does not hold
        // them up. A lost connection ends the wait early.
        while (m_connection.isConnected() && m_connection.acknowledged() < m_connection.queued() &&
               !drain.hasExpired())
            QThread::msleep(5);
        if (m_connection.acknowledged() < m_connection.queued()) {
            const int missing =
                int(qMin<quint64>(m_connection.queued() - m_connection.acknowledged(), INT_MAX));
            m_error = missing == 1
                          ? tr("%n message was not acknowledged by the MQTT broker.", nullptr, missing)
                          : tr("%n messages were not acknowledged by the MQTT broker.", nullptr, missing);
        }
        // Reported before the close, while the connection state is still the one the stream ended
        // with.
        report();
        m_connection.close();
        m_running = false;
    }
    m_lease.reset();
    // Reported again because m_running is now false, which changes the unread text from "published
    // as soon as they can be read" to "were not published".
    report();
    emit stopped();
}

void LivePublishWorker::publishNew()
{
    if (!m_running)
        return;
    // Tries again to reach a broker that was absent at the start.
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
            if (track && track->getSampleKind() == SampleScalar)
                publishTrack(track, qMakePair(serial, quint16(track->getTrackId())), &error);
        }
    }
    // Replaces the earlier error, so a problem that has passed leaves the status.
    m_error = error;
    report();
}

void LivePublishWorker::report()
{
    const QString unread = unreadText();
    const QString error =
        m_error.isEmpty() ? unread : (unread.isEmpty() ? m_error : m_error + QLatin1Char(' ') + unread);
    emit status(m_connection.isConnected(), m_connection.acknowledged(), error);
}
