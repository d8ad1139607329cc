// Hostile input to quorvane-cli, each in the form a review reproduced it: files and names that
// crashed the tool, reached the screen as escape sequences, a spreadsheet as a formula, or the
// terminal as a text it cannot hold. Judged by exit codes, the files left behind and what the
// simulated terminal stored (its dump), never by the tool's own word alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/cli/sim_dump.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::CliRun;
using clitest::kEnglish;
using clitest::kTimeout;
using clitest::ReadFile;
using clitest::RunCli;
using clitest::WriteFile;
using testing::HasSubstr;
using testing_support::SimProcess;

class HostileInputTest : public testing::Test {
protected:
    void SetUp() override { m_dir = clitest::TempDir(); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A simulated terminal that writes what it stores to Path(dump).
    SimProcess& Sim(const std::string& dump) {
        m_sims.push_back(
            std::make_unique<SimProcess>(std::vector<std::string>{"--no-pacing", "--dump-file", Path(dump)}));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        return *m_sims.back();
    }

    static unsigned Downloads(const std::string& dump) {
        const std::optional<clitest::SimDump> d = clitest::ReadSimDump(dump);
        EXPECT_TRUE(d);
        return d ? d->runDownloads + d->netDownloads : 0;
    }

    static std::string Parts(size_t count) {
        std::string key = "a";
        for (size_t i = 1; i < count; ++i) {
            key += ".a";
        }
        return key;
    }

    std::string m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// A dotted key of 300,000 parts and a table header of 2 million ended the tool with a segmentation
// fault (exit 139); a key deep enough to matter within the size limit is refused on its line.
TEST_F(HostileInputTest, AProfileNestedTooDeepIsAProfileErrorNotACrash) {
    SimProcess& sim = Sim("sim.dump");
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"format = 1\n" + Parts(300000) + " = 1\n",
         Path("d.toml") + ": 600015 bytes; a profile is at most 64 KiB (65536 bytes)"},
        {"format = 1\n[" + Parts(2000000) + "]\n",
         Path("d.toml") + ": 4000013 bytes; a profile is at most 64 KiB (65536 bytes)"},
        {"format = 1\n" + Parts(30000) + " = 1\n",
         Path("d.toml") + ":2: keys, tables or values nest deeper than 16 levels"},
    };
    for (const auto& c : cases) {
        WriteFile(Path("d.toml"), c.text);
        const CliRun run = RunCli({"write", sim.DevicePath(), Path("d.toml"), "--dry-run", "--quiet"},
                                  std::chrono::seconds(60), kEnglish);
        EXPECT_EQ(run.exitCode, 2) << run.err.substr(0, 200);
        EXPECT_EQ(run.err, "quorvane-cli: " + c.error + "\n");
    }
    EXPECT_EQ(Downloads(Path("sim.dump")), 0u);
}

// A port named with escape sequences (a by-id link a hostile device named) is configured, and every
// line the tool prints shows the name's control characters escaped.
TEST_F(HostileInputTest, APortNameWithEscapesReachesNoScreenRaw) {
    SimProcess& sim = Sim("sim.dump");
    const std::string link = Path("usb-Evil_Dev_=HYPERLINK(\"x\")\x1b]0;pwned\x07\x1b[2J-if00-port0");
    std::filesystem::create_symlink(sim.DevicePath(), link);
    WriteFile(Path("p.toml"), clitest::kPartial);
    const CliRun run =
        RunCli({"apply", Path("p.toml"), link, "--timeout", kTimeout, "--trace", Path("trace.txt")},
               std::chrono::seconds(60), kEnglish);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out + run.err + ReadFile(Path("trace.txt")), testing::Not(HasSubstr("\x1b")));
    EXPECT_THAT(run.out,
                HasSubstr("=HYPERLINK(\"x\")\\x1b]0;pwned\\x07\\x1b[2J-if00-port0: running.temperature"));
    EXPECT_THAT(run.err, HasSubstr("\\x1b[2J-if00-port0  "));
    const std::optional<clitest::SimDump> stored = clitest::ReadSimDump(Path("sim.dump"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->runDownloads, 1u);

    // A profile's error quotes its key, whoever wrote it.
    WriteFile(Path("keys.toml"), "format = 1\n\"\\u001b[2J\" = 1\n");
    const CliRun keys =
        RunCli({"write", link, Path("keys.toml"), "--dry-run"}, std::chrono::seconds(60), kEnglish);
    EXPECT_EQ(keys.exitCode, 2);
    EXPECT_EQ(keys.err, "quorvane-cli: " + Path("keys.toml") + ":2: \\x1b[2J: unknown key\n");
}

// A file, a FIFO and /dev/null given as the port are refused as no serial port (exit 3), and the
// file and the FIFO are left without a byte written to them.
TEST_F(HostileInputTest, OnlyATerminalIsOpenedAsAPort) {
    WriteFile(Path("p.toml"), clitest::kPartial);
    WriteFile(Path("file"), "");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const std::string& port : {Path("file"), Path("fifo"), std::string("/dev/null")}) {
        const CliRun run =
            RunCli({"write", port, Path("p.toml"), "--quiet"}, std::chrono::seconds(60), kEnglish);
        EXPECT_EQ(run.exitCode, 3) << port;
        EXPECT_THAT(run.err, HasSubstr("device " + port + " has no working serial hardware behind it"))
            << run.err;
    }
    EXPECT_EQ(ReadFile(Path("file")), "");
    const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_EQ(read(reader, &byte, 1), 0);
    close(reader);
}

// "ab\u0000cdef" was written and reported verified, while the terminal held "ab".
TEST_F(HostileInputTest, APasswordWithANulIsRefusedBeforeAnythingIsSent) {
    SimProcess& sim = Sim("sim.dump");
    WriteFile(Path("p.toml"), "format = 1\n[network]\npassword = \"ab\\u0000cdef\"\n");
    const CliRun run =
        RunCli({"write", sim.DevicePath(), Path("p.toml"), "--quiet"}, std::chrono::seconds(60), kEnglish);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "quorvane-cli: " + Path("p.toml") +
                           ":3: network.password: router password holds a NUL character (\\0), where the "
                           "terminal would cut it off\n");
    EXPECT_EQ(Downloads(Path("sim.dump")), 0u);
}

// Whether the kernel would write a core file of the tool while it holds a profile's password: a
// process that is not dumpable has the files of its /proc entry owned by root, whoever runs it.
// The tool runs as nobody and waits on a FIFO for its profile, so it can be looked at.
TEST_F(HostileInputTest, TheToolTurnsItsCoreDumpsOffUnlessAskedToKeepThem) {
    std::filesystem::permissions(m_dir, std::filesystem::perms::all);
    ASSERT_EQ(mkfifo(Path("p.toml").c_str(), 0666), 0);
    for (const bool keep : {false, true}) {
        clitest::CliChild child(
            {"write", "/dev/qv-no-such-port", Path("p.toml"), "--quiet"},
            keep ? std::vector<std::string>{"QUORVANE_CORE_DUMPS=1"} : std::vector<std::string>{},
            {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        const std::string proc = "/proc/" + std::to_string(child.Pid());
        // Waiting for its profile: the password may come next.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && ReadFile(proc + "/wchan") != "wait_for_partner") {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        struct stat st {};
        ASSERT_EQ(stat((proc + "/status").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid == 0, !keep) << "owner " << st.st_uid;
        WriteFile(Path("p.toml"), "format = 1\n[network]\npassword = \"s3cret!x\"\n");
        EXPECT_EQ(child.Finish().exitCode, 3);
    }
}

}  // namespace
