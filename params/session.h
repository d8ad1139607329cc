#pragma once
// What every front end does alike around the link: the console's main window and the batch tool
// wire the link's peers, handle the reply timer and check a form before a download through these,
// so both run the very same behaviour.
//
// Threads: all on the window thread (the headless window's timer thread counts as one).

#include <atomic>
#include <functional>
#include <string>

namespace win {
class Window;
}

// Points the link at reply handling, the two decoders and the two payload builders, and at the
// flag that records a read of the running parameters. Call before the worker starts.
void WireLinkPeers(std::atomic<bool>& runParamsRead);

// TIMER_REPLY's handler. Shows the timeout message of the awaited reply through showLog, stops
// the timer, then clears exactly the pending code that timed out: a request the worker builds
// meanwhile keeps both its pending code and the timer it armed.
void HandleReplyTimer(win::Window& window, const std::function<void(const std::string&)>& showLog);

// Button 1046: checks the network form and queues its download, or shows why not.
void RequestNetDownload(win::Window& window);
