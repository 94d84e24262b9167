#pragma once

class QThread;

// What a test waits on before it checks that something did NOT happen: a
// fixed wait passes whenever the event comes late, a barrier does not.
namespace Barrier {

// Runs everything already queued to the thread (by a blocking queued call
// into it), then delivers here what that work queued back to this thread.
// Both steps are repeated `rounds` times, so a reply that triggers another
// round trip is covered too. On this thread (or with no running thread) it
// only delivers this thread's queued events.
void drain(QThread *thread, int rounds = 2);

// Delivers this thread's queued events, `rounds` times.
void settle(int rounds = 2);

} // namespace Barrier
