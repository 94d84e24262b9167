/*
 * Chains a thread's live tallies from the innermost outward through a thread-local head, so one
 * failed save reaches every enclosing tally.
 */
#include "savetally.h"

#include "logcategories.h"

namespace {
thread_local SaveTally *t_innermost = nullptr;
}

SaveTally::SaveTally(std::atomic<int> *alsoInto) : m_alsoInto(alsoInto), m_outer(t_innermost)
{
    t_innermost = this;
}

SaveTally::~SaveTally()
{
    // Tallies must therefore end in reverse order of construction, on their own thread.
    t_innermost = m_outer;
}

bool SaveTally::note(bool saved)
{
    if (saved)
        return true;
    qCWarning(lcDsp) << "A processing result could not be stored";
    for (SaveTally *tally = t_innermost; tally; tally = tally->m_outer) {
        ++tally->m_failed;
        if (tally->m_alsoInto)
            tally->m_alsoInto->fetch_add(1);
    }
    return false;
}
