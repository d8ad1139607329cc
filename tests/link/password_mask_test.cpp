// The router password never shows in the trace, however a network-parameter frame is damaged on
// the line: every record the receive side makes, as the shared formatter prints it, is searched
// for four or more consecutive password bytes in the clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "link/net_payload.h"
#include "link/trace.h"
#include "tests/link/link_fixture.h"

namespace {

using namespace std::chrono_literals;

// A password built to hurt: frame starts (one with another 0x68 seven bytes on, so a search that
// starts again inside it takes a header there), end bytes and address bytes.
const Bytes kPassword = {0x68, 'q',  0x16, 0x88, 'v',  0x68, 0x68, 'r',  0x16, 0x16, 0x88,
                         'n',  0x68, '1',  0x88, 0x16, '8',  0x68, 0x88, 'e',  0x16, '!',
                         0x68, 'w',  0x88, 0x88, 'p',  0x16, 'x',  0x68, 'z',  0x16};
constexpr size_t kRun = 4;

Bytes NetFrame(uint8_t code, uint8_t control, const Bytes& password) {
    Bytes data(NET_WRITE_DATA_SIZE, 0);
    data[0] = code;
    data[1] = DATA_TAG;
    uint8_t* payload = data.data() + WRITE_PAYLOAD_OFFSET;
    std::copy_n("iot.example.cn", 14, payload);
    std::copy_n("8080", 4, payload + 64);
    std::copy_n("lab", 3, payload + 69);
    std::copy(password.begin(), password.end(), payload + NET_PASSWORD_OFFSET);
    payload[165] = 1;
    const uint8_t addresses[] = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1};
    std::copy(std::begin(addresses), std::end(addresses), payload + 166);
    return ReplyFrame(data, control);
}

struct Damaged {
    std::string name;
    Bytes stream;
};

// Every one-place damage of a frame: a byte changed, dropped or inserted at each position, its
// first bytes lost, the line cut at each point. Those that leave the frame whole come last: a
// sound frame teaches the trace the password's value, which would hide what the position rules
// alone do.
std::vector<Damaged> Damages(const std::string& what, const Bytes& frame) {
    std::vector<Damaged> cases;
    std::vector<Damaged> whole;
    auto name = [&what](const std::string& how, size_t at) {
        return what + ", " + how + " at " + std::to_string(at);
    };
    for (size_t at = 0; at < frame.size(); ++at) {
        const uint8_t original = frame[at];
        for (uint8_t value : {uint8_t(original ^ 0x01), uint8_t(original ^ 0x10), uint8_t(original ^ 0x80),
                              uint8_t{0x68}, uint8_t{0x16}, uint8_t{0x00}}) {
            if (value != original) {
                Bytes changed = frame;
                changed[at] = value;
                cases.push_back({name("byte changed to " + std::to_string(value), at), changed});
            }
        }
        Bytes dropped = frame;
        dropped.erase(dropped.begin() + static_cast<long>(at));
        cases.push_back({name("byte dropped", at), dropped});
        for (uint8_t value : {uint8_t{0x68}, uint8_t{0x16}, uint8_t{0x88}, uint8_t{0x00}}) {
            Bytes inserted = frame;
            inserted.insert(inserted.begin() + static_cast<long>(at), value);
            (at == 0 ? whole : cases)
                .push_back({name("byte " + std::to_string(value) + " inserted", at), inserted});
        }
        if (at > 0) {
            cases.push_back(
                {name("line cut", at), Bytes(frame.begin(), frame.begin() + static_cast<long>(at))});
        }
    }
    for (size_t lost = 1; lost <= FRAME_DATA_OFFSET; ++lost) {
        cases.push_back(
            {name("first bytes lost", lost), Bytes(frame.begin() + static_cast<long>(lost), frame.end())});
    }
    Bytes noStarts = frame;
    noStarts.erase(noStarts.begin() + FRAME_START2_OFFSET);
    noStarts.erase(noStarts.begin());
    cases.push_back({what + ", both start bytes lost", noStarts});
    cases.insert(cases.end(), whole.begin(), whole.end());
    return cases;
}

class PasswordMaskTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        m_link.SetTraceSink(&m_queue);
    }
    void TearDown() override {
        m_link.SetTraceSink(nullptr);
        LinkFixture::TearDown();
    }

    // Feeds the stream, lets the line go quiet, and returns the trace's lines for it.
    std::vector<std::string> Trace(const Bytes& stream) {
        m_now += 10s;
        m_link.FeedAssembler(stream.data(), stream.size(), m_now);
        m_link.GiveUpStalledFrame(m_now + 1s);
        std::vector<std::string> lines;
        TraceRecord record;
        Bytes shown;
        while (m_queue.Pop(record)) {
            lines.push_back(FormatTraceLine(record));
            shown.insert(shown.end(), record.bytes, record.bytes + record.size);
        }
        EXPECT_EQ(shown.size(), stream.size()) << "every byte in one record";
        return lines;
    }

    TraceQueue m_queue{4096};
    LinkClock::time_point m_now = LinkClock::now();
};

// The bytes a trace line shows, nullopt where masked.
std::vector<std::optional<uint8_t>> ShownBytes(const std::string& line) {
    std::istringstream in(line);
    std::string token;
    for (int field = 0; field < 5; ++field) {
        in >> token;  // time, direction, length, command, verdict
    }
    std::vector<std::optional<uint8_t>> bytes;
    while (in >> token) {
        bytes.push_back(token == "**" ? std::nullopt : std::optional<uint8_t>(std::stoi(token, nullptr, 16)));
    }
    return bytes;
}

// The longest run of consecutive password bytes that the line shows in the clear.
size_t LongestClearRun(const std::string& line, const Bytes& password) {
    const std::vector<std::optional<uint8_t>> shown = ShownBytes(line);
    size_t longest = 0;
    for (size_t at = 0; at < shown.size(); ++at) {
        for (size_t from = 0; from < password.size(); ++from) {
            size_t n = 0;
            while (at + n < shown.size() && from + n < password.size() &&
                   shown[at + n] == password[from + n]) {
                ++n;
            }
            longest = std::max(longest, n);
        }
    }
    return longest;
}

TEST_F(PasswordMaskTest, NoDamageOfANetworkFrameShowsFourPasswordBytesInARow) {
    const std::vector<Damaged> cases =
        Damages("read-net reply", NetFrame(CMD_READ_NET, CTRL_REQUEST, kPassword));
    const std::vector<Damaged> downloads =
        Damages("write-net request", NetFrame(CMD_WRITE_NET, CTRL_REQUEST, kPassword));
    // Whole frames last of all, as above.
    auto wholeFrom = [](const std::vector<Damaged>& list) {
        return std::find_if(list.begin(), list.end(), [](const Damaged& d) {
            return d.name.find("inserted at 0") != std::string::npos;
        });
    };
    std::vector<Damaged> ordered(cases.begin(), wholeFrom(cases));
    ordered.insert(ordered.end(), downloads.begin(), wholeFrom(downloads));
    ordered.insert(ordered.end(), wholeFrom(cases), cases.end());
    ordered.insert(ordered.end(), wholeFrom(downloads), downloads.end());
    ASSERT_GT(ordered.size(), 4000u);
    for (const Damaged& c : ordered) {
        for (const std::string& line : Trace(c.stream)) {
            ASSERT_LT(LongestClearRun(line, kPassword), kRun) << c.name << "\n" << line;
        }
    }
}

