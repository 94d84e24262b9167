/*
 * Reads the time through one atomic function pointer, replaceable while other threads read.
 */
#include "trackclock.h"

#include <QDateTime>

#include <atomic>

namespace {

qint64 systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::atomic<TrackClock::Source> g_source{&systemNow};

} // namespace

qint64 TrackClock::nowMs()
{
    return g_source.load(std::memory_order_acquire)();
}

void TrackClock::setSource(Source source)
{
    // Null is never stored, so nowMs() calls without a check.
    g_source.store(source ? source : &systemNow, std::memory_order_release);
}
