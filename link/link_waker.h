#pragma once
// The link worker's sleep and its wake-up, one kind per OS: link_worker_posix.cpp (poll on the
// port and a pipe) and link_worker_win32.cpp (the port's own wait and an event). A waker lives as
// long as its Link, so waking is safe before the worker exists and after it has ended.

#include <memory>
#include <optional>

#include "link/link_engine.h"

class LinkWaker {
public:
    virtual ~LinkWaker() = default;
    // Ends the worker's current wait, or its next one; safe from any thread.
    virtual void Wake() = 0;
    // Sleeps until the line has bytes or failed, a wake-up comes, or the deadline is due; until
    // quietUntil the line need not be waited on (the Windows waker waits on it all the same). True
    // when the line was lost this time.
    virtual bool Wait(CSerialPort& port, std::optional<LinkClock::time_point> deadline,
                      std::optional<LinkClock::time_point> quietUntil) = 0;
};

std::unique_ptr<LinkWaker> MakeLinkWaker();
// Names the calling thread, the worker, where the system shows thread names.
void NameLinkWorkerThread();
