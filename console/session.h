#pragma once
// What the console does around its link besides the replies: the reply timer and the check of
// the network form before a download.
//
// Threads: all on the window thread, but for the timer's arming, which the console's reply observer
// does on the link worker.

#include <cstdint>
#include <functional>
#include <string>

class Link;
namespace win {
class Window;
}

// The main window's reply timer: armed when a request that awaits a reply goes out, stopped by the
// reply; when it fires, the reply is given up.
inline constexpr int TIMER_REPLY = 2;
inline constexpr unsigned REPLY_TIMEOUT_MS = 10000;

// The log-box message of the reply timeout for a pending code, "\r\n" included; nullptr for
// PEND_NONE.
const char* ReplyTimeoutMessage(uint32_t pendingCode);

// TIMER_REPLY's handler. Shows the timeout message of the awaited reply through showLog, stops
// the timer, then ends exactly the wait that timed out: a request the worker builds meanwhile
// keeps both its pending code and the timer it armed.
void HandleReplyTimer(Link& link, win::Window& window,
                      const std::function<void(const std::string&)>& showLog);

// Button 1046: checks the network form and queues its download, or shows why not.
void RequestNetDownload(Link& link, win::Window& window);
