// quorvane-cli against several quorvane-sim processes, as a production line would run it.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "serial/serial_port.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sim_process.h"

namespace {

using clitest::CliRun;
using clitest::kChinese;
using clitest::kPartial;
using clitest::kTimeout;
using clitest::ReadFile;
using clitest::RunCli;
using clitest::WriteFile;
using testing::HasSubstr;
using testing::Not;
using testing_support::SimProcess;

// Each test gets a fresh temporary folder, removed again in TearDown, and its own simulators; the
// simulators live as long as the fixture, so every device path a test took from Sim stays usable
// to its end.
class CliTest : public testing::Test {
protected:
    void SetUp() override { m_dir = clitest::TempDir(); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // "--no-pacing" is put before the caller's options. A simulator that fails to start records a
    // non-fatal failure with its error text, and the test goes on. The returned reference stays
    // valid while more simulators are added, because the vector holds unique_ptrs and growing it
    // moves only the pointers.
    SimProcess& Sim(std::vector<std::string> options = {}) {
        options.insert(options.begin(), "--no-pacing");
        m_sims.push_back(std::make_unique<SimProcess>(options));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        return *m_sims.back();
    }

    // The simulator logs "download stored" whenever it stores a download of either set, so any
    // stored write makes this true.
    static bool Downloaded(const SimProcess& sim) {
        return sim.Log().find("download stored") != std::string::npos;
    }

    std::string m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// The search restarts one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The source keeps the simulator's own values. The target starts from the hand-built payload
// below, so every carried setting must really change on it.
TEST_F(CliTest, ReadThenWriteCarriesOneTerminalsSettingsToAnother) {
    SimProcess& source = Sim();
    std::array<uint8_t, RUN_PAYLOAD_SIZE> other{};
    other[0] = 5;      // login interval 5 s
    other[6] = 0x11;   // address 0x00000011
    other[10] = 0x9C;  // temperature upper -10.0
    other[11] = 0xFF;
    other[32] = 1;  // record mode
    // Without the fields set above, the rest of the target's payload is zero.
    SimProcess& target = Sim({"--run-payload", clitest::Hex(other.data(), other.size())});

    CliRun read =
        RunCli({"read", source.DevicePath(), "-o", Path("line.toml"), "--with-password", "--quiet"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const std::string profile = ReadFile(Path("line.toml"));
    CliRun json = RunCli({"read", source.DevicePath(), "--json", "--quiet"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_THAT(json.out,
                HasSubstr("\"network\": {\"target_host\": \"iot.quorvane.example\", \"target_port\": "
                          "\"8080\", \"ssid\": \"实验室WiFi\", \"ip_mode\": \"dhcp\""));
    EXPECT_THAT(json.out, HasSubstr("\"temperature\": {\"upper\": 40.0, \"lower\": -10.0"));
    EXPECT_THAT(profile, HasSubstr("password = \"quorvane123\""));
    // The profile leaves the address out, which is why the target still has its own address
    // afterwards.
    EXPECT_THAT(profile, Not(HasSubstr("address =")));

    // kChinese makes the change list name each key with its Chinese label as well. "5 -> 60" is
    // the target's login interval of 5 (other[0]) replaced by the source's 60.
    CliRun write = RunCli({"write", target.DevicePath(), Path("line.toml"), "--timeout", kTimeout, "--quiet"},
                          std::chrono::seconds(60), kChinese);
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_THAT(write.out, HasSubstr("running.login_interval (登录帧间隔时间): 5 -> 60"));
    EXPECT_THAT(write.out, HasSubstr(": verified"));

    // The target now holds the source's settings and still its own address.
    std::array<uint8_t, RUN_PAYLOAD_SIZE> want = clitest::StoredRun(source.DevicePath());
    // The address is bytes 6 to 9. The expected payload is the source's with the target's four
    // address bytes put back.
    std::copy_n(other.begin() + 6, 4, want.begin() + 6);
    EXPECT_EQ(clitest::StoredRun(target.DevicePath()), want);

    // A second write finds nothing to change and sends nothing.
    CliRun again = RunCli({"write", target.DevicePath(), Path("line.toml"), "--quiet"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("unchanged"));
}

// kPartial sets only the temperature upper limit, so the diff shows the simulator's 40.0 against
// the profile's 25.5. A dry run must not leave "download stored" in the log.
TEST_F(CliTest, DryRunPrintsTheDifferencesAndSendsNoDownload) {
    SimProcess& sim = Sim();
    WriteFile(Path("p.toml"), kPartial);
    CliRun run = RunCli({"write", sim.DevicePath(), Path("p.toml"), "--dry-run", "--quiet"},
                        std::chrono::seconds(60), kChinese);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("running.temperature.upper (温度上限): 40.0 -> 25.5"));
    EXPECT_FALSE(Downloaded(sim)) << sim.Log();
}

// Odd values the console could never type survive a partial profile byte for byte.
TEST_F(CliTest, APartialProfileChangesOnlyItsKeys) {
    // Each byte gets 0x30 + its index, so any byte the write touched by mistake would differ from
    // its neighbours' pattern.
    std::array<uint8_t, RUN_PAYLOAD_SIZE> odd{};
    for (size_t i = 0; i < odd.size(); ++i) {
        odd[i] = static_cast<uint8_t>(0x30 + i);
    }
    odd[26] = 2;  // temperature upper alarm
    odd[32] = 9;  // record mode
    SimProcess& sim = Sim({"--run-payload", clitest::Hex(odd.data(), odd.size())});
    WriteFile(Path("p.toml"), kPartial);
    CliRun run = RunCli({"write", sim.DevicePath(), Path("p.toml"), "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::array<uint8_t, RUN_PAYLOAD_SIZE> want = odd;
    // 25.5 is 255 tenths, stored low byte first as FF 00. The same encoding gives -10.0 = -100 =
    // 0xFF9C as 9C FF in the first test. Bytes 10 and 11 of odd were 0x3A and 0x3B.
    want[10] = 0xFF;  // 255 tenths
    want[11] = 0x00;
    EXPECT_EQ(clitest::StoredRun(sim.DevicePath()), want);
    // Only the running set changed, so the network set was never written.
    EXPECT_THAT(sim.Log(), Not(HasSubstr("write-net (0x11): download stored")));
}

// "--verbose" makes the simulator log every frame it receives as " rx ", so the check at the end
// can see that nothing reached it.
TEST_F(CliTest, ABadProfileSendsNothing) {
    SimProcess& sim = Sim({"--verbose"});
    WriteFile(Path("bad.toml"),
              "format = 1\n[running]\nrecord_mode = 3\n[running.temperature]\nupper = 25.55\n");
    CliRun run = RunCli({"write", sim.DevicePath(), Path("bad.toml")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err,
                HasSubstr(Path("bad.toml") +
                          ":5: running.temperature.upper: 25.55 is not a number with at most one decimal"));
    // apply takes the profile first and the ports after it. It reads the same bad file and must
    // also exit 2 before opening the port.
    CliRun apply = RunCli({"apply", Path("bad.toml"), sim.DevicePath()});
    EXPECT_EQ(apply.exitCode, 2);
    // Gives any frame that might have been sent time to reach the simulator's log before it is
    // searched.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_THAT(sim.Log(), Not(HasSubstr(" rx ")));
}

// The refusal must name the offending key and leave the terminal without a download. Only
// "--with-address" lets the same file through.
TEST_F(CliTest, ApplyRefusesAProfileHoldingAnAddressUnlessAllowed) {
    SimProcess& sim = Sim();
    WriteFile(Path("addr.toml"), "format = 1\n[running]\naddress = \"abcdef01\"\n");
    CliRun refused = RunCli({"apply", Path("addr.toml"), sim.DevicePath()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("running.address"));
    EXPECT_FALSE(Downloaded(sim));
    CliRun allowed =
        RunCli({"apply", Path("addr.toml"), sim.DevicePath(), "--with-address", "--work-mode", "--quiet"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err << allowed.out;
    // Working mode only after the terminal verified; the simulator then restarts and hears nothing
    // for a while, so the stored address is looked at through its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_THAT(sim.Log(), HasSubstr("write-run (0x03): download stored"));
    EXPECT_THAT(sim.Log(), HasSubstr("restarting into working mode"));
}

// kinds, expected and codes line up by index: terminal i gets kinds[i] as its simulator options
// and must report expected[i] with exit code codes[i].
TEST_F(CliTest, ApplyToEightTerminalsReportsEachAndTheWorstCode) {
    const std::vector<std::vector<std::string>> kinds = {
        {}, {"--not-ready"}, {}, {"--fault", "silent"}, {}, {"--fault", "refuse:write-run"}, {}, {}};
    // The empty entries at 1, 6 and 8 are filled with fixture paths below, and the device paths
    // are appended after the options.
    std::vector<std::string> args{"apply",    "", "--timeout", "1500", "--quiet",
                                  "--report", "", "--report",  ""};
    WriteFile(Path("p.toml"), kPartial);
    args[1] = Path("p.toml");
    args[6] = Path("batch.json");
    args[8] = Path("batch.csv");
    std::vector<std::string> devices;
    for (const auto& options : kinds) {
        devices.push_back(Sim(options).DevicePath());
    }
    args.insert(args.end(), devices.begin(), devices.end());
    CliRun run = RunCli(args);
    // The whole run exits with 5, the largest of the per-terminal codes {0,5,0,4,0,1,0,0}.
    EXPECT_EQ(run.exitCode, 5) << run.err << run.out;

    const std::string json = ReadFile(Path("batch.json"));
    const std::string csv = ReadFile(Path("batch.csv"));
    const char* expected[] = {"verified", "not_ready", "verified", "timeout",
                              "verified", "refused",   "verified", "verified"};
    const int codes[] = {0, 5, 0, 4, 0, 1, 0, 0};
    std::istringstream rows(csv);
    std::string line;
    // The first CSV line is the header; the getline calls after it read one row per device, in the
    // order the devices were given.
    std::getline(rows, line);
    EXPECT_EQ(line, "port,device,address,result,exit_code,changed,differed,seconds,step");
    for (size_t i = 0; i < devices.size(); ++i) {
        ASSERT_TRUE(std::getline(rows, line));
        // rfind with position 0 only matches at the very start, so each row must begin with the
        // device path twice, once as port and once as device.
        EXPECT_EQ(line.rfind(devices[i] + "," + devices[i] + ",", 0), 0u) << line;
        EXPECT_THAT(line, HasSubstr(std::string(",") + expected[i] + "," + std::to_string(codes[i]) + ","));
        EXPECT_THAT(json, HasSubstr("{\"port\": \"" + devices[i] + "\", \"device\": \"" + devices[i] + "\""));
    }
    // A verified row lists the changed key and leaves the differed column empty.
    EXPECT_THAT(csv, HasSubstr(",12345678,verified,0,running.temperature.upper,,"));
    EXPECT_THAT(json,
                HasSubstr("\"result\": \"refused\", \"exit_code\": 1, \"changed\": [], \"differed\": [], "));
    EXPECT_THAT(json, HasSubstr("\"result\": \"not_ready\", \"exit_code\": 5"));
    EXPECT_THAT(json, HasSubstr("\"result\": \"timeout\", \"exit_code\": 4"));
    // m_sims[1] is the "--not-ready" terminal, which must never have been downloaded to; m_sims[7]
    // is a plain one that must have been.
    EXPECT_FALSE(Downloaded(*m_sims[1]));
    EXPECT_TRUE(Downloaded(*m_sims[7]));
}

// With "--jobs 2", two terminals are handled at once, so the third waits. The trace file shows
// when both running children have sent their network read.
TEST_F(CliTest, CtrlCDuringApplyReportsTheUnfinishedAsInterrupted) {
    WriteFile(Path("p.toml"), kPartial);
    // The terminals never answer the network read, so both children wait there; the third never starts.
    std::vector<std::string> args{"apply", Path("p.toml"), "--jobs",      "2",       "--timeout",
                                  "8000",  "--report",     Path("r.csv"), "--trace", Path("t.txt")};
    for (int i = 0; i < 3; ++i) {
        args.push_back(Sim({"--fault", "silent:read-net"}).DevicePath());
    }
    clitest::CliChild cli(args);
    // If the two read requests never show up, the loop gives up after 20 s and the interrupt is
    // sent anyway, so the assertions below still run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const std::string trace = ReadFile(Path("t.txt"));
        size_t at = 0;
        int readNet = 0;
        // Moving `at` one past each hit counts every sent read-net frame in the trace read so far.
        while ((at = trace.find(" tx 14 read-net ", at)) != std::string::npos) {
            ++readNet;
            ++at;
        }
        if (readNet == 2) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(cli.Pid(), SIGINT);
    CliRun run = cli.Finish();
    // 130 is the exit code the tool gives for an interrupted run.
    EXPECT_EQ(run.exitCode, 130) << run.err << run.out;
    const std::string csv = ReadFile(Path("r.csv"));
    EXPECT_THAT(csv, HasSubstr(",12345678,interrupted,130,,,"));
    // The terminal that never started has an empty address, 0.0 seconds and the step "waiting".
    EXPECT_THAT(csv, HasSubstr(",,interrupted,130,,,0.0,waiting\n"));
    EXPECT_THAT(csv, HasSubstr(",12345678,interrupted,130,,,"));
    EXPECT_THAT(csv, HasSubstr(",read\n"));
    EXPECT_THAT(run.out, HasSubstr("interrupted  130  at read"));
    EXPECT_THAT(run.out, HasSubstr("interrupted  130  at waiting"));
    // Four newlines: the header plus one row for each of the three terminals.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

// The second Ctrl+C abandons the waits at once instead of letting them run to their timeout, and
// the report still gets every terminal's row.
TEST_F(CliTest, ASecondCtrlCAbandonsTheWaitsAndStillReports) {
    // The 20 s timeout is far longer than the run is allowed to take after the second signal, so a
    // quick end can only come from abandoning the waits.
    WriteFile(Path("p.toml"), kPartial);
    std::vector<std::string> args{"apply",    Path("p.toml"), "--timeout", "20000",
                                  "--report", Path("r.csv"),  "--trace",   Path("t.txt")};
    for (int i = 0; i < 2; ++i) {
        args.push_back(Sim({"--fault", "silent:read-net"}).DevicePath());
    }
    clitest::CliChild cli(args);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        const std::string trace = ReadFile(Path("t.txt"));
        // find and rfind give different positions only when the text occurs at least twice, so
        // both terminals must have sent their network read.
        if (std::count(trace.begin(), trace.end(), '\n') > 0 &&
            trace.find(" tx 14 read-net ") != trace.rfind(" tx 14 read-net ")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(cli.Pid(), SIGINT);
    // The pause lets the first SIGINT be handled on its own before the second arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto second = std::chrono::steady_clock::now();
    kill(cli.Pid(), SIGINT);
    CliRun run = cli.Finish();
    // Far inside the 20 s the waits had left: they were abandoned, not timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 130) << run.err << run.out;
    const std::string csv = ReadFile(Path("r.csv"));
    // Three newlines: the header plus a row for each of the two terminals, both interrupted during
    // their read.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
    EXPECT_EQ(Occurrences(csv, ",interrupted,130,,,"), 2) << csv;
    EXPECT_EQ(Occurrences(csv, ",read\n"), 2) << csv;
}

// Passing /dev/null as the profile shows the profile is checked before the device; only a valid
// profile reaches the missing-device diagnosis with exit 3.
TEST_F(CliTest, AMissingDeviceAndABusyPortGiveExitThreeWithTheDiagnosis) {
    CliRun missing = RunCli({"write", "/dev/ttyQVnone", "/dev/null"});
    EXPECT_EQ(missing.exitCode, 2);  // the profile is read first: nothing else happens with a bad one
    WriteFile(Path("p.toml"), kPartial);
    missing =
        RunCli({"write", "/dev/ttyQVnone", Path("p.toml"), "--quiet"}, std::chrono::seconds(60), kChinese);
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_THAT(missing.err, HasSubstr("设备 /dev/ttyQVnone 不存在"));

    SimProcess& sim = Sim();
    // The test process itself opens the simulator's port and keeps it open, so the tool finds the
    // port busy.
    CSerialPort holder;
    holder.SetDevice(sim.DevicePath());
    holder.SetParams(0, 8, 0, 0, 4800);
    ASSERT_TRUE(holder.Open());
    std::vector<std::string> env = kChinese;
    // QUORVANE_COM7 maps the name "COM7" to the simulator's device, so the tool can be given a
    // port by name.
    env.push_back("QUORVANE_COM7=" + sim.DevicePath());
    CliRun busy = RunCli({"write", "COM7", Path("p.toml"), "--quiet"}, std::chrono::seconds(60), env);
    EXPECT_EQ(busy.exitCode, 3);
    EXPECT_THAT(busy.err, HasSubstr("正被其他程序占用"));

    CliRun ports = RunCli({"ports"}, std::chrono::seconds(60), {"QUORVANE_COM7=" + sim.DevicePath()});
    EXPECT_EQ(ports.exitCode, 0);
    EXPECT_THAT(ports.out, HasSubstr("COM7"));
    // ports names the process holding the port by its pid, here this test's own.
    EXPECT_THAT(ports.out, HasSubstr("open by " + std::to_string(getpid()) + " ("));
    holder.Close();
    ports = RunCli({"ports"}, std::chrono::seconds(60), {"QUORVANE_COM7=" + sim.DevicePath()});
    EXPECT_THAT(ports.out, Not(HasSubstr("open by " + std::to_string(getpid()) + " ")));
}

TEST_F(CliTest, TheTraceShowsEveryFrameWithThePortAndThePasswordMasked) {
    SimProcess& sim = Sim();
    WriteFile(Path("p.toml"), "format = 1\n[network]\npassword = \"n3wSecret\"\n");
    CliRun run = RunCli({"apply", Path("p.toml"), sim.DevicePath(), "--trace", Path("t.txt"), "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string trace = ReadFile(Path("t.txt"));
    // Each trace line names the port it was seen on.
    EXPECT_THAT(trace, HasSubstr(sim.DevicePath() + " 20"));
    EXPECT_THAT(trace, HasSubstr(" rx 192 read-net good "));
    EXPECT_THAT(trace, HasSubstr(" tx 192 write-net good "));
    // Masked bytes are written as "**" in place of their hex.
    EXPECT_THAT(trace, HasSubstr("** ** **"));
    // Neither the old password nor the new one, in hex, anywhere.
    EXPECT_THAT(trace, Not(HasSubstr("6E 65 31 32 33")));  // "ne123"
    EXPECT_THAT(trace, Not(HasSubstr("6E 33 77 53")));     // "n3wS"
}

TEST_F(CliTest, WorkModeExitsZeroOnItsReplyAndFourWithout) {
    SimProcess& sim = Sim();
    EXPECT_EQ(RunCli({"work-mode", sim.DevicePath(), "--quiet"}).exitCode, 0);
    SimProcess& silent = Sim({"--fault", "silent"});
    // The short timeout keeps the wait for a reply that never comes brief; a missing reply gives
    // exit 4.
    CliRun run = RunCli({"work-mode", silent.DevicePath(), "--timeout", "500", "--quiet"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
}

TEST_F(CliTest, UsageErrorsExitTwoAndHelpAndVersionZero) {
    EXPECT_EQ(RunCli({}).exitCode, 2);
    EXPECT_EQ(RunCli({"frob"}).exitCode, 2);
    // A usage error also gives exit 2.
    EXPECT_EQ(RunCli({"apply", "/dev/null", "COM1", "--report", Path("r.txt")}).exitCode, 2);
    // "--help" after a command prints that command's options and exits 0.
    CliRun help = RunCli({"apply", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--jobs"));
    CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, HasSubstr("quorvane-cli "));
}

}  // namespace
