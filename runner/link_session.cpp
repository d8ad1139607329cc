#include "runner/link_session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/link_engine.h"
#include "link/reply.h"
#include "messages/messages.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// A reply the worker matched just as a wait gave up is on its way into the queue: the worker hands
// it over right after it cleared the pending code.
constexpr auto kHandOver = std::chrono::milliseconds(50);

// The link ends a wait for a reply at the reply timeout from the request's sending; the session
// waits this much longer only in case the request could not be sent at all.
constexpr auto kDeadlineGrace = std::chrono::milliseconds(50);

// Replies carry no sequence, so a reply that comes after its wait gave up would reach the next run
// on this port, which cannot tell it from its own, and a download built on it would put back values
// the terminal no longer held. After a wait gives up the line stays open this long, up to the reply
// timeout, and the worker drains such a reply here.
constexpr auto kLateReplyDrainCap = std::chrono::milliseconds(2000);

const CommandInfo& Row(uint8_t code) {
    return *CommandByCode(code);
}

// What an exchange's own reply says.
Exchange OutcomeOf(const CommandInfo& command, const ReplyEvent& reply) {
    if (reply.outcome == ReplyOutcome::Undecodable) {
        return {Exchange::Outcome::TooShort,
                Say(msg::kReplyTooShort,
                    {std::to_string(reply.payload.size()), std::to_string(command.replyPayloadSize)})};
    }
    return {reply.outcome == ReplyOutcome::Ok ? Exchange::Outcome::Success : Exchange::Outcome::Failure, {}};
}

}  // namespace

LinkSession::LinkSession(SessionOptions options) : m_o(std::move(options)) {
    m_link.SetObserver(this);
    m_link.SetReplyDeadline(std::chrono::milliseconds(m_o.replyTimeoutMs));
    // The downloads are built from the records given, never from a form, so fields the profile
    // does not name go back byte for byte.
    m_link.SetPayloadProvider(CMD_WRITE_RUN, [this](uint8_t* data) {
        std::lock_guard lock(m_downloadMutex);
        return BuildWriteRunDataFrom(m_runToWrite, data);
    });
    m_link.SetPayloadProvider(CMD_WRITE_NET, [this](uint8_t* data) {
        std::lock_guard lock(m_downloadMutex);
        return BuildWriteNetDataFrom(m_netToWrite, data);
    });
    m_link.SetTraceName(m_o.traceName);
    m_link.SetTraceSink(m_o.trace);
}

LinkSession::~LinkSession() {
    if (m_workerRunning && m_gaveUpAt && !Abandoned()) {
        const auto drainUntil =
            *m_gaveUpAt +
            std::min<Clock::duration>(std::chrono::milliseconds(m_o.replyTimeoutMs), kLateReplyDrainCap);
        while (Clock::now() < drainUntil && !Abandoned()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(drainUntil - Clock::now(), kAbandonCheck));
        }
    }
    m_link.Stop();
    m_link.SetTraceSink(nullptr);
    if (m_port.m_bOpen) {
        m_port.Close();
    }
}

bool LinkSession::Open(const std::string& device) {
    m_port.SetDevice(device);
    m_port.SetParams(0, 8, 0, 0, 4800);
    if (!m_port.Open()) {
        return false;
    }
    m_link.Start(&m_port);
    m_workerRunning = true;
    return true;
}

void LinkSession::OnSent(const CommandInfo& command) {
    if (m_o.onSent) {
        m_o.onSent(command.code);
    }
}

void LinkSession::OnReply(const ReplyEvent& event) {
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(event);
    }
    m_changed.notify_all();
}

void LinkSession::OnLineLost() {
    {
        std::lock_guard lock(m_mutex);
        m_lineLost = true;
    }
    m_changed.notify_all();
}

bool LinkSession::TakeOwn(const CommandInfo& command, ReplyEvent& reply) {
    while (!m_replies.empty()) {
        ReplyEvent event = std::move(m_replies.front());
        m_replies.pop_front();
        if (event.command == command.code && event.outcome != ReplyOutcome::Unexpected) {
            reply = std::move(event);
            return true;
        }
    }
    return false;
}

Exchange LinkSession::TimeoutOf(const CommandInfo& command) const {
    return {Exchange::Outcome::Timeout,
            Say(msg::kNoReply, {command.name, std::to_string(m_o.replyTimeoutMs)})};
}

