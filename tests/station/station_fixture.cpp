/*
 * Gives each station test a temporary folder holding the line profile, simulated terminals kept
 * alive until teardown, their by-id links made and removed in a watched folder, and station child
 * processes run against the test's journal: a file in the folder, or a fresh PostgreSQL database
 * after UsePostgres. Terminal must come before PlugIn, because the link points at the simulator's
 * device path. Dump, StoredAddress and ExpectHolds read only the simulator's dump file.
 * ExpectHolds compares it with the dump taken when the terminal started.
 */
#include "tests/station/station_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "params/profile.h"

namespace stationtest {

namespace fs = std::filesystem;

void StationTest::SetUp() {
    m_dir = clitest::TempDir();
    m_journal = Path("station.db");
    // Only the parent is made; the by-id folder stays absent until the first PlugIn.
    fs::create_directories(m_dir + "/serial");
    clitest::WriteFile(Path("line.toml"), kLineProfile);
}

void StationTest::TearDown() {
    // Terminals are dropped before their folder, which holds their dump files, is removed; the
    // server goes last.
    m_terminals.clear();
    fs::remove_all(m_dir);
    m_server.reset();
}

Plugged& StationTest::Terminal(const std::string& serial, std::vector<std::string> options, int port) {
    auto t = std::make_unique<Plugged>();
    const std::string number = std::to_string(port);
    t->serial = serial;
    // Example: serial SN0001 on port 0 gives dump-SN0001; on port 3 it gives dump-SN0001-port3.
    t->dump = Path("dump-" + serial + (port == 0 ? "" : "-port" + number));
    // Ports below 10 get a leading zero: port 3 gives usb-Quorvane_Test_SN0001-if03-port3, and
    // port 12 gives -if12-port12.
    t->byId = "usb-Quorvane_Test_" + serial + "-if" + (port < 10 ? "0" : "") + number + "-port" + number;
    options.insert(options.end(), {"--no-pacing", "--dump-file", t->dump});
    t->sim = std::make_unique<testing_support::SimProcess>(options);
    EXPECT_TRUE(t->sim->Started()) << t->sim->Error();
    // Polls for up to 100 × 20 ms = 2 s until the dump can be read, so that `before` holds what
    // the terminal stored at start.
    for (int i = 0; i < 100 && !clitest::ReadSimDump(t->dump); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    t->before = Dump(*t);
    m_terminals.push_back(std::move(t));
    // Each Plugged lives behind a unique_ptr, so the returned reference stays valid when the
    // vector grows.
    return *m_terminals.back();
}

void StationTest::PlugIn(const Plugged& t, bool moveIn, const std::string& folder) {
    const fs::path into = folder.empty() ? ById() : folder;
    fs::create_directories(into);
    const fs::path target = into / t.byId;
    if (!moveIn) {
        fs::create_symlink(t.sim->DevicePath(), target);
        return;
    }
    // The link is made under a dot name and renamed, so it appears under its final name in one
    // step.
    const fs::path temporary = into / (".#" + t.byId);
    fs::create_symlink(t.sim->DevicePath(), temporary);
    fs::rename(temporary, target);
}

void StationTest::Unplug(const Plugged& t, const std::string& folder) {
    const fs::path from = folder.empty() ? ById() : folder;
    fs::remove(from / t.byId);
    // Mirrors SetUp, where the watched folder is absent before the first plug-in.
    if (fs::is_empty(from)) {
        fs::remove(from);
    }
}

std::unique_ptr<clitest::CliChild> StationTest::StartStation(const std::vector<std::string>& options,
                                                             const std::string& watch) {
    std::vector<std::string> args{"station",   Path("line.toml"),
                                  "--journal", m_journal,
                                  "--watch",   watch.empty() ? ById() : watch,
                                  "--settle",  "100"};
    // The default timeout is added only when the caller names none; the caller's options always
    // follow the defaults.
    if (std::find(options.begin(), options.end(), "--timeout") == options.end()) {
        args.insert(args.end(), {"--timeout", "5000"});
    }
    args.insert(args.end(), options.begin(), options.end());
    return std::make_unique<clitest::CliChild>(args, m_environment);
}

bool StationTest::AwaitSimLog(const Plugged& t, const std::string& text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (t.sim->Log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool StationTest::AwaitWatching(clitest::CliChild& station, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // The line that says so ends with how to stop, in either language.
        if (station.ErrSoFar().find("Ctrl+C") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

clitest::SimDump StationTest::Dump(const Plugged& t) {
    std::optional<clitest::SimDump> dump = clitest::ReadSimDump(t.dump);
    EXPECT_TRUE(dump.has_value()) << t.dump;
    return dump.value_or(clitest::SimDump{});
}

std::string StationTest::StoredAddress(const Plugged& t) {
    const clitest::SimDump dump = Dump(t);
    // An empty running set yields an empty string.
    if (dump.run.empty()) {
        return {};
    }
    const RunParamsRecord run = RunRecordFromPayload(dump.run.data());
    // Eight hex digits plus the terminating null: 0x4001 becomes "00004001".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(run.terminalAddress));
    return text;
}

void StationTest::ExpectHolds(const Plugged& t, const std::string& address) {
    profile::LoadResult loaded = profile::ParseProfile(kLineProfile, "line.toml");
    ASSERT_TRUE(loaded.profile);
    // The expected state is the start dump with the profile laid over it; the address is patched
    // in separately. For example, "00004000" parses in base 16 to 0x4000.
    clitest::SimDump want = clitest::Overlaid(t.before, *loaded.profile);
    RunParamsRecord run = RunRecordFromPayload(want.run.data());
    run.terminalAddress = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    RunRecordToPayload(run, want.run.data());
    const clitest::SimDump now = Dump(t);
    EXPECT_EQ(now.run, want.run) << t.serial;
    EXPECT_EQ(now.net, want.net) << t.serial;
}

std::vector<std::string> StationTest::Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void StationTest::UsePostgres() {
    if (!testing_support::PgServer::Installed()) {
        GTEST_SKIP() << "PostgreSQL server programs not installed";
    }
    m_server = std::make_unique<testing_support::PgServer>();
    ASSERT_TRUE(m_server->Started()) << m_server->Error();
    // From here on the journal is the database's connection string, not a file path.
    m_journal = m_server->FreshDatabase();
    ASSERT_FALSE(m_journal.empty());
}

void SharedStationTest::SetUp() {
    StationTest::SetUp();
    UsePostgres();
}

bool StationTest::AwaitLines(const std::string& path, size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path);
        // Counts newline bytes in the whole file, reopened on every poll, so a last line without a
        // line break is not counted.
        if (static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n')) >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace stationtest
