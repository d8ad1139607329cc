// The batch tool against terminals whose replies come duplicated, late, damaged, too short, to
// another command, or not at all because the line went away. Each run is judged by what the
// simulator stored (its dump file), never by what the tool says about itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "tests/cli/cli_process.h"
#include "tests/cli/sim_dump.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::CliRun;
using clitest::RunCli;
using clitest::SimDump;
using testing::HasSubstr;
using testing::Not;
using testing_support::SimProcess;

const char* const kProfile = "format = 1\n[running]\nlogin_interval = 77\n[network]\nssid = \"LineWiFi\"\n";

class LinkFaultTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = clitest::TempDir();
        clitest::WriteFile(Path("p.toml"), kProfile);
        profile::LoadResult loaded = profile::ParseProfile(kProfile, "p.toml");
        ASSERT_TRUE(loaded.profile);
        m_profile = *loaded.profile;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A simulator that dumps what it stores; `before` is what it held at start.
    SimProcess& Sim(std::vector<std::string> options) {
        options.push_back("--dump-file");
        options.push_back(Path("dump" + std::to_string(m_sims.size())));
        m_sims.push_back(std::make_unique<SimProcess>(options));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        m_before = Dump();
        return *m_sims.back();
    }

    SimDump Dump() const {
        std::optional<SimDump> dump = clitest::ReadSimDump(Path("dump" + std::to_string(m_sims.size() - 1)));
        EXPECT_TRUE(dump);
        return dump.value_or(SimDump{});
    }

    CliRun Write(const std::string& timeout, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{
            "write", m_sims.back()->DevicePath(), Path("p.toml"), "--timeout", timeout, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    std::string m_dir;
    profile::Profile m_profile;
    SimDump m_before;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// A duplicated read reply once shifted every later step by one: the network set was read from a
// never-filled record and downloaded as zeros, and the run reported success.
TEST_F(LinkFaultTest, ADuplicatedReadAndALostAcknowledgementLeaveTheNetworkSetAlone) {
    SimProcess& sim = Sim({"--fault", "duplicate:read-run:1", "--fault", "checksum:write-run:1"});
    CliRun run = Write("2000");
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_THAT(run.err, HasSubstr("no reply to write-run within 2000 ms"));
    const SimDump after = Dump();
    EXPECT_EQ(after.net, m_before.net) << sim.Log();
    EXPECT_EQ(after.netDownloads, 0u);
    EXPECT_EQ(after.run, Overlaid(m_before, m_profile).run);

    // Run again, it finds the running set stored and completes the network set.
    CliRun again = Write("2000");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const SimDump wanted = Overlaid(m_before, m_profile);
    EXPECT_EQ(Dump().run, wanted.run);
    EXPECT_EQ(Dump().net, wanted.net);
    EXPECT_EQ(Dump().runDownloads, 1u);
}

// A slow terminal acknowledges a download after the tool gave up, and the operator reruns at once:
// the late acknowledgement arrives during the second run's reads and completes none of them.
TEST_F(LinkFaultTest, ALateReplyAfterTheTimeoutDoesNotShiftARerun) {
    Sim({"--fault", "late:write-run:1", "--late-ms", "1200"});
    CliRun first = Write("600");
    EXPECT_EQ(first.exitCode, 4) << first.err;
    CliRun rerun = Write("3000");
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    const SimDump wanted = Overlaid(m_before, m_profile);
    const SimDump after = Dump();
    EXPECT_EQ(after.run, wanted.run);
    EXPECT_EQ(after.net, wanted.net);
    EXPECT_EQ(after.runDownloads, 1u);
    EXPECT_EQ(after.netDownloads, 1u);
}

// The running set's acknowledgement comes twice; the second copy must not stand for the network
// set's, which the terminal refuses.
TEST_F(LinkFaultTest, ASecondAcknowledgementDoesNotCompleteTheNextDownload) {
    Sim({"--no-pacing", "--fault", "duplicate:write-run:1", "--fault", "refuse:write-net:1"});
    CliRun run = Write("2000", {"--no-verify"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("written")));
    EXPECT_EQ(Dump().net, m_before.net);

    // In a report the running set shows as changed: the terminal is left half-configured.
    Sim({"--no-pacing", "--fault", "duplicate:write-run:1", "--fault", "refuse:write-net:1"});
    CliRun apply = RunCli({"apply", Path("p.toml"), m_sims.back()->DevicePath(), "--timeout", "2000",
                           "--quiet", "--report", Path("r.json")});
    EXPECT_EQ(apply.exitCode, 1) << apply.err;
    const std::string report = clitest::ReadFile(Path("r.json"));
    EXPECT_THAT(report, HasSubstr("\"result\": \"refused\""));
    EXPECT_THAT(report, HasSubstr("\"changed\": [\"running.login_interval\"]"));
}

// Replies to another command keep coming; the wait still ends at the timeout and names the command.
TEST_F(LinkFaultTest, RepliesToAnotherCommandDoNotStretchTheTimeout) {
    Sim({"--fault", "other:read-run"});
    const auto start = std::chrono::steady_clock::now();
    CliRun run = Write("800");
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "write --timeout 800 against a terminal answering another command: " << took << " s\n";
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_THAT(run.err, HasSubstr("no reply to read-run within 800 ms"));
    EXPECT_LT(took, 0.8 + 1.0 + 1.0);  // the tool's start and its connect come on top
    EXPECT_EQ(Dump().runDownloads + Dump().netDownloads, 0u);
}

TEST_F(LinkFaultTest, AReplyTooShortToDecodeHasItsOwnMessage) {
    Sim({"--no-pacing", "--fault", "short:read-net:1"});
    CliRun run = Write("2000");
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_THAT(run.err, HasSubstr("reply too short (89 of 178 bytes)"));
    EXPECT_EQ(Dump().runDownloads + Dump().netDownloads, 0u);
}

TEST_F(LinkFaultTest, APortThatVanishesIsAPortError) {
    Sim({"--no-pacing", "--fault", "vanish:read-net"});
    const auto start = std::chrono::steady_clock::now();
    CliRun run = Write("5000");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_THAT(run.err, HasSubstr("read-net"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A dry run sends nothing and succeeds, but its last progress line must not say the terminal
// already holds the profile when it does not.
TEST_F(LinkFaultTest, ADryRunThatFindsDifferencesDoesNotSayUnchanged) {
    Sim({"--no-pacing"});
    CliRun run = RunCli({"write", m_sims.back()->DevicePath(), Path("p.toml"), "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_THAT(last, HasSubstr("differs"));
    EXPECT_THAT(last, Not(HasSubstr("unchanged")));
    EXPECT_EQ(Dump().runDownloads + Dump().netDownloads, 0u);
}

}  // namespace
