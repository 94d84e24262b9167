#pragma once

// A stage for the processor and controller tests: counts its runs and the threads they ran on, can be
// held inside a run until released, and ends each run the way the stages do.

#include "processor.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class CountingProcessor : public Processor
{
public:
    explicit CountingProcessor(QObject *parent = nullptr) : Processor(4, parent) {}
    ~CountingProcessor() override { ++destroyed(); }

    void startProcessing() override
    {
        if (QThread::currentThread() == thread())
            ranOnOwnThread.store(true);
        // The device's list, as a stage takes it (under the run's lease).
        if (const quint64 serial = leaseSerial.load()) {
            trackList(serial, true);
            leased.store(true);
        }
        if (holdRuns.load())
            gate.acquire();
        runs.fetch_add(1);
        lastAbortSeen.store(isAborted());
        if (endWithFinish.load())
            finishProcessing();
    }
    void scheduleKits(bool force) override
    {
        scheduled.fetch_add(1);
        lastForce.store(force);
        if (onSchedule)
            onSchedule();
    }
    void startProcessKit(bool force, QString kitIdHex) override
    {
        if (holdRuns.load())
            gate.acquire();
        kitRuns.fetch_add(1);
        lastForce.store(force);
        lastKitAbortSeen.store(isAborted());
        std::lock_guard<std::mutex> guard(kitMutex);
        lastKit = kitIdHex;
    }
    QString kit()
    {
        std::lock_guard<std::mutex> guard(kitMutex);
        return lastKit;
    }

    static std::atomic<int> &destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }

    std::atomic<int> runs{0};
    std::atomic<int> kitRuns{0};
    std::atomic<int> scheduled{0};
    std::atomic<bool> lastForce{false};
    std::atomic<bool> lastAbortSeen{false};
    std::atomic<bool> lastKitAbortSeen{false};
    std::atomic<bool> ranOnOwnThread{false};
    std::atomic<bool> holdRuns{false};
    std::atomic<bool> endWithFinish{true};
    std::atomic<quint64> leaseSerial{0};
    std::atomic<bool> leased{false};
    QSemaphore gate;
    // Called from scheduleKits (on the caller's thread).
    std::function<void()> onSchedule;

private:
    std::mutex kitMutex;
    QString lastKit;
};
