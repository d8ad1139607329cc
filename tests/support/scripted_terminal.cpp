/*
 * Runs a reader thread on the master of a PtyPair. It collects bytes into m_input and parses them
 * as frames in the same layout Frame builds: start byte, address bytes, second start byte,
 * control, length, data, a byte-wise sum and an end byte. Good frames are queued under m_mutex,
 * counted, and answered from the auto-reply table. Bytes that do not fit are counted as discarded
 * while the parser hunts for the next start byte. Replies from the reader thread and from tests
 * share m_writeMutex, so their bytes never mix.
 */
#include "tests/support/scripted_terminal.h"

#include <poll.h>

#include <algorithm>

#include "link/frame.h"

namespace testing_support {

namespace {

// A request frame is good when it would pass the console's own reply checks.
bool GoodFrame(const std::vector<uint8_t>& bytes, size_t length) {
    // Parse calls this only once m_input holds length bytes, where length comes from this same
    // length byte.
    size_t l = bytes[FRAME_LENGTH_OFFSET];
    uint8_t sum = 0;
    // The sum covers every byte before the checksum, start byte included, wrapping at 256, just as
    // Frame computes it.
    for (size_t i = 0; i < FRAME_DATA_OFFSET + l; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    if (sum != bytes[FRAME_DATA_OFFSET + l] || bytes[length - 1] != FRAME_END) {
        return false;
    }
    return std::all_of(bytes.begin() + FRAME_ADDRESS_OFFSET,
                       bytes.begin() + FRAME_ADDRESS_OFFSET + FRAME_ADDRESS_SIZE,
                       [](uint8_t b) { return b == FRAME_ADDRESS_BYTE; });
}

}  // namespace

std::vector<uint8_t> RequestFrame::Payload() const {
    // DATA begins with the command code and tag, so two bytes or fewer leave no payload. Example:
    // {0x10, 0x01, 0xAA} gives {0xAA}.
    return data.size() > 2 ? std::vector<uint8_t>(data.begin() + 2, data.end()) : std::vector<uint8_t>{};
}

// m_reader is the last member, so the pty, mutexes and queues it uses are constructed before the
// thread starts.
ScriptedTerminal::ScriptedTerminal() : m_reader([this] { ReadLoop(); }) {}

ScriptedTerminal::~ScriptedTerminal() {
    // The reader sees the flag within one 20 ms poll period, after which the join returns.
    m_stop = true;
    m_reader.join();
}

std::vector<uint8_t> ScriptedTerminal::Frame(const std::vector<uint8_t>& data, uint8_t control) {
    std::vector<uint8_t> frame{FRAME_START};
    frame.insert(frame.end(), FRAME_ADDRESS_SIZE, FRAME_ADDRESS_BYTE);
    frame.push_back(FRAME_START);
    frame.push_back(control);
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t sum = 0;
    // The checksum covers the header too, so a frame with empty data still sums the start,
    // address, control and zero length bytes.
    for (uint8_t b : frame) {
        sum = static_cast<uint8_t>(sum + b);
    }
    frame.push_back(sum);
    frame.push_back(FRAME_END);
    return frame;
}

void ScriptedTerminal::AutoReply(uint8_t command, std::vector<uint8_t> reply) {
    std::lock_guard lock(m_mutex);
    // An empty reply cannot be sent, so it doubles as the way to remove a rule.
    if (reply.empty()) {
        m_autoReplies.erase(command);
    } else {
        m_autoReplies[command] = std::move(reply);
    }
}

void ScriptedTerminal::AutoReply(const std::map<uint8_t, std::vector<uint8_t>>& replies) {
    for (const auto& [command, reply] : replies) {
        AutoReply(command, reply);
    }
}

void ScriptedTerminal::Reply(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(m_writeMutex);
    m_pty.Write(bytes);
}

std::optional<RequestFrame> ScriptedTerminal::TakeRequest() {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) {
        return std::nullopt;
    }
    RequestFrame frame = std::move(m_queue.front());
    m_queue.pop_front();
    return frame;
}

size_t ScriptedTerminal::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requestCount;
}

size_t ScriptedTerminal::DiscardedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_discarded;
}

void ScriptedTerminal::ReadLoop() {
    while (!m_stop) {
        // A short poll keeps the stop flag responsive without a wake-up channel.
        pollfd p{m_pty.MasterFd(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        std::vector<uint8_t> bytes = m_pty.ReadAvailable();
        // Only this thread touches m_input, so it needs no lock.
        m_input.insert(m_input.end(), bytes.begin(), bytes.end());
        Parse();
    }
}

void ScriptedTerminal::Parse() {
    for (;;) {
        auto start = std::find(m_input.begin(), m_input.end(), FRAME_START);
        size_t skipped = static_cast<size_t>(start - m_input.begin());
        // Bytes before the first start byte cannot begin a frame and are counted as discarded.
        m_input.erase(m_input.begin(), start);
        if (skipped > 0) {
            std::lock_guard lock(m_mutex);
            m_discarded += skipped;
        }
        if (m_input.size() < FRAME_HEADER_SIZE) {
            return;
        }
        size_t length = m_input[FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD;
        // A missing second start byte means this is not a frame, forcing the one-byte resync
        // below.
        if (m_input[FRAME_START2_OFFSET] != FRAME_START) {
            length = 0;
        } else if (m_input.size() < length) {
            // A partial frame stays in m_input until more bytes arrive.
            return;
        }
        if (length == 0 || !GoodFrame(m_input, length)) {
            // Hunt again from the next byte, as a terminal that lost the frame would.
            std::lock_guard lock(m_mutex);
            ++m_discarded;
            // Dropping only the first byte keeps any real frame that starts inside the rejected
            // bytes.
            m_input.erase(m_input.begin());
            continue;
        }
        RequestFrame frame;
        frame.control = m_input[FRAME_CONTROL_OFFSET];
        // DATA ends two bytes before the frame's end, leaving out the checksum and the end byte.
        frame.data.assign(m_input.begin() + FRAME_DATA_OFFSET, m_input.begin() + length - 2);
        m_input.erase(m_input.begin(), m_input.begin() + length);

        std::vector<uint8_t> reply;
        {
            std::lock_guard lock(m_mutex);
            // The rule is copied under the lock and sent after the lock is released, so a test
            // thread waiting on m_mutex never waits behind a pty write.
            if (auto rule = m_autoReplies.find(frame.Command()); rule != m_autoReplies.end()) {
                reply = rule->second;
            }
            ++m_requestCount;
            m_queue.push_back(std::move(frame));
        }
        if (!reply.empty()) {
            Reply(reply);
        }
    }
}

}  // namespace testing_support
