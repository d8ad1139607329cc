// The batch soak: thousands of `write` and `apply` runs of random profiles against simulators
// holding random values, whose replies carry every fault kind at random (duplicates, and replies
// late past the tool's timeout that land in the next step or the next run, among them), and now
// and then a line that vanishes. Each run is judged by what its simulator stored, read from the
// simulator's dump: no run exits 0 while the terminal holds other values than the profile's, no
// set is left neither as it was nor as the profile makes it, no set the profile does not change
// is downloaded, and no trace holds the router password. Prints its seed and counts.
//
// QUORVANE_BATCH_SOAK_SEED repeats a run's random choices (the timing of the line may differ).

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "params/profile.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/sim_dump.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::SimDump;
using testing_support::SimProcess;

// Every CLI run is given this reply timeout through --timeout.
constexpr unsigned kTimeoutMs = 250;
// Late replies come 100 ms past the tool's timeout, after it has given up waiting, so they land in
// its next step or next run.
constexpr unsigned kLateMs = kTimeoutMs + 100;
// Passed as the simulator's --fault-mix on every run whose line does not vanish.
constexpr const char* kFaultMix = "0.012";
// Each lane is a thread with its own simulator, folder and random stream.
constexpr int kLanes = 4;
// A budget of runs shared by all lanes through one counter, not a count per lane.
constexpr int kRuns = 3000;
// Ends the run early on a slow machine, inside the soak's budget of three minutes.
constexpr auto kTimeBudget = std::chrono::seconds(150);
// One run in this many is against a fresh simulator whose line vanishes at some command.
constexpr int kVanishEvery = 40;

// The commands a vanish fault can name, as "vanish:<command>".
const char* const kCommands[] = {"connect", "read-run", "read-net", "write-run", "write-net"};

std::string Hex(const std::vector<uint8_t>& bytes) {
    return clitest::Hex(bytes.data(), bytes.size());
}

// "71 75 6F" as the trace shows bytes.
std::string TraceHex(const std::string& text) {
    // Uppercase hex pairs joined by single spaces, so bytes 0x0A 0xFF give "0A FF". The form
    // matters because the password check searches the trace for exactly this text.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += hex.empty() ? "" : " ";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

std::string RandomText(std::mt19937& random, size_t minSize, size_t maxSize) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
    std::uniform_int_distribution<size_t> size(minSize, maxSize);
    // The upper bound is sizeof - 2 because the array also holds the terminating NUL and the
    // distribution's bounds are inclusive.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string text(size(random), ' ');
    for (char& c : text) {
        c = kChars[pick(random)];
    }
    return text;
}

