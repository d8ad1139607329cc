#pragma once
// What the console does around its link besides the replies: the reply timer and the check of
// the network form before a download.
//
// Threads: all on the window thread.

#include <functional>
#include <string>

class Link;
namespace win {
class Window;
}

// TIMER_REPLY's handler. Shows the timeout message of the awaited reply through showLog, stops
// the timer, then clears exactly the pending code that timed out: a request the worker builds
// meanwhile keeps both its pending code and the timer it armed.
void HandleReplyTimer(Link& link, win::Window& window,
                      const std::function<void(const std::string&)>& showLog);

// Button 1046: checks the network form and queues its download, or shows why not.
void RequestNetDownload(Link& link, win::Window& window);
