#pragma once
// The link run without a window: one serial port, the link worker, and the replies heard as the
// link's typed events. Each exchange sends one request and waits for that command's own reply;
// replies to anything else (late, duplicated, another command's) are left in the trace and
// dropped. The wait ends by the reply, by the loss of the line, or by the reply timeout, which
// this session keeps itself; after a wait gave up, the session drains the line a while before it
// closes, so a late reply is not read by the next run on the port. The link engine keeps one
// global state, so a process holds one session at a time.
//
// Threads: the caller's thread asks for exchanges and waits for their outcome; the worker reports
// replies and a lost line into it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "link/commands.h"
#include "link/reply_event.h"
#include "params/net_params.h"
#include "params/run_params.h"
#include "serial/serial_port.h"

namespace cli {

struct Exchange {
    enum class Outcome {
        Success,
        Failure,   // the terminal answered no: not ready, not configurable, download refused
        Timeout,   // no reply of its own within the reply timeout
        TooShort,  // its own reply came, too short to decode
        LineLost,  // the device went away
    } outcome = Outcome::Timeout;
    std::string text;  // why it did not succeed
};

class LinkSession {
public:
    explicit LinkSession(unsigned replyTimeoutMs);
    ~LinkSession();  // stops the worker, then closes the port
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Opens the device and starts the worker. False with the port's diagnosis facts otherwise.
    bool Open(const std::string& device);
    const CSerialPort& Port() const { return m_port; }

    // Success when the terminal reports ready and configuration mode; Failure when it answers
    // otherwise.
    Exchange Connect();
    // The record is decoded from this exchange's own reply, and left alone unless it succeeds.
    Exchange ReadRun(RunParamsRecord& record);
    Exchange ReadNet(NetParamsRecord& record);
    // Downloads built from these records; Failure when the terminal refuses.
    Exchange WriteRun(const RunParamsRecord& record);
    Exchange WriteNet(const NetParamsRecord& record);
    // Success when its reply comes within the reply timeout.
    Exchange WorkMode();

private:
    void OnReply(const ReplyEvent& event);
    void OnLineLost();
    // Sends the command and waits for its own reply; `reply` holds it on Success and Failure.
    Exchange Await(const CommandInfo& command, ReplyEvent& reply);
    // What is left to do when the reply timeout has passed: no reply of its own may come after.
    Exchange GiveUp(const CommandInfo& command, ReplyEvent& reply, std::unique_lock<std::mutex>& lock);
    // Takes this command's own reply from the queue, dropping every other one.
    bool TakeOwnReply(const CommandInfo& command, ReplyEvent& reply);
    Exchange TimeoutOf(const CommandInfo& command) const;

    unsigned m_timeoutMs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReplyEvent> m_replies;
    bool m_lineLost = false;
    CSerialPort m_port;
    bool m_workerRunning = false;
    // When a wait last gave up on its reply; the session drains the line a while after it.
    std::optional<std::chrono::steady_clock::time_point> m_gaveUpAt;
};

}  // namespace cli
