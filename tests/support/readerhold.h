#pragma once

// Holds the first reader that enters a chosen track (through Track::setReaderHook) until a release
// of the track's measurement waits for that read: the reader then goes on as one the release
// withdrew in the middle of its read. For the tests of what such a reader does next.
#include "testtimeout.h"
#include "track.h"
#include "tracklease.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <memory>

struct ReaderHold
{
    static inline std::atomic<const Track *> target{nullptr};
    static inline std::atomic<bool> reached{false};
    static inline std::shared_ptr<TrackLeases> leases;

    // Holds the next reader of track; the hook is set until disarm().
    static void arm(const std::shared_ptr<TrackLeases> &of, const Track *track)
    {
        leases = of;
        reached = false;
        target = track;
        Track::setReaderHook(&enter);
    }
    static void disarm()
    {
        Track::setReaderHook(nullptr);
        target = nullptr;
        leases.reset();
    }
    static void enter(const Track *track)
    {
        const Track *expected = track;
        if (!target.compare_exchange_strong(expected, nullptr))
            return;
        reached = true;
        const QDeadlineTimer deadline = korvanTestDeadline(10000);
        while (!leases->isWaiting() && !deadline.hasExpired())
            QThread::msleep(1);
    }
};
