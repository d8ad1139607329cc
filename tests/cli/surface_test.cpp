// What a production line meets around the terminals: where the tool writes, which port is which,
// what apply's options do, and the language the tool speaks. Against quorvane-sim over ptys.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/support/sim_process.h"

namespace {

namespace fs = std::filesystem;
using clitest::CliRun;
using clitest::kChinese;
using clitest::kEnglish;
using clitest::kPartial;
using clitest::ReadFile;
using clitest::RunCli;
using clitest::WriteFile;
using testing::HasSubstr;
using testing::Not;
using testing_support::SimProcess;

// A refused path is found before anything is opened, so a run that hangs has opened a FIFO.
constexpr std::chrono::seconds kQuick(15);

class SurfaceTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = clitest::TempDir();
        // The user nobody runs some cases and must reach the profile and the folders.
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        WriteFile(Path("p.toml"), kPartial);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    SimProcess& Sim(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--no-pacing", "--verbose"});
        m_sims.push_back(std::make_unique<SimProcess>(options));
        EXPECT_TRUE(m_sims.back()->Started()) << m_sims.back()->Error();
        return *m_sims.back();
    }

    // Any request reached the terminal.
    static bool Contacted(const SimProcess& sim) { return sim.Log().find(" rx ") != std::string::npos; }
    static bool Downloaded(const SimProcess& sim) {
        return sim.Log().find("download stored") != std::string::npos;
    }

