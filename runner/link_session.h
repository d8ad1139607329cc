#pragma once
// A terminal's link run without a window: one serial port, its own Link, and the replies heard as
// the link's typed events. Each exchange sends one request and waits for that command's own reply;
// replies to anything else (late, duplicated, another command's) are left in the trace and dropped.
// The wait ends by the reply, by the loss of the line, by the reply deadline the link keeps, or by
// an abandon (a second Ctrl+C). After a wait gave up, the session drains the line a while before it
// closes, so a late reply is not read by the next run on the port. Any number of sessions may run
// in one process at once.
//
// Threads: the caller's thread asks for exchanges and waits for their outcome; the link's worker
// reports replies and a lost line into it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "link/commands.h"
#include "link/link_engine.h"
#include "link/reply_event.h"
#include "params/net_params.h"
#include "params/run_params.h"
#include "serial/serial_port.h"

namespace cli {

struct Exchange {
    enum class Outcome {
        Success,
        Failure,    // the terminal answered no: not ready, not configurable, download refused
        Timeout,    // no reply of its own within the reply timeout
        TooShort,   // its own reply came, too short to decode
        LineLost,   // the device went away
        Abandoned,  // the wait was abandoned before the reply came
    } outcome = Outcome::Timeout;
    std::string text;  // why it did not succeed
};

// How soon a wait notices an abandon.
inline constexpr std::chrono::milliseconds kAbandonCheck{100};

struct SessionOptions {
    unsigned replyTimeoutMs = 10000;
    TraceQueue* trace = nullptr;  // where the link's records go; nullptr: no trace
    std::string traceName;        // put in every record (the port)
    // Set when every wait is to end at once; a wait looks at it at least every kAbandonCheck.
    const std::atomic<bool>* abandoned = nullptr;
    // Told on the link's worker each time a request frame was written to the port whole.
    std::function<void(uint8_t command)> onSent;
};

class LinkSession : private LinkObserver {
public:
    explicit LinkSession(SessionOptions options);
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
    void OnSent(const CommandInfo& command) override;
    void OnReply(const ReplyEvent& event) override;
    void OnLineLost() override;
    // Sends the command and waits for its own reply; `reply` holds it on Success and Failure.
    Exchange Await(const CommandInfo& command, ReplyEvent& reply);
    // The wait ended without its reply: the request must not go out later, into another exchange.
    Exchange GiveUp(const CommandInfo& command, Exchange outcome);
    // Takes this command's own reply or timeout from the queue, dropping every other event.
    bool TakeOwn(const CommandInfo& command, ReplyEvent& reply);
    Exchange TimeoutOf(const CommandInfo& command) const;
    bool Abandoned() const { return m_o.abandoned != nullptr && m_o.abandoned->load(); }

    SessionOptions m_o;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReplyEvent> m_replies;
    bool m_lineLost = false;
    // The records to download, read by the worker while it builds the frame.
    std::mutex m_downloadMutex;
    RunParamsRecord m_runToWrite{};
    NetParamsRecord m_netToWrite{};
    CSerialPort m_port;
    Link m_link;  // after the port: its worker stops before the port goes
    bool m_workerRunning = false;
    // When a wait last gave up on its reply; the session drains the line a while after it.
    std::optional<std::chrono::steady_clock::time_point> m_gaveUpAt;
};

}  // namespace cli
