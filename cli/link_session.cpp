#include "cli/link_session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "cli/messages.h"
#include "link/link_engine.h"
#include "link/reply.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// The downloads are built from the records given, never from a form, so fields the profile does
// not name go back byte for byte. The worker reads them while building the frame.
std::mutex g_downloadMutex;
RunParamsRecord g_runToWrite;
NetParamsRecord g_netToWrite;

size_t BuildRunDownload(uint8_t* data) {
    std::lock_guard lock(g_downloadMutex);
    return BuildWriteRunDataFrom(g_runToWrite, data);
}

size_t BuildNetDownload(uint8_t* data) {
    std::lock_guard lock(g_downloadMutex);
    return BuildWriteNetDataFrom(g_netToWrite, data);
}

// A reply the worker matched just as the timeout passed is on its way into the queue: the worker
// hands it over right after it cleared the pending code.
constexpr auto kHandOver = std::chrono::milliseconds(50);

// Replies carry no sequence, so a reply that comes after its wait gave up would reach the next run
// on this port, which cannot tell it from its own, and a download built on it would put back values
// the terminal no longer held. After a wait gives up the line stays open this long, up to the reply
// timeout, and the worker drains such a reply here.
constexpr auto kLateReplyDrainCap = std::chrono::milliseconds(2000);

// The terminal's mode byte in its connect reply.
constexpr uint8_t kModeWork = 0;
constexpr uint8_t kModeConfig = 1;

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

LinkSession::LinkSession(unsigned replyTimeoutMs) : m_timeoutMs(replyTimeoutMs) {
    g_pConfigDlg = nullptr;
    LinkReset();
    g_linkPeers = LinkPeers{};
    g_linkPeers.dispatch = DispatchReply;
    g_linkPeers.writeRunData = BuildRunDownload;
    g_linkPeers.writeNetData = BuildNetDownload;
    g_linkPeers.onReply = [this](const ReplyEvent& event) { OnReply(event); };
    g_linkPeers.onLineLost = [this] { OnLineLost(); };
}

LinkSession::~LinkSession() {
    if (m_workerRunning && m_gaveUpAt) {
        std::this_thread::sleep_until(
            *m_gaveUpAt +
            std::min<Clock::duration>(std::chrono::milliseconds(m_timeoutMs), kLateReplyDrainCap));
    }
    if (m_workerRunning) {
        LinkWorkerRequestStop();
        LinkWorkerStop();
    }
    g_linkPeers = LinkPeers{};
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
    LinkWorkerStart(&m_port);
    m_workerRunning = true;
    return true;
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

bool LinkSession::TakeOwnReply(const CommandInfo& command, ReplyEvent& reply) {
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
    return {Exchange::Outcome::Timeout, Say(msg::kNoReply, {command.name, std::to_string(m_timeoutMs)})};
}

Exchange LinkSession::Await(const CommandInfo& command, ReplyEvent& reply) {
    std::unique_lock lock(m_mutex);
    // Whatever came before this request cannot answer it.
    m_replies.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    LinkRequest(command.requestBit);
    for (;;) {
        if (TakeOwnReply(command, reply)) {
            return OutcomeOf(command, reply);
        }
        if (m_lineLost) {
            return {Exchange::Outcome::LineLost, Say(msg::kPortWentAway, {command.name})};
        }
        if (Clock::now() >= deadline) {
            return GiveUp(command, reply, lock);
        }
        m_changed.wait_until(lock, deadline);
    }
}

Exchange LinkSession::GiveUp(const CommandInfo& command, ReplyEvent& reply,
                             std::unique_lock<std::mutex>& lock) {
    // A request never sent (the port refused the write, or the worker never came to it) must not
    // go out later, into another exchange.
    const bool unsent = (g_linkState.requestFlags.fetch_and(~command.requestBit) & command.requestBit) != 0;
    uint32_t awaited = command.pendingCode;
    if (unsent || awaited == PEND_NONE ||
        g_linkState.pendingCode.compare_exchange_strong(awaited, PEND_NONE)) {
        // From here a late reply finds nothing awaited and is dropped as unexpected.
        LinkWorkerWake();
        m_gaveUpAt = Clock::now();
        return TimeoutOf(command);
    }
    if (m_changed.wait_for(lock, kHandOver, [&] { return !m_replies.empty(); }) &&
        TakeOwnReply(command, reply)) {
        return OutcomeOf(command, reply);
    }
    m_gaveUpAt = Clock::now();
    return TimeoutOf(command);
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
    if (reply.mode != kModeConfig) {
        return {Exchange::Outcome::Failure,
                Say(reply.mode == kModeWork ? msg::kInWorkingMode : msg::kInAbnormalMode)};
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
        std::lock_guard lock(g_downloadMutex);
        g_runToWrite = record;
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
        std::lock_guard lock(g_downloadMutex);
        g_netToWrite = record;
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
