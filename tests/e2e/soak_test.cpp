// The fault soak: thousands of exchanges of every command through the real main window against a
// simulator that gives each reply each fault with a small probability (--fault-mix), unpaced,
// with late replies just past the short reply timeout. The console must never crash or hang,
// every request must end in a reply or its timeout, and no download may be lost or wrong: each
// payload the console built reached the simulator as built, and the sets the simulator keeps at
// the end are the last ones it accepted. Prints exchanges, faults by kind, timeouts and the random seed.
//
// QUORVANE_SOAK_SEED repeats a run; otherwise the random seed comes from the clock.

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include "link/link_engine.h"
#include "link/reply.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kSoakTimeoutMs = 150;
constexpr unsigned kLateMs = kSoakTimeoutMs + 50;
constexpr const char* kFaultMix = "0.02";
constexpr int kExchanges = 3000;
// Ends the run early on a slow machine, inside the soak's budget of three minutes.
constexpr auto kTimeBudget = std::chrono::seconds(140);
// No exchange may take longer than its reply timeout by this much: past it the console hangs.
constexpr auto kExchangeLimit = std::chrono::seconds(15);

// The download payloads as the worker builds them, in order.
std::mutex g_recordedMutex;
std::vector<Bytes> g_runWrites;
std::vector<Bytes> g_netWrites;

void Record(std::vector<Bytes>& writes, const uint8_t* data, size_t size) {
    std::lock_guard lock(g_recordedMutex);
    writes.emplace_back(data, data + size);
}

Bytes FromHex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

// What the simulator's verbose log tells: the DATA of every download it received, whether it
// refused each, the sets it kept at exit and its fault counts.
struct SimRecord {
    std::vector<Bytes> runWrites;
    std::vector<Bytes> netWrites;
    std::vector<bool> runRefused;
    std::vector<bool> netRefused;
    Bytes storedRun;
    Bytes storedNet;
    std::string faultCounts;
    int malformed = 0;
};

SimRecord ReadSimLog(const std::string& log) {
    SimRecord r;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string rest = space == std::string::npos ? line : line.substr(space + 1);
        if (rest.rfind("rx 68", 0) == 0) {
            const Bytes frame = FromHex(rest.substr(3));
            const Bytes data(frame.begin() + FRAME_DATA_OFFSET, frame.end() - 2);
            if (data.size() >= 2 && data[0] == CMD_WRITE_RUN) {
                r.runWrites.push_back(data);
                r.runRefused.push_back(false);
            } else if (data.size() >= 2 && data[0] == CMD_WRITE_NET) {
                r.netWrites.push_back(data);
                r.netRefused.push_back(false);
            }
        } else if (rest.find("download refused") != std::string::npos) {
            auto& refused = rest.rfind("write-run", 0) == 0 ? r.runRefused : r.netRefused;
            if (!refused.empty()) {
                refused.back() = true;
            }
        } else if (rest.rfind("stored running parameters ", 0) == 0) {
            r.storedRun = FromHex(rest.substr(26));
        } else if (rest.rfind("stored network parameters ", 0) == 0) {
            r.storedNet = FromHex(rest.substr(26));
        } else if (rest.find(" replies; faults: ") != std::string::npos) {
            r.faultCounts = rest;
        } else if (rest.find("malformed request") != std::string::npos) {
            ++r.malformed;
        }
    }
    return r;
}

// The payload of the last download the simulator accepted, as it stores it.
Bytes LastAccepted(const std::vector<Bytes>& writes, const std::vector<bool>& refused, size_t size) {
    for (size_t i = writes.size(); i-- > 0;) {
        if (!refused[i]) {
            return Bytes(writes[i].begin() + 2, writes[i].begin() + 2 + static_cast<long>(size));
        }
    }
    return {};
}

