#pragma once
// A station under test: simulated terminals plugged into and unplugged from a folder that stands
// in for /dev/serial/by-id, by-id-style links to their pseudo-terminals made to appear (created,
// or moved in as udev does) and go away, and the folder itself removed with its last entry. What
// a terminal holds is read from its simulator's dump, never from the station.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/sim_dump.h"
#include "tests/support/pg_server.h"
#include "tests/support/sim_process.h"

namespace stationtest {

// A simulated terminal and the by-id name it is plugged in under.
struct Plugged {
    std::unique_ptr<testing_support::SimProcess> sim;
    std::string serial;
    std::string dump;         // its --dump-file
    std::string byId;         // usb-Quorvane_Test_<serial>-if0<port>-port<port>
    clitest::SimDump before;  // what it stored when it started
};

// How long a station run to its --once may take on a loaded machine.
inline constexpr auto kFinish = std::chrono::seconds(90);

// The profile every case applies: a set of each, partly.
inline constexpr const char* kLineProfile =
    "format = 1\n[network]\ntarget_host = \"line.example\"\n[running.temperature]\nupper = 25.5\n";

class StationTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The folder the station watches; absent until the first terminal is plugged in.
    std::string ById() const { return m_dir + "/serial/by-id"; }

    // A simulator started (not plugged in yet) with these options beside --dump-file. `port`: its
    // port on a multi-port adapter, whose ports share one USB serial.
    Plugged& Terminal(const std::string& serial, std::vector<std::string> options = {}, int port = 0);
    // Its link appears in `folder` (default ById()): created, or made under a dot name and renamed
    // into place.
    void PlugIn(const Plugged& t, bool moveIn = false, const std::string& folder = {});
    // Its link goes away from `folder` (default ById()), and the folder with the last one.
    void Unplug(const Plugged& t, const std::string& folder = {});
    // Waits until the simulator's log holds `text`; false after `limit`.
    static bool AwaitSimLog(const Plugged& t, const std::string& text,
                            std::chrono::seconds limit = std::chrono::seconds(20));

    // quorvane-cli station with the line's profile, this test's journal, folder, a short settle and a
    // reply timeout of 5 s unless `options` give one; in m_environment's language.
    std::unique_ptr<clitest::CliChild> StartStation(const std::vector<std::string>& options,
                                                    const std::string& watch = {});
    // Waits until the station reports that it watches; false after `limit`.
    static bool AwaitWatching(clitest::CliChild& station,
                              std::chrono::seconds limit = std::chrono::seconds(20));

    // What the terminal stores now; fails the test when the dump cannot be read.
    static clitest::SimDump Dump(const Plugged& t);
    // The terminal address its stored running set holds, as eight lower-case digits.
    static std::string StoredAddress(const Plugged& t);
    // Whether it holds the line's profile (both sets) with `address`, against what it held at start.
    void ExpectHolds(const Plugged& t, const std::string& address);

    // Rows of a report file that ends each with a line break, its header (if any) included.
    static std::vector<std::string> Lines(const std::string& path);
    // Waits until the file holds `count` lines; false after a minute.
    static bool AwaitLines(const std::string& path, size_t count);

    // The journal on a fresh database of a private PostgreSQL server; the test is skipped where the
    // server programs are not installed.
    void UsePostgres();

    std::string m_dir;
    std::string m_journal;
    std::unique_ptr<testing_support::PgServer> m_server;  // UsePostgres(); outlives the stations
    std::vector<std::string> m_environment{"LC_ALL=C"};   // the station's language
    std::vector<std::unique_ptr<Plugged>> m_terminals;
};

// The same on a private PostgreSQL server's journal, a fresh database per test.
class SharedStationTest : public StationTest {
protected:
    void SetUp() override;
};

}  // namespace stationtest
