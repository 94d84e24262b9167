#pragma once

#include <functional>

// Keeps the sinks a data-page reader stores into for the length of one page's stores. The reader
// parses in a thread of its own while the owner of the sinks may let go of them at any time (an
// upload cancelled, its device gone, its measurement closed): every page is stored only inside
// hold(), and a release by the owner waits for the page under way. Implemented by the owner.
class PageSinkGuard
{
public:
    virtual ~PageSinkGuard() = default;
    // Runs store while the sinks are held and returns true; once the owner let go of them, returns
    // false without running it.
    virtual bool hold(const std::function<void()> &store) = 0;
};
