#pragma once

#include <QtGlobal>

// The wall clock the chunk bookkeeping reads (last release times, idle times).
// Tests replace the source so that idle periods can be simulated without waiting.
namespace TrackClock {

using Source = qint64 (*)();

// Milliseconds since the epoch from the current source.
qint64 nowMs();
// Installs a source; nullptr restores the system clock.
void setSource(Source source);

} // namespace TrackClock