    std::string m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

// Every output option with every kind of target that cannot take a file: exit 2 with the path and
// the reason, and the terminal never hears a byte.
TEST_F(SurfaceTest, ABadOutputPathIsRefusedBeforeAnyTerminalIsContacted) {
    // Each case makes its target (a full path) as it needs it.
    const struct {
        const char* name;
        const char* target;
        std::function<void(const std::string&)> make;
        const char* reason;
        bool asNobody;
    } cases[] = {
        {"missing folder", "none/out.csv", [](const std::string&) {}, "the folder", false},
        {"read-only folder", "ro/out.csv",
         [](const std::string& target) {
             const fs::path folder = fs::path(target).parent_path();
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
         },
         "is not writable", true},
        {"directory", "dir.csv", [](const std::string& target) { fs::create_directory(target); },
         "is a folder", false},
        {"device node", "null.csv",
         [](const std::string& target) {
             ASSERT_EQ(mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         },
         "is a device", false},
        {"FIFO", "fifo.csv", [](const std::string& target) { ASSERT_EQ(mkfifo(target.c_str(), 0666), 0); },
         "is a FIFO", false},
        {"link to a device", "devlink.csv",
         [](const std::string& target) { fs::create_symlink("/dev/null", target); }, "is a device", false},
    };
    SimProcess& sim = Sim();
    for (const auto& c : cases) {
        const std::string target = Path(c.target);
        c.make(target);
        const std::vector<std::vector<std::string>> runs = {
            {"read", sim.DevicePath(), "-o", target, "--quiet"},
            {"read", sim.DevicePath(), "--json", "-o", target, "--quiet"},
            {"write", sim.DevicePath(), Path("p.toml"), "--trace", target, "--quiet"},
            {"work-mode", sim.DevicePath(), "--trace", target, "--quiet"},
            {"apply", Path("p.toml"), sim.DevicePath(), "--report", target, "--quiet"},
            {"apply", Path("p.toml"), sim.DevicePath(), "--trace", target, "--quiet"},
        };
        for (const auto& args : runs) {
            CliRun run = c.asNobody ? clitest::RunCliAsNobody(args, kQuick) : RunCli(args, kQuick, kEnglish);
            EXPECT_EQ(run.exitCode, 2) << c.name << ": " << args[0] << " " << args[args.size() - 2] << "\n"
                                       << run.err;
            EXPECT_THAT(run.err, HasSubstr(target)) << c.name;
            EXPECT_THAT(run.err, HasSubstr(c.reason)) << c.name;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Contacted(sim)) << sim.Log();
    // Refused targets are left as they were: the device is still a device, the FIFO a FIFO.
    EXPECT_TRUE(fs::is_character_file(Path("null.csv")));
    EXPECT_TRUE(fs::is_fifo(Path("fifo.csv")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A link is written through: it stays a link and the file it names gets the text, for -o (TOML
// and JSON), --report and --trace alike.
TEST_F(SurfaceTest, OutputThroughASymbolicLinkReachesTheFileItNames) {
    SimProcess& sim = Sim();
    fs::create_directory(Path("real"));
    const char* names[] = {"profile.toml", "profile.json", "report.csv", "trace.txt"};
    for (const char* name : names) {
        fs::create_symlink(Path(std::string("real/") + name), Path(name));
    }
    WriteFile(Path("real/report.csv"), "old\n");
    EXPECT_EQ(RunCli({"read", sim.DevicePath(), "-o", Path("profile.toml"), "--quiet"}).exitCode, 0);
    EXPECT_EQ(RunCli({"read", sim.DevicePath(), "--json", "-o", Path("profile.json"), "--quiet"}).exitCode,
              0);
    CliRun apply = RunCli({"apply", Path("p.toml"), sim.DevicePath(), "--report", Path("report.csv"),
                           "--trace", Path("trace.txt"), "--quiet"});
    EXPECT_EQ(apply.exitCode, 0) << apply.err;
    for (const char* name : names) {
        EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
    }
    EXPECT_THAT(ReadFile(Path("real/profile.toml")), HasSubstr("format = 1\n"));
    const std::string json = ReadFile(Path("real/profile.json"));
    EXPECT_EQ(json.rfind("{\"format\": 1", 0), 0u) << json;
    EXPECT_THAT(ReadFile(Path("real/report.csv")), HasSubstr(",verified,0,running.temperature.upper,"));
    EXPECT_THAT(ReadFile(Path("real/trace.txt")), HasSubstr(" tx 14 read-run good "));
}

TEST_F(SurfaceTest, TheSamePortTwiceIsRefusedWhateverNameItGoesBy) {
    SimProcess& sim = Sim();
    fs::create_symlink(sim.DevicePath(), Path("link"));
    const std::vector<std::string> env = {"QUORVANE_COM7=" + sim.DevicePath()};
    const std::vector<std::vector<std::string>> pairs = {
        {"COM7", "com7"}, {"COM7", sim.DevicePath()}, {Path("link"), sim.DevicePath()}};
    for (const auto& pair : pairs) {
        CliRun run = RunCli({"apply", Path("p.toml"), pair[0], pair[1], "--quiet"}, kQuick, env);
        EXPECT_EQ(run.exitCode, 2) << pair[0] << " " << pair[1] << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr(sim.DevicePath()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Contacted(sim)) << sim.Log();

    // Named by a link and in lower case, each once: the report shows the device behind the name.
    SimProcess& second = Sim();
    CliRun run =
        RunCli({"apply", Path("p.toml"), Path("link"), "com8", "--report", Path("R.JSON"), "--quiet"},
               std::chrono::seconds(60), {"QUORVANE_COM8=" + second.DevicePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string report = ReadFile(Path("R.JSON"));
    EXPECT_THAT(report,
                HasSubstr("{\"port\": \"" + Path("link") + "\", \"device\": \"" + sim.DevicePath() + "\""));
    EXPECT_THAT(report, HasSubstr("{\"port\": \"com8\", \"device\": \"" + second.DevicePath() + "\""));
}

TEST_F(SurfaceTest, ApplyDryRunPrintsEachTerminalsDifferencesAndNoVerifyWrites) {
    SimProcess& one = Sim();
    SimProcess& two = Sim();
    CliRun dry =
        RunCli({"apply", Path("p.toml"), one.DevicePath(), two.DevicePath(), "--dry-run", "--quiet"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    for (const SimProcess* sim : {&one, &two}) {
        EXPECT_THAT(dry.out, HasSubstr(sim->DevicePath() + ": running.temperature.upper ("));
        EXPECT_THAT(dry.out, HasSubstr("): 40.0 -> 25.5"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Downloaded(one));
    EXPECT_FALSE(Downloaded(two));

    CliRun written = RunCli(
        {"apply", Path("p.toml"), one.DevicePath(), "--no-verify", "--report", Path("r.csv"), "--quiet"});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_THAT(ReadFile(Path("r.csv")), HasSubstr(",written,0,running.temperature.upper,,"));
    EXPECT_TRUE(Downloaded(one));
    // No read-back: after the download the terminal hears no further read.
    const std::string log = one.Log();
    EXPECT_EQ(log.find("read-run", log.find("write-run (0x03): download stored")), std::string::npos) << log;
}

TEST_F(SurfaceTest, PortsTellsFreeOpenMissingApart) {
    SimProcess& sim = Sim();
    const std::vector<std::string> env = {"QUORVANE_COM7=" + sim.DevicePath(),
                                          "QUORVANE_COM8=/dev/ttyQVmissing"};
    CliRun free = RunCli({"ports"}, kQuick, env);
    EXPECT_EQ(free.exitCode, 0);
    // The simulator keeps its own line open; that is the far end, not a program using the port.
    EXPECT_THAT(free.out, testing::ContainsRegex("COM7 +" + sim.DevicePath() + " .* free\n"));
    EXPECT_THAT(free.out, testing::ContainsRegex("COM8 +/dev/ttyQVmissing .* missing\n"));
}

// Each language alone: no English message in a Chinese run, no Chinese text in an English one
// (the values here, unlike a router's SSID, hold none).
TEST_F(SurfaceTest, EachRunSpeaksOneLanguage) {
    SimProcess& sim = Sim();
    SimProcess& notReady = Sim({"--not-ready"});
    SimProcess& shortReply = Sim({"--fault", "short:read-net"});
    SimProcess& refusing = Sim({"--fault", "refuse:write-run"});
    SimProcess& silent = Sim({"--fault", "other:read-run"});
    WriteFile(Path("mixed.toml"),
              "format = 1\n[network]\nip_mode = \"static\"\n[running.temperature]\nupper = 25.5\n"
              "[running.alarms]\ntemperature_upper = true\n");
    // A range and an address refused by the checks the form shares.
    WriteFile(Path("range.toml"), "format = 1\n[running]\nlogin_interval = 70000\naddress = \"12\"\n");
    // A profile's own rules: a type, a list entry, an IP address and a key it does not know.
    WriteFile(Path("types.toml"),
              "format = 1\n[running]\nupload_interval = 60.0\nrecord_mode = 9\n[network]\nssdi = \"x\"\n"
              "gateway = \"1.2.3\"\n");
    fs::create_directory(Path("dir.csv"));
    const std::vector<std::vector<std::string>> runs = {
        {"write", sim.DevicePath(), Path("mixed.toml"), "--dry-run"},
        {"write", "/dev/ttyQVnone", Path("mixed.toml"), "--quiet"},
        {"apply", Path("mixed.toml"), sim.DevicePath(), "--report", Path("dir.csv")},
        {"apply", Path("mixed.toml"), sim.DevicePath(), sim.DevicePath()},
        {"apply", Path("mixed.toml"), sim.DevicePath(), "--report", Path("r.txt")},
        {"write", sim.DevicePath(), Path("mixed.toml"), "--address", "xyz"},
        {"write", sim.DevicePath(), Path("range.toml")},
        {"write", notReady.DevicePath(), Path("mixed.toml"), "--quiet"},
        {"apply", Path("mixed.toml"), notReady.DevicePath(), "--quiet"},
        {"write", shortReply.DevicePath(), Path("mixed.toml")},
        {"apply", Path("mixed.toml"), refusing.DevicePath(), "--quiet"},
        {"write", silent.DevicePath(), Path("mixed.toml"), "--timeout", "600"},
        {"write", sim.DevicePath(), Path("types.toml")},
        {"apply", Path("types.toml"), sim.DevicePath()},
        {"write", sim.DevicePath()},
        {"apply", Path("mixed.toml"), sim.DevicePath(), "--timeout", "0"},
    };
    const char* english[] = {"dry run",   "differences", "temperature upper", "does not exist", "is a folder",
                             "same port", "must end in", "hexadecimal",       "IP mode",        "static",
                             "check the", "not ready",   "must be",           "unknown key",    "list entry",
                             "not an IP", "too short",   "refused the",       "no reply"};
    for (const auto& args : runs) {
        CliRun zh = RunCli(args, std::chrono::seconds(60), kChinese);
        const std::string zhText = zh.out + zh.err;
        EXPECT_THAT(zhText, testing::ContainsRegex("[\x80-\xff]")) << zhText;
        for (const char* word : english) {
            EXPECT_THAT(zhText, Not(HasSubstr(word))) << zhText;
        }
        CliRun en = RunCli(args, std::chrono::seconds(60), kEnglish);
        const std::string enText = en.out + en.err;
        EXPECT_EQ(en.exitCode, zh.exitCode);
        EXPECT_FALSE(enText.empty());
        EXPECT_EQ(std::find_if(enText.begin(), enText.end(), [](char c) { return (c & 0x80) != 0; }),
                  enText.end())
            << enText;
    }
}

}  // namespace
