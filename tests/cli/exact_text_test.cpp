// What a terminal's texts hold goes back exactly, and its router password never shows in the
// trace, judged against quorvane-sim: what it stored is read from its own log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "link/net_payload.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::CliRun;
using clitest::kTimeout;
using clitest::RunCli;
using testing::HasSubstr;
using testing::Not;
using testing_support::SimProcess;

// The defaults stand wherever a case's designated initializers leave a field out.
struct NetTexts {
    std::string host = "iot.example.cn";
    std::string port = "8080";
    std::string ssid = "lab";
    std::string password = "secret";
};

// The --net-payload of a terminal holding these texts, DHCP and fixed addresses.
std::string NetPayload(const NetTexts& texts) {
    // The texts are copied at offsets 0, 64 and 69 and at NET_PASSWORD_OFFSET without length
    // checks, so each text must fit its field. The "full width" case fills the host field exactly:
    // 63 'h' plus a blank is 64 bytes, bytes 0 to 63. Unwritten bytes stay zero.
    uint8_t payload[NET_PAYLOAD_SIZE] = {};
    std::copy(texts.host.begin(), texts.host.end(), payload);
    std::copy(texts.port.begin(), texts.port.end(), payload + 64);
    std::copy(texts.ssid.begin(), texts.ssid.end(), payload + 69);
    std::copy(texts.password.begin(), texts.password.end(), payload + NET_PASSWORD_OFFSET);
    payload[165] = 1;
    const uint8_t addresses[] = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1};
    // The twelve address bytes go from offset 166 on, right after the flag byte at 165.
    std::copy(std::begin(addresses), std::end(addresses), payload + 166);
    return clitest::Hex(payload, sizeof payload);
}

class CliExactTest : public testing::Test {
protected:
    void SetUp() override { m_dir = clitest::TempDir(); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    SimProcess& Sim(std::vector<std::string> options) {
        // Both options go in front, in this order, and "--verbose" makes the simulator log in
        // detail.
        options.insert(options.begin(), {"--no-pacing", "--verbose"});
        m_sims.push_back(std::make_unique<SimProcess>(options));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        return *m_sims.back();
    }

    std::string m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// Each case reads a terminal into a profile and writes that profile back to the same terminal. No
// "download stored" in the log means every text read back exactly as stored, including leading and
// trailing blanks, tabs and control characters, so nothing differed.
TEST_F(CliExactTest, ReadThenWriteOfTheSameTerminalWritesNothing) {
    struct Case {
        const char* name;
        NetTexts texts;
    };
    const Case cases[] = {
        {"blanks", {.ssid = "  lab wifi ", .password = " pass word "}},
        {"tabs", {.host = "\thost\t", .ssid = "\tlab"}},
        {"control characters", {.ssid = "lab\x01\x1b[0m\x7f", .password = "pw\r\n"}},
        {"full width",
         {.host = std::string(63, 'h') + " ", .port = " 80 ", .password = std::string(31, 'p') + " "}},
    };
    for (const Case& c : cases) {
        SimProcess& sim = Sim({"--net-payload", NetPayload(c.texts)});
        const std::string file = Path(std::string(c.name) + ".toml");
        CliRun read =
            RunCli({"read", sim.DevicePath(), "-o", file, "--with-password", "--timeout", kTimeout});
        ASSERT_EQ(read.exitCode, 0) << c.name << ": " << read.err;
        CliRun write = RunCli({"write", sim.DevicePath(), file, "--timeout", kTimeout});
        EXPECT_EQ(write.exitCode, 0) << c.name << ": " << write.err;
        EXPECT_THAT(sim.Log(), Not(HasSubstr("download stored"))) << c.name;
    }
}

// The bytes a trace line shows after its verdict, nullopt where masked.
std::vector<std::optional<int>> ShownBytes(const std::string& line) {
    // Splits the line on whitespace, then walks back from the last token while the tokens are two
    // characters long. "**" becomes nullopt and two hex digits become their value; the walk stops
    // at any other token. "... good 41 ** 42" gives {0x41, nullopt, 0x42}.
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string token; in >> token;) {
        tokens.push_back(token);
    }
    std::vector<std::optional<int>> bytes;
    for (auto it = tokens.rbegin(); it != tokens.rend() && it->size() == 2; ++it) {
        if (*it == "**") {
            bytes.insert(bytes.begin(), std::nullopt);
        } else if (std::isxdigit(static_cast<unsigned char>((*it)[0])) &&
                   std::isxdigit(static_cast<unsigned char>((*it)[1]))) {
            bytes.insert(bytes.begin(), std::stoi(*it, nullptr, 16));
        } else {
            break;
        }
    }
    return bytes;
}

// Tries every start in the shown bytes against every start in the password and counts how many
// bytes match in a row. A masked byte, nullopt, never equals a value, so it ends a run.
size_t LongestClearRun(const std::string& trace, const std::string& password) {
    size_t longest = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::optional<int>> shown = ShownBytes(line);
        for (size_t at = 0; at < shown.size(); ++at) {
            for (size_t from = 0; from < password.size(); ++from) {
                size_t n = 0;
                while (at + n < shown.size() && from + n < password.size() &&
                       shown[at + n] == static_cast<uint8_t>(password[from + n])) {
                    ++n;
                }
                longest = std::max(longest, n);
            }
        }
    }
    return longest;
}

// Replies damaged on the line, the password holding frame starts and end bytes of its own.
TEST_F(CliExactTest, ThePasswordNeverShowsInTheTraceOfDamagedReplies) {
    const std::string password = "h\x16\x88Zk-h\x16\x88-Qv7hh\x16wq";
    for (const char* fault : {"checksum:read-net", "code:read-net", "tag:read-net", "address:read-net",
                              "noise68:read-net", "split:read-net", "duplicate:read-net"}) {
        SimProcess& sim = Sim({"--net-payload", NetPayload({.password = password}), "--fault", fault});
        // The trace file is named after the fault's part before the colon, e.g. "checksum.txt" for
        // "checksum:read-net".
        const std::string trace = Path(std::string(fault).substr(0, std::string(fault).find(':')) + ".txt");
        // The exit code is not checked; a damaged reply may fail the read, and only the trace is
        // judged.
        RunCli({"read", sim.DevicePath(), "--trace", trace, "--timeout", "1500"});
        const std::string text = clitest::ReadFile(trace);
        EXPECT_THAT(text, HasSubstr(" rx ")) << fault;
        // Fewer than four password bytes may appear in the clear in a row; shorter matches can
        // come from other bytes by chance.
        EXPECT_LT(LongestClearRun(text, password), 4u) << fault << "\n" << text;
    }
}

}  // namespace
