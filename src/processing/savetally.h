#pragma once

#include <atomic>

// The saves of processing results that failed, counted for the thread that runs a stage. A stage
// notes each save's result (note()); whoever decides the outcome (a kit's pipeline, the processor's
// run) keeps a tally while the work runs and fails the outcome when it counted any. Tallies nest:
// a failure counts in every tally of the thread.
class SaveTally
{
public:
    // Counts the calling thread's failures from now on; `alsoInto`, when given, counts them too
    // (read by another thread).
    explicit SaveTally(std::atomic<int> *alsoInto = nullptr);
    ~SaveTally();
    SaveTally(const SaveTally &) = delete;
    SaveTally &operator=(const SaveTally &) = delete;

    int failed() const { return m_failed; }

    // Notes a save's result in the calling thread's tallies; returns it.
    static bool note(bool saved);

private:
    int m_failed = 0;
    std::atomic<int> *m_alsoInto;
    SaveTally *m_outer;
};