// Damage in the frame's head, where the position rule alone does not reach, still leaves the
// rest of the frame readable: only the password's place is hidden.
TEST_F(PasswordMaskTest, AChangedCommandByteHidesOnlyThePasswordsPlace) {
    Bytes frame = NetFrame(CMD_READ_NET, CTRL_REQUEST, kPassword);
    frame[FRAME_DATA_OFFSET] = 0x12;
    std::vector<std::optional<uint8_t>> shown;
    for (const std::string& line : Trace(frame)) {
        std::vector<std::optional<uint8_t>> bytes = ShownBytes(line);
        shown.insert(shown.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(shown.size(), frame.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool secret = i >= FRAME_PASSWORD_BEGIN && i < FRAME_PASSWORD_END;
        EXPECT_EQ(shown[i], secret ? std::nullopt : std::optional<uint8_t>(frame[i])) << "offset " << i;
    }
}

// A terminal that damaged its reply before it summed it sends a sound frame with a code and a tag
// that mean nothing: two damaged bytes, beyond what the spotter allows for.
TEST_F(PasswordMaskTest, ASoundFrameWithANetworkLengthAndNoCommandsCodeHidesThePassword) {
    // Never sent or received by another case, so only where it stands can hide it.
    const Bytes password = {'t', 'w', 'o', '-', 'd', 'a', 'm', 'a', 'g', 'e', 'd', 0x68, 0x16, 0x88};
    const Bytes whole = NetFrame(CMD_READ_NET, CTRL_REQUEST, password);
    Bytes data(whole.begin() + FRAME_DATA_OFFSET, whole.begin() + FRAME_DATA_OFFSET + NET_WRITE_DATA_SIZE);
    data[0] = 0x7E;
    data[1] = 0x00;
    for (const std::string& line : Trace(ReplyFrame(data))) {
        EXPECT_LT(LongestClearRun(line, password), kRun) << line;
    }
}

// The port opened in the middle of a network frame: only its tail arrives, as one noise record,
// with a password this process never saw. (A password holding a frame start splits that tail into
// a failed candidate, which this rule does not reach.)
TEST_F(PasswordMaskTest, TheTailOfAFrameWhoseHeadWasLostHidesThePassword) {
    const Bytes password = {'t', 'a', 'i', 'l', '-', 'o', 'n', 'l', 'y', 'W', 'i', 'F', 'i', '9'};
    const Bytes frame = NetFrame(CMD_READ_NET, CTRL_REQUEST, password);
    for (size_t lost : {40, 100, 140, 150}) {
        for (const std::string& line : Trace(Bytes(frame.begin() + static_cast<long>(lost), frame.end()))) {
            EXPECT_LT(LongestClearRun(line, password), kRun) << lost << " bytes lost\n" << line;
        }
    }
}

// A sound reply cut short holds the password's first bytes, and only its data is hidden.
TEST_F(PasswordMaskTest, AShortReplyHidesThePasswordBytesItHolds) {
    const Bytes whole = NetFrame(CMD_READ_NET, CTRL_REQUEST, kPassword);
    const size_t length = 150;
    const Bytes data(whole.begin() + FRAME_DATA_OFFSET, whole.begin() + FRAME_DATA_OFFSET + length);
    const Bytes frame = ReplyFrame(data);
    std::vector<std::string> lines = Trace(frame);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" rx 162 read-net good "), std::string::npos) << lines[0];
    const std::vector<std::optional<uint8_t>> shown = ShownBytes(lines[0]);
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool secret = i >= FRAME_PASSWORD_BEGIN && i < FRAME_DATA_OFFSET + length;
        EXPECT_EQ(shown[i], secret ? std::nullopt : std::optional<uint8_t>(frame[i])) << "offset " << i;
    }
}

// A password the link has seen in a sound frame is hidden by its value too, even when what comes
// back later has lost its whole head.
TEST_F(PasswordMaskTest, APasswordOnceSeenIsHiddenWhereverItComesBack) {
    const Bytes password = {'s', 'e', 'e', 'n', '-', 'o', 'n', 'c', 'e', 0x68, 0x16, 0x88};
    const Bytes frame = NetFrame(CMD_READ_NET, CTRL_REQUEST, password);
    Trace(frame);
    for (size_t lost : {11, 40, 140, 150}) {
        for (const std::string& line : Trace(Bytes(frame.begin() + static_cast<long>(lost), frame.end()))) {
            EXPECT_LT(LongestClearRun(line, password), kRun) << lost << " bytes lost\n" << line;
        }
    }
}

}  // namespace
