// Many terminals in one process, each on a Link of its own, as apply and the station run them:
// exchanges on two lines at once, a line closed and opened again while the other goes on, and a
// trace shared by both in which each line hides its own router password. Judged by what the
// simulators stored (their dump files) and by the trace file itself.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/terminal_job.h"
#include "runner/trace_writer.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/sim_dump.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::SimDump;
using testing_support::SimProcess;

// Bytes as a trace line shows them: "41 6C 70 68".
std::string TraceHex(const std::string& bytes) {
    std::string text;
    char pair[4];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

// Each terminal's own profile: a login interval and a router password of its own.
std::string ProfileText(int login, const std::string& password) {
    return "format = 1\n[running]\nlogin_interval = " + std::to_string(login) +
           "\n[network]\nssid = \"Line\"\npassword = \"" + password + "\"\n";
}

class ManyLinksTest : public testing::Test {
protected:
    void SetUp() override { m_dir = clitest::TempDir(); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A simulator that dumps what it stores to dump<n>.
    SimProcess& Sim() {
        const std::string dump = Path("dump" + std::to_string(m_sims.size()));
        m_sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--dump-file", dump}));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        return *m_sims.back();
    }

    SimDump Dump(size_t sim) const {
        std::optional<SimDump> dump = clitest::ReadSimDump(Path("dump" + std::to_string(sim)));
        EXPECT_TRUE(dump) << "simulator " << sim;
        return dump.value_or(SimDump{});
    }

    static profile::Profile Parse(const std::string& text) {
        profile::LoadResult loaded = profile::ParseProfile(text, "p.toml");
        EXPECT_TRUE(loaded.profile);
        return loaded.profile.value_or(profile::Profile{});
    }

    static cli::JobOptions Job(const std::string& port, const profile::Profile& profile, TraceQueue* trace) {
        cli::JobOptions job;
        job.kind = cli::JobKind::Write;
        job.port = port;
        job.profile = &profile;
        job.timeoutMs = 5000;
        job.trace = trace;
        return job;
    }

    std::string m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// Each line writes its own profile three times over, opening and closing its link each time, while
// the other line does the same with another profile; the second line also reads in between. Every
// run ends well and each terminal holds its own profile, never the other's.
TEST_F(ManyLinksTest, TwoLinesRunAtOnceAndOneReopensWhileTheOtherGoesOn) {
    SimProcess& first = Sim();
    SimProcess& second = Sim();
    const SimDump before[] = {Dump(0), Dump(1)};
    const profile::Profile profiles[] = {Parse(ProfileText(101, "first-line-pass")),
                                         Parse(ProfileText(202, "second-line-pass"))};
    std::vector<cli::TerminalResult> results[2];
    auto line = [&](size_t index, const std::string& port) {
        for (int round = 0; round < 3; ++round) {
            results[index].push_back(cli::RunTerminalJob(Job(port, profiles[index], nullptr)).result);
            if (index == 1) {
                cli::JobOptions read = Job(port, profiles[index], nullptr);
                read.kind = cli::JobKind::Read;
                results[index].push_back(cli::RunTerminalJob(read).result);
            }
        }
    };
    std::thread a(line, 0, first.DevicePath());
    std::thread b(line, 1, second.DevicePath());
    a.join();
    b.join();

    for (size_t index = 0; index < 2; ++index) {
        ASSERT_FALSE(results[index].empty());
        EXPECT_EQ(results[index].front().result, cli::Result::Verified) << results[index].front().message;
        for (size_t run = 1; run < results[index].size(); ++run) {
            EXPECT_EQ(results[index][run].result, cli::Result::Unchanged)
                << "line " << index << " run " << run << ": " << results[index][run].message;
        }
        const SimDump wanted = clitest::Overlaid(before[index], profiles[index]);
        const SimDump after = Dump(index);
        EXPECT_EQ(after.run, wanted.run) << "line " << index;
        EXPECT_EQ(after.net, wanted.net) << "line " << index;
        EXPECT_EQ(after.runDownloads, 1u) << "line " << index;
        EXPECT_EQ(after.netDownloads, 1u) << "line " << index;
    }
}

// Both lines report to one trace file; each line's records start with its port, and neither
// password shows in the clear anywhere in the file.
TEST_F(ManyLinksTest, OneTraceForTwoLinesHidesEachLinesPassword) {
    const std::string passwords[] = {"alpha-secret-77", "bravo-secret-88"};
    const profile::Profile profiles[] = {Parse(ProfileText(11, passwords[0])),
                                         Parse(ProfileText(22, passwords[1]))};
    const std::string ports[] = {Sim().DevicePath(), Sim().DevicePath()};
    {
        cli::TraceWriter trace(Path("trace.txt"), true);
        ASSERT_TRUE(trace.IsOpen());
        std::thread a([&] {
            EXPECT_EQ(cli::RunTerminalJob(Job(ports[0], profiles[0], trace.Sink())).result.result,
                      cli::Result::Verified);
        });
        std::thread b([&] {
            EXPECT_EQ(cli::RunTerminalJob(Job(ports[1], profiles[1], trace.Sink())).result.result,
                      cli::Result::Verified);
        });
        a.join();
        b.join();
    }
    std::ifstream in(Path("trace.txt"));
    std::string line;
    int lines[2] = {0, 0};
    while (std::getline(in, line)) {
        const bool first = line.rfind(ports[0] + " ", 0) == 0;
        const bool second = line.rfind(ports[1] + " ", 0) == 0;
        ASSERT_TRUE(first || second) << line;
        ++lines[first ? 0 : 1];
        for (const std::string& password : passwords) {
            for (size_t at = 0; at + 4 <= password.size(); ++at) {
                EXPECT_EQ(line.find(TraceHex(password.substr(at, 4))), std::string::npos)
                    << "a run of \"" << password << "\" shows in: " << line;
            }
        }
    }
    // Connect, two reads, two downloads, two read-backs: a request and a reply each.
    EXPECT_GE(lines[0], 14);
    EXPECT_GE(lines[1], 14);
}

}  // namespace
