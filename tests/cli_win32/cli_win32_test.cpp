// quorvane-cli.exe on Windows code against quorvane-sim on COM1 (qv-pty-peer --sim maps it), as a
// script on a Windows production line would run it. One simulated terminal serves every case, so
// each case writes values of its own; working mode comes last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_win32/cli_runner.h"

namespace {

using clitest::CliRun;
using clitest::RunCli;

testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
}

// The line of `text` that starts with `start`; empty when none does.
std::string LineStarting(const std::string& text, const std::string& start) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        if (text.compare(at, start.size(), start) == 0) {
            return text.substr(at, end - at);
        }
        at = end + 1;
    }
    return {};
}

class CliOnCom1 : public testing::Test {
protected:
    void SetUp() override {
        m_dir = clitest::MakeTestFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { clitest::RemoveFolder(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "\\" + name; }

    std::string m_dir;
};

TEST_F(CliOnCom1, PortsListsCom1WithoutOpeningIt) {
    CliRun ports = RunCli({"ports"});
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    const std::string line = LineStarting(ports.out, "COM1 ");
    ASSERT_FALSE(line.empty()) << ports.out;
    // Whether a program holds a port cannot be told on Windows without opening it.
    EXPECT_TRUE(Contains(line, "unknown"));
    EXPECT_TRUE(Contains(ports.out, "PORT"));
}

TEST_F(CliOnCom1, FailuresBeforeAnyExchangeGiveTheirExitCodes) {
    clitest::WriteFile(Path("p.toml"), "format = 1\n[running.temperature]\nupper = 20.5\n");
    clitest::WriteFile(Path("bad.toml"), "format = 1\n[running.temperature]\nupper = 25.55\n");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"read", "COM7", "--quiet"}, 3, "COM7"},
        {{"write", "COM7", Path("p.toml"), "--quiet"}, 3, "COM7"},
        {{"write", "COM1", Path("bad.toml"), "--quiet"}, 2, "running.temperature.upper"},
        {{"write", "COM1", Path("none.toml"), "--quiet"}, 2, "none.toml"},
        {{"apply", Path("p.toml"), "COM1", "--report", Path("r.txt")}, 2, "r.txt"},
    };
    for (const auto& c : cases) {
        CliRun run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args[0] << " " << c.args[1] << "\n" << run.err << run.out;
        EXPECT_TRUE(Contains(run.err, c.message)) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(CliOnCom1, ReadPrintsTheProfileOrSavesItUnderAWidePath) {
    // The port by its COM name and by its device path, the only name of a port past COM10.
    for (const std::string port : {"COM1", "\\\\.\\COM1"}) {
        CliRun json = RunCli({"read", port, "--json", "--quiet"});
        ASSERT_EQ(json.exitCode, 0) << port << "\n" << json.err;
        EXPECT_TRUE(Contains(json.out, "{\"format\": 1"));
        EXPECT_TRUE(Contains(json.out, "\"ssid\": "));
    }

    const std::string file = Path("终端 line.toml");
    CliRun read = RunCli({"read", "COM1", "-o", file, "--with-password", "--quiet"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const std::string profile = clitest::ReadFile(file);
    EXPECT_TRUE(Contains(profile, "format = 1"));
    EXPECT_TRUE(Contains(profile, "password = \"quorvane123\""));
    EXPECT_TRUE(Contains(profile, "[running.temperature]"));
}

TEST_F(CliOnCom1, WriteChangesTheTerminalAndReadsItBack) {
    clitest::WriteFile(Path("p.toml"), "format = 1\n[running.temperature]\nupper = 33.5\n");
    CliRun write = RunCli({"write", "COM1", Path("p.toml"), "--timeout", "5000", "--quiet"});
    ASSERT_EQ(write.exitCode, 0) << write.err << write.out;
    // The label is in the user's UI language, which the Wine prefix decides.
    EXPECT_TRUE(Contains(write.out, "running.temperature.upper ("));
    EXPECT_TRUE(Contains(write.out, " -> 33.5"));
    EXPECT_TRUE(Contains(write.out, "COM1: verified"));

    CliRun json = RunCli({"read", "COM1", "--json", "--quiet"});
    EXPECT_TRUE(Contains(json.out, "\"temperature\": {\"upper\": 33.5"));
    CliRun again = RunCli({"write", "COM1", Path("p.toml"), "--quiet"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Contains(again.out, "unchanged"));
}

// The batch path: a link per terminal in one process, the profile's path (blank and Chinese) through
// the command line, the reports and the shared trace.
TEST_F(CliOnCom1, ApplyReportsEachTerminalAndTheHighestCode) {
    clitest::WriteFile(Path("配置 p.toml"), "format = 1\n[running.humidity]\nupper = 71.0\n");
    CliRun run =
        RunCli({"apply", Path("配置 p.toml"), "COM1", "COM7", "--timeout", "5000", "--quiet", "--report",
                Path("batch.json"), "--report", Path("batch.csv"), "--trace", Path("trace.txt")});
    EXPECT_EQ(run.exitCode, 3) << run.err << run.out;
    EXPECT_TRUE(Contains(LineStarting(run.out, "COM1 "), "verified"));
    EXPECT_TRUE(Contains(LineStarting(run.out, "COM7 "), "port_error"));

    const std::string json = clitest::ReadFile(Path("batch.json"));
    EXPECT_TRUE(Contains(json, "{\"port\": \"COM1\", \"device\": \"\\\\\\\\.\\\\COM1\""));
    EXPECT_TRUE(Contains(json, "\"result\": \"verified\", \"exit_code\": 0"));
    EXPECT_TRUE(Contains(json, "[\"running.humidity.upper\"]"));
    EXPECT_TRUE(Contains(json, "\"result\": \"port_error\", \"exit_code\": 3"));

    const std::string csv = clitest::ReadFile(Path("batch.csv"));
    EXPECT_TRUE(Contains(csv, "port,device,address,result,exit_code,changed,differed,seconds,step"));
    EXPECT_TRUE(Contains(LineStarting(csv, "COM1,"), ",verified,0,running.humidity.upper,"));
    EXPECT_TRUE(Contains(LineStarting(csv, "COM7,"), ",port_error,3,"));

    // Whole lines, each with its port, and the password masked in the network records.
    const std::string trace = clitest::ReadFile(Path("trace.txt"));
    EXPECT_TRUE(Contains(trace, " rx 192 read-net good "));
    EXPECT_TRUE(Contains(trace, "** ** **"));
    size_t lines = 0;
    for (size_t at = 0; at < trace.size(); at = trace.find('\n', at) + 1, ++lines) {
        EXPECT_EQ(trace.compare(at, 5, "COM1 "), 0) << trace.substr(at, trace.find('\n', at) - at);
    }
    EXPECT_GE(lines, 6u);
}

TEST_F(CliOnCom1, WorkModeExitsZeroOnTheTerminalsReply) {
    CliRun run = RunCli({"work-mode", "COM1", "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
}

}  // namespace