Exchange LinkSession::Await(const CommandInfo& command, ReplyEvent& reply) {
    std::unique_lock lock(m_mutex);
    // Whatever came before this request cannot answer it.
    m_replies.clear();
    // A command sent without awaiting a reply is timed here; any other by the link.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(m_o.replyTimeoutMs) +
        (command.pendingCode != PEND_NONE ? kDeadlineGrace : Clock::duration{});
    m_link.LinkRequest(command.requestBit);
    for (;;) {
        if (TakeOwn(command, reply)) {
            if (reply.outcome == ReplyOutcome::TimedOut) {
                m_gaveUpAt = Clock::now();
                return TimeoutOf(command);
            }
            return OutcomeOf(command, reply);
        }
        if (m_lineLost) {
            return GiveUp(command, {Exchange::Outcome::LineLost, Say(msg::kPortWentAway, {command.name})});
        }
        if (Abandoned()) {
            return GiveUp(command, {Exchange::Outcome::Abandoned, Say(msg::kSecondInterrupt)});
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            lock.unlock();
            Exchange timeout = GiveUp(command, TimeoutOf(command));
            lock.lock();
            // The link may have matched the reply just as the wait gave up: it is on its way.
            if (timeout.outcome == Exchange::Outcome::Timeout &&
                m_changed.wait_for(lock, kHandOver, [&] { return !m_replies.empty(); }) &&
                TakeOwn(command, reply) && reply.outcome != ReplyOutcome::TimedOut) {
                m_gaveUpAt.reset();
                return OutcomeOf(command, reply);
            }
            return timeout;
        }
        m_changed.wait_until(lock, std::min(deadline, now + kAbandonCheck));
    }
}

Exchange LinkSession::GiveUp(const CommandInfo& command, Exchange outcome) {
    // A request never sent (the port refused the write, or the worker never came to it) must not go
    // out later, into another exchange.
    const bool unsent = m_link.CancelRequest(command.requestBit);
    if (!unsent) {
        // From here a late reply finds nothing awaited and is dropped as unexpected.
        m_link.EndWait(command.pendingCode);
    }
    m_link.Wake();
    if (!unsent) {
        m_gaveUpAt = Clock::now();
    }
    return outcome;
}

Exchange LinkSession::Connect() {
    ReplyEvent reply;
    Exchange e = Await(Row(CMD_CONNECT), reply);
    if (e.outcome != Exchange::Outcome::Success) {
        return e;
    }
    if (!reply.ready) {
        return {Exchange::Outcome::Failure, Say(msg::kNotReady)};
    }
    if (reply.mode != MODE_CONFIG) {
        return {Exchange::Outcome::Failure,
                Say(reply.mode == MODE_WORK ? msg::kInWorkingMode : msg::kInAbnormalMode)};
    }
    return e;
}

Exchange LinkSession::ReadRun(RunParamsRecord& record) {
    ReplyEvent reply;
    Exchange e = Await(Row(CMD_READ_RUN), reply);
    if (e.outcome == Exchange::Outcome::Success) {
        record = RunRecordFromPayload(reply.payload.data());
    }
    return e;
}

Exchange LinkSession::ReadNet(NetParamsRecord& record) {
    ReplyEvent reply;
    Exchange e = Await(Row(CMD_READ_NET), reply);
    if (e.outcome == Exchange::Outcome::Success) {
        record = NetRecordFromPayload(reply.payload.data());
    }
    return e;
}

Exchange LinkSession::WriteRun(const RunParamsRecord& record) {
    {
        std::lock_guard lock(m_downloadMutex);
        m_runToWrite = record;
    }
    ReplyEvent reply;
    Exchange e = Await(Row(CMD_WRITE_RUN), reply);
    if (e.outcome == Exchange::Outcome::Failure) {
        e.text = Say(msg::kRunRefused);
    }
    return e;
}

Exchange LinkSession::WriteNet(const NetParamsRecord& record) {
    {
        std::lock_guard lock(m_downloadMutex);
        m_netToWrite = record;
    }
    ReplyEvent reply;
    Exchange e = Await(Row(CMD_WRITE_NET), reply);
    if (e.outcome == Exchange::Outcome::Failure) {
        e.text = Say(msg::kNetRefused);
    }
    return e;
}

Exchange LinkSession::WorkMode() {
    ReplyEvent reply;
    return Await(Row(CMD_WORK_MODE), reply);
}

}  // namespace cli