uint32_t SoakSeed() {
    if (const char* text = std::getenv("QUORVANE_SOAK_SEED")) {
        return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    }
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

struct Command {
    const char* name;
    int button;  // 0: no button (CMD_0F), asked for through its request bit
};

constexpr Command kCommands[] = {
    {"connect", IDC_CONNECT},   {"read-run", IDC_READ_RUN},   {"write-run", IDC_WRITE_RUN}, {"0f", 0},
    {"read-net", IDC_READ_NET}, {"write-net", IDC_WRITE_NET}, {"work-mode", IDC_WORK_MODE},
};

class FaultSoak : public EndToEndTest {
protected:
    FaultSoak() { CConfigDlg::SetReplyTimeoutForTesting(kSoakTimeoutMs); }

    // One request of `command`; true when it ended (reply or timeout) within the limit.
    bool Exchange(const Command& command, std::mt19937& random) {
        Click(IDC_CLEAR_LOG);
        if (command.button == 0) {
            m_dlg.m_link.LinkRequest(REQ_0F);
        } else {
            // After the working-mode command the terminal reports working mode and the console
            // leaves only "连接设备" usable; the enabling code of a ready terminal in configuration
            // mode makes every command reachable again.
            if (!m_dlg.IsEnabled(command.button)) {
                m_dlg.PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_ALL, 0);
                if (!PumpUntil([&] { return m_dlg.IsEnabled(command.button); })) {
                    return false;
                }
            }
            if (command.button == IDC_WRITE_RUN) {
                m_dlg.SetText(IDC_LOGIN_INTERVAL, std::to_string(random() % 65536));
            } else if (command.button == IDC_WRITE_NET) {
                m_dlg.SetText(IDC_TARGET_PORT, std::to_string(random() % 65536));
            }
            Click(command.button);
        }
        const bool ended = PumpUntil([this] { return m_dlg.m_link.Requests() == 0; }, kExchangeLimit) &&
                           PumpUntil([this] { return m_dlg.m_link.Awaited() == PEND_NONE; }, kExchangeLimit);
        if (!Text(IDC_LOG).empty()) {
            ++m_timeouts;
        }
        return ended;
    }

    int m_timeouts = 0;
};

TEST_F(FaultSoak, EveryRequestEndsAndNoDownloadIsLostOrWrong) {
    const uint32_t seed = SoakSeed();
    std::cout << "fault soak: seed " << seed << " (QUORVANE_SOAK_SEED=" << seed << " repeats it)"
              << std::endl;
    ASSERT_NO_FATAL_FAILURE(StartSim({"--fault-mix", kFaultMix, "--seed", std::to_string(seed), "--late-ms",
                                      std::to_string(kLateMs), "--restart-ms", "0"}));
    std::mt19937 random(seed);
    std::array<int, std::size(kCommands)> perCommand{};
    int exchanges = 0;
    const auto started = std::chrono::steady_clock::now();
    Run([&] {
        // The worker builds no download before the first button below, so swapping the builders
        // here races with nothing. They build as the console's own do, and note what they built.
        m_dlg.m_link.SetPayloadProvider(CMD_WRITE_RUN, [this](uint8_t* data) {
            const size_t size = BuildWriteRunData(m_dlg.m_terminal, data);
            Record(g_runWrites, data, size);
            return size;
        });
        m_dlg.m_link.SetPayloadProvider(CMD_WRITE_NET, [this](uint8_t* data) {
            const size_t size = BuildWriteNetData(m_dlg, data);
            Record(g_netWrites, data, size);
            return size;
        });
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        // A download of the running parameters needs one read that succeeded.
        while (!m_dlg.m_bRunParamsRead && exchanges < kExchanges) {
            ASSERT_TRUE(Exchange(kCommands[1], random)) << "read-run did not end";
            ++exchanges;
            ++perCommand[1];
        }
        while (exchanges < kExchanges && std::chrono::steady_clock::now() - started < kTimeBudget) {
            const size_t which = random() % std::size(kCommands);
            ASSERT_TRUE(Exchange(kCommands[which], random))
                << kCommands[which].name << " did not end (exchange " << exchanges << ")";
            ++exchanges;
            ++perCommand[which];
        }
        // Late replies and the reset box of the last working-mode command, before the window closes.
        m_driver.PumpFor(std::chrono::milliseconds(3 * kLateMs));
    });
    m_sim->Stop();
    const SimRecord sim = ReadSimLog(m_sim->Log());

    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "fault soak: " << exchanges << " exchanges in " << seconds << " s (";
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        std::cout << (i ? ", " : "") << kCommands[i].name << " " << perCommand[i];
    }
    std::cout << "), " << m_timeouts << " timeouts, " << Boxes().size() << " boxes\n"
              << "fault soak: simulator: " << sim.faultCounts << "\n"
              << "fault soak: downloads: " << g_runWrites.size() << " run, " << g_netWrites.size()
              << " net; seed " << seed << std::endl;

    EXPECT_EQ(sim.malformed, 0);
    EXPECT_FALSE(sim.faultCounts.empty());
    // The line from the console to the terminal carries no faults: every download arrives as built.
    EXPECT_EQ(sim.runWrites, g_runWrites);
    EXPECT_EQ(sim.netWrites, g_netWrites);
    EXPECT_FALSE(g_runWrites.empty());
    EXPECT_FALSE(g_netWrites.empty());
    EXPECT_EQ(sim.storedRun, LastAccepted(sim.runWrites, sim.runRefused, RUN_PAYLOAD_SIZE));
    EXPECT_EQ(sim.storedNet, LastAccepted(sim.netWrites, sim.netRefused, NET_PAYLOAD_SIZE));
}

}  // namespace
}  // namespace e2e_test
