#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Ends a writer's worker loop: sets its stop flag under the loop's mutex, wakes the loop and joins
// the thread. stopMutex lets the first of several callers (a destructor, an exit handler) do the
// join while the others wait for it.
inline void stopWorker(std::mutex &stopMutex, std::mutex &loopMutex, bool &stopping, std::condition_variable &wake,
                       std::thread &thread)
{
    std::lock_guard<std::mutex> joining(stopMutex);
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}