void CopyText(char* field, size_t width, const std::string& text) {
    // Zeroes width + 1 bytes so the field is terminated even when the text fills it. Longer text
    // is cut to width, so a five-digit port such as "65535" just fits a width of 5.
    std::memset(field, 0, width + 1);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

RunParamsRecord RandomRun(std::mt19937& random) {
    // The distribution's type is deduced as int from the bounds, and the value is then narrowed to
    // the field's type.
    auto u16 = [&](int low, int high) {
        return static_cast<uint16_t>(std::uniform_int_distribution(low, high)(random));
    };
    auto i16 = [&](int low, int high) {
        return static_cast<int16_t>(std::uniform_int_distribution(low, high)(random));
    };
    auto flag = [&] { return static_cast<uint8_t>(random() % 2); };
    RunParamsRecord r{};
    r.loginInterval = u16(0, 65535);
    r.heartbeatInterval = u16(0, 65535);
    r.uploadInterval = u16(0, 65535);
    // The full 32-bit range of the generator's output.
    r.terminalAddress = static_cast<uint32_t>(random());
    r.recordInterval = u16(0, 65535);
    // Four record modes, drawn as 0 to 3.
    r.recordMode = static_cast<uint8_t>(random() % 4);
    r.uploadStored = flag();
    r.tempUpper = i16(-400, 1200);
    r.tempLower = i16(-400, 1200);
    r.tempHysteresis = i16(0, 100);
    r.tempDeviation = i16(-100, 100);
    r.humUpper = i16(0, 1000);
    r.humLower = i16(0, 1000);
    r.humHysteresis = i16(0, 100);
    r.humDeviation = i16(-100, 100);
    r.tempUpperAlarm = flag();
    r.tempLowerAlarm = flag();
    r.humUpperAlarm = flag();
    r.humLowerAlarm = flag();
    return r;
}

NetParamsRecord RandomNet(std::mt19937& random) {
    NetParamsRecord n{};
    CopyText(n.targetHost, 64, RandomText(random, 1, 64));
    CopyText(n.targetPort, 5, std::to_string(random() % 65536));
    CopyText(n.routerSsid, 64, RandomText(random, 1, 64));
    // Passwords are 8 to 32 characters, and the upper bound matches the field width.
    CopyText(n.routerPassword, 32, RandomText(random, 8, 32));
    n.ipMode = static_cast<uint8_t>(random() % 2);
    for (uint8_t* address : {n.localIp, n.subnetMask, n.gateway}) {
        for (int i = 0; i < 4; ++i) {
            address[i] = static_cast<uint8_t>(random());
        }
    }
    return n;
}

// Shared by every lane and changed only under the counts mutex.
struct Counts {
    std::map<int, int> exitCodes;
    int runs = 0;
    int applies = 0;
    int vanished = 0;
    int falseSuccesses = 0;
    int mixedSets = 0;
    int needlessDownloads = 0;
    int passwordsInTraces = 0;
    int noDump = 0;
    std::vector<std::string> failures;  // the first few, for the report
};

class Lane {
public:
    // Each lane works in its own subfolder, so the dump, preset, profile and trace files of lanes
    // never collide.
    Lane(int index, uint32_t seed, const std::string& dir, Counts& counts, std::mutex& countsMutex)
        : m_random(seed),
          m_dir(dir + "/lane" + std::to_string(index)),
          m_counts(counts),
          m_countsMutex(countsMutex) {
        std::filesystem::create_directories(m_dir);
    }

    // One run: false when the lane could not go on (a simulator that did not start).
    bool Run() {
        // One run in kVanishEvery gets a fresh simulator whose line vanishes; otherwise a
        // simulator is restarted only when there is none or it stopped.
        const bool vanish = m_random() % kVanishEvery == 0;
        if (vanish || !m_sim || !m_sim->Running()) {
            if (!Start(vanish)) {
                return false;
            }
        }
        // What the terminal holds now: random, or what the last run left.
        if (m_random() % 2 == 0) {
            std::vector<uint8_t> run(RUN_PAYLOAD_SIZE), net(NET_PAYLOAD_SIZE);
            RunRecordToPayload(RandomRun(m_random), run.data());
            NetRecordToPayload(RandomNet(m_random), net.data());
            if (!Preset(run, net)) {
                // With a vanishing line a missed preset is not a lane failure: the run is skipped
                // and the lane goes on.
                return vanish || Fail("the simulator did not take its preset values");
            }
        }
        // The dump taken before the run is the baseline for every judgment, so a lane cannot go on
        // without it.
        std::optional<SimDump> before = clitest::ReadSimDump(Path("dump"));
        if (!before) {
            return Fail("no dump before the run");
        }
        const profile::Profile wanted = RandomProfile(*before);
        const std::string profileFile = Path("p.toml");
        clitest::WriteFile(profileFile, profile::FormatProfile(wanted));
        const std::string trace = Path("trace");
        std::filesystem::remove(trace);
        // One run in five is an apply and the rest are writes. Only a write drops verification,
        // which it does one time in four.
        const bool apply = m_random() % 5 == 0;
        const bool verify = m_random() % 4 != 0;
        std::vector<std::string> args =
            apply ? std::vector<std::string>{"apply", profileFile, m_sim->DevicePath()}
                  : std::vector<std::string>{"write", m_sim->DevicePath(), profileFile};
        for (const char* option : {"--quiet", "--timeout"}) {
            args.push_back(option);
        }
        args.push_back(std::to_string(kTimeoutMs));
        args.push_back("--trace");
        args.push_back(trace);
        if (!verify && !apply) {
            args.push_back("--no-verify");
        }
        const clitest::CliRun run = clitest::RunCli(args, std::chrono::seconds(30));
        std::optional<SimDump> after = clitest::ReadSimDump(Path("dump"));
        // `after` may be empty, and Judge counts that case as a run without a dump.
        Judge(*before, after, wanted, run, apply, vanish, trace);
        if (vanish) {
            // A simulator whose line vanished is dropped, so the next run starts a new one.
            m_sim.reset();
        }
        return true;
    }

private:
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    bool Start(bool vanish) {
        // The old dump is removed so that a dump from an earlier simulator is never read as this
        // one's.
        m_sim.reset();
        std::filesystem::remove(Path("dump"));
        std::vector<std::string> options{"--no-pacing",
                                         "--dump-file",
                                         Path("dump"),
                                         "--payload-file",
                                         Path("preset"),
                                         "--seed",
                                         std::to_string(m_random())};
        // An empty preset file exists before start, and Preset later fills it.
        clitest::WriteFile(Path("preset"), "");
        // A simulator gets either one vanish fault or the random fault mix with late replies,
        // never both.
        if (vanish) {
            options.push_back("--fault");
            options.push_back(std::string("vanish:") + kCommands[m_random() % std::size(kCommands)]);
        } else {
            for (const char* option : {"--fault-mix", kFaultMix, "--late-ms"}) {
                options.push_back(option);
            }
            options.push_back(std::to_string(kLateMs));
        }
        m_sim = std::make_unique<SimProcess>(options);
        // Fail returns false, so this is true only when the simulator started.
        return m_sim->Started() || Fail("simulator not started: " + m_sim->Error());
    }

    // Sets what the terminal holds and waits until its dump shows it.
    bool Preset(const std::vector<uint8_t>& run, const std::vector<uint8_t>& net) {
        clitest::WriteFile(Path("preset"), "run " + Hex(run) + "\nnet " + Hex(net) + "\n");
        // After the signal, the loop polls the dump every 2 ms for up to 5 s until it shows
        // exactly the preset bytes.
        kill(m_sim->Pid(), SIGUSR1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            std::optional<SimDump> dump = clitest::ReadSimDump(Path("dump"));
            if (dump && dump->run == run && dump->net == net) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // A profile of random keys and values; now and then a set equal to what the terminal holds.
    profile::Profile RandomProfile(const SimDump& before) {
        RunParamsRecord run = RunRecordFromPayload(before.run.data());
        NetParamsRecord net = NetRecordFromPayload(before.net.data());
        // Each set keeps what the terminal holds with a chance of one in three, so the profile
        // then leaves that set unchanged and any download of it counts as needless.
        if (m_random() % 3 != 0) {
            run = RandomRun(m_random);
        }
        if (m_random() % 3 != 0) {
            net = RandomNet(m_random);
        }
        profile::Profile all = profile::ProfileFromRecords(&run, &net, {true, false});
        profile::Profile some;
        for (const auto& [key, value] : all.values) {
            // Each key is kept with a chance of one in three.
            if (m_random() % 3 == 0) {
                some.values[key] = value;
            }
        }
        // The password is added half the time on top of that, so that traces are often checked for
        // it.
        if (const auto password = all.values.find("network.password");
            password != all.values.end() && m_random() % 2 == 0) {
            some.values.insert(*password);
        }
        // A profile is never empty: with no key drawn, it takes the first key of the full profile.
        if (some.values.empty()) {
            some.values.insert(*all.values.begin());
        }
        return some;
    }

    void Judge(const SimDump& before, const std::optional<SimDump>& after, const profile::Profile& wanted,
               const clitest::CliRun& run, bool apply, bool vanish, const std::string& trace) {
        // The whole judgment runs under the counts mutex, so counts and failures from different
        // lanes never interleave.
        std::lock_guard lock(m_countsMutex);
        Counts& c = m_counts;
        ++c.runs;
        c.applies += apply ? 1 : 0;
        c.vanished += vanish ? 1 : 0;
        ++c.exitCodes[run.exitCode];
        const auto note = [&](const std::string& what) {
            // Only the first ten failures are recorded in full. Each one copies the trace to a
            // name carrying the run count, so later runs in the same lane do not overwrite it.
            if (c.failures.size() < 10) {
                // The run's trace is kept beside it for reading afterwards.
                const std::string kept = trace + "-failed-" + std::to_string(c.runs);
                std::error_code ignored;
                std::filesystem::copy_file(trace, kept, std::filesystem::copy_options::overwrite_existing,
                                           ignored);
                c.failures.push_back(what + " (" + kept + ", exit " + std::to_string(run.exitCode) + ", " +
                                     (apply ? "apply" : "write") + "): " + Story(before, after, wanted) +
                                     run.err);
            }
        };
        if (!after) {
            ++c.noDump;
            note("no dump after the run");
            return;
        }
        // The goal is the before-dump with the profile's values laid over it.
        const SimDump goal = clitest::Overlaid(before, wanted);
        if (run.exitCode == 0 && (after->run != goal.run || after->net != goal.net)) {
            ++c.falseSuccesses;
            note("exit 0 but the terminal holds other values");
        }
        // A set may stay as it was or become the goal; anything else is mixed.
        if ((after->run != before.run && after->run != goal.run) ||
            (after->net != before.net && after->net != goal.net)) {
            ++c.mixedSets;
            note("a set neither as it was nor as the profile makes it");
        }
        // A set the goal leaves equal to its start must keep its download count.
        if ((goal.run == before.run && after->runDownloads != before.runDownloads) ||
            (goal.net == before.net && after->netDownloads != before.netDownloads)) {
            ++c.needlessDownloads;
            note("a set the profile does not change was downloaded");
        }
        const std::string text = clitest::ReadFile(trace);
        // Both the old and the new password are looked for, as plain text and as trace hex.
        for (const std::string& password :
             {std::string(NetRecordFromPayload(before.net.data()).routerPassword),
              std::string(NetRecordFromPayload(goal.net.data()).routerPassword)}) {
            // An empty password is skipped, because find of an empty string always matches.
            if (!password.empty() && (text.find(password) != std::string::npos ||
                                      text.find(TraceHex(password)) != std::string::npos)) {
                ++c.passwordsInTraces;
                note("the router password in the trace " + trace);
            }
        }
    }

    // Which sets moved and how many downloads the simulator heard, so a failure can be followed.
    static std::string Story(const SimDump& before, const std::optional<SimDump>& after,
                             const profile::Profile& wanted) {
        const SimDump goal = clitest::Overlaid(before, wanted);
        std::ostringstream story;
        if (after) {
            // Each tuple holds a set's name, its before, after and goal bytes, and its download
            // counts before and after.
            for (const auto& [name, was, now, aim, downloadsBefore, downloadsAfter] :
                 {std::tuple{"run", before.run, after->run, goal.run, before.runDownloads,
                             after->runDownloads},
                  std::tuple{"net", before.net, after->net, goal.net, before.netDownloads,
                             after->netDownloads}}) {
                story << name
                      << (now == was   ? " as it was"
                          : now == aim ? " as wanted"
                                       : " neither")
                      << (aim == was ? " (unchanged by the profile)" : "") << ", downloads "
                      << downloadsBefore << " -> " << downloadsAfter << "; ";
            }
        }
        story << "profile keys:";
        for (const auto& [key, value] : wanted.values) {
            story << " " << key;
        }
        story << "\n";
        return story.str();
    }

    // Records the lane's folder with the reason and returns false, so Run's caller stops this
    // lane.
    bool Fail(const std::string& why) {
        std::lock_guard lock(m_countsMutex);
        m_counts.failures.push_back(m_dir + ": " + why);
        return false;
    }

    std::mt19937 m_random;
    std::string m_dir;
    Counts& m_counts;
    std::mutex& m_countsMutex;
    std::unique_ptr<SimProcess> m_sim;
};

TEST(BatchSoak, NoFalseSuccessNoMixedSetNoNeedlessDownloadNoPassword) {
    const char* fixed = std::getenv("QUORVANE_BATCH_SOAK_SEED");
    // A seed given in the variable is parsed as decimal, and otherwise a random one is drawn and
    // printed so it can be repeated.
    const uint32_t seed = fixed != nullptr ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10))
                                           : static_cast<uint32_t>(std::random_device{}());
    std::cout << "batch soak seed " << seed << " (QUORVANE_BATCH_SOAK_SEED=" << seed << " repeats it)\n";
    const std::string dir = clitest::TempDir();
    Counts counts;
    std::mutex countsMutex;
    std::atomic<int> started{0};
    const auto until = std::chrono::steady_clock::now() + kTimeBudget;
    std::vector<std::thread> lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes.emplace_back([&, i] {
            // Lane i is seeded with seed + i, so lanes differ while one seed still repeats them
            // all.
            Lane lane(i, seed + static_cast<uint32_t>(i), dir, counts, countsMutex);
            // Each pass claims a run from the shared counter first. A lane stops when the budget
            // of runs or time is spent, or when Run returns false.
            while (started.fetch_add(1) < kRuns && std::chrono::steady_clock::now() < until && lane.Run()) {
            }
        });
    }
    for (std::thread& lane : lanes) {
        lane.join();
    }
    // A failed run's traces stay for reading; a clean soak leaves nothing behind.
    if (counts.failures.empty()) {
        // The folder is kept whenever any failure was recorded, so its copied traces can be read.
        std::filesystem::remove_all(dir);
    }

    std::ostringstream codes;
    for (const auto& [code, n] : counts.exitCodes) {
        codes << " " << code << ":" << n;
    }
    std::cout << "batch soak: " << counts.runs << " runs (" << counts.applies << " apply, " << counts.vanished
              << " with a vanishing line); exit codes" << codes.str() << "; false successes "
              << counts.falseSuccesses << ", mixed sets " << counts.mixedSets << ", needless downloads "
              << counts.needlessDownloads << ", passwords in traces " << counts.passwordsInTraces << '\n';
    for (const std::string& failure : counts.failures) {
        std::cout << "  " << failure << '\n';
    }
    // The run count is checked too, because a soak that ran only a few times proves little even
    // with zero failures.
    EXPECT_GE(counts.runs, 500);
    EXPECT_EQ(counts.noDump, 0);
    EXPECT_EQ(counts.falseSuccesses, 0);
    EXPECT_EQ(counts.mixedSets, 0);
    EXPECT_EQ(counts.needlessDownloads, 0);
    EXPECT_EQ(counts.passwordsInTraces, 0);
    // At least one run must have succeeded, so a CLI that always fails cannot pass.
    EXPECT_GT(counts.exitCodes[0], 0);
}

}  // namespace
