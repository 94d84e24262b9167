/*
 * Reads the newest in-memory sample of the position and statistics tracks of one measurement on a
 * timer and emits it when its number differs from the last one reported. start() and stop()
 * bracket the polling, and m_reported carries the last sample numbers from tick to tick.
 */
#include "decalivefeed.h"

#include "measurement.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <mutex>

DecaLiveFeed::DecaLiveFeed(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &DecaLiveFeed::poll);
}

void DecaLiveFeed::start(Measurement *measurement)
{
    if (!measurement)
        return;
    // Sample numbers belong to one measurement. Starting the same one again keeps them, so a value
    // already reported is not sent twice.
    if (measurement != m_measurement)
        m_reported.clear();
    m_measurement = measurement;
    const bool wasRunning = isRunning();
    m_timer.start(TimeScale::scaled(PeriodMs));
    if (!wasRunning)
        emit runningChanged();
}

void DecaLiveFeed::stop()
{
    const bool wasRunning = isRunning();
    m_timer.stop();
    m_measurement.clear();
    m_reported.clear();
    if (wasRunning)
        emit runningChanged();
    // Sent even if the feed was not running, unlike runningChanged, so listeners must cope with
    // repeats.
    emit stopped();
}

void DecaLiveFeed::poll()
{
    Measurement *measurement = m_measurement.data();
    // The guarded pointer turns null when the measurement is destroyed; ticks then do nothing
    // until stop() or a new start().
    if (!measurement)
        return;
    for (quint64 serial : measurement->getTrackListSerials()) {
        // A save in the track thread holds the list while it writes: this tick passes it by rather
        // than wait in the GUI thread; the next one reads what is newest then.
        TrackList *list = measurement->tryLockTrackList(serial);
        if (!list)
            continue;
        // The list arrives already locked, so the guard only adopts the lock and frees it on every
        // way out of this pass. Signals below are emitted under it, so directly connected slots
        // should be quick.
        std::lock_guard<Storable> lock(*list, std::adopt_lock);
        for (quint16 id : {quint16(Track::DW1000_3DPOSITION), quint16(Track::DW1000_DECA_STATS)}) {
            if (!list->containsTrack(id))
                continue;
            Track *track = list->getTrack(id, false);
            quint32 newest = 0;
            QList<double> values;
            if (!track || !track->newestVectorSampleInMemory(&newest, &values))
                continue;
            const auto key = qMakePair(serial, id);
            const auto seen = m_reported.constFind(key);
            if (seen != m_reported.constEnd() && seen.value() == newest)
                continue;
            // Noted before the size check: a position with fewer than two values is dropped for
            // good, not retried. Two values are reported with z as 0.0.
            m_reported.insert(key, newest);
            if (id == Track::DW1000_3DPOSITION) {
                if (values.size() >= 2)
                    emit playerLocation(idToHexString(serial), values.at(0), values.at(1),
                                        values.size() > 2 ? values.at(2) : 0.0);
            } else {
                emit anchorStats(serial, values.toVector());
            }
        }
    }
}
