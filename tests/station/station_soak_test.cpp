// The station soak. Terminals on simulators appear in and go away from the watched folder at
// random: some unplugged while the station downloads to them, some plugged again later, the two
// ports of a multi-port adapter under one USB serial; their replies damaged at random, and now and
// then a line that vanishes. The station is killed with SIGKILL and started again now and then,
// sometimes with --include-present. It runs once on an SQLite journal, and once as two stations
// sharing a PostgreSQL journal and one range, each watching a folder of its own.
//
// Judged once every station has stopped with Ctrl+C and every simulator has ended, so nothing is
// in flight, from what the terminals store (their dumps, and the downloads their logs show) and
// from the journal read with SQLite's and libpq's own interfaces, never from the station's output.
// It fails on any of:
//   1. an address of the range held by two terminals;
//   2. a terminal holding an address of the range that the journal does not show;
//   3. a `verified` address that no terminal holds, or whose terminal holds other values than the
//      profile with that address;
//   4. two addresses in the journal for one terminal (its USB serial and its port name); a
//      reservation whose download the terminal never stored is not one of its addresses, since the
//      rules keep it in doubt (a station killed before sending it, a download refused);
//   5. an address in doubt (reserved by a station no longer running) that the next start of a
//      station does not name.
//
// QUORVANE_STATION_SOAK_SEED repeats a run's events (their timing may differ);
// QUORVANE_STATION_SOAK_SECONDS sets how long the stations work on each engine (default 60; run the
// program itself for longer than ctest's timeout allows). A failed run keeps its folder for reading.

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "link/net_payload.h"
#include "params/profile.h"
#include "tests/station/station_fixture.h"
#include "tests/support/pg_server.h"

namespace stationtest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The range does not hold the simulator's factory address, 12345678.
constexpr const char* kRange = "00a00000-00a0ffff";
constexpr uint32_t kRangeFirst = 0x00a00000;
constexpr uint32_t kRangeLast = 0x00a0ffff;

// Short reply times keep damaged replies from stalling the line; a late reply lands past the
// station's timeout.
constexpr const char* kReplyTimeoutMs = "400";
constexpr const char* kLateMs = "500";
constexpr const char* kFaultMix = "0.008";
// One simulator in this many has a line that vanishes at one command instead of the fault mix.
constexpr unsigned kVanishEvery = 12;
const char* const kVanishCommands[] = {"connect", "read-run", "read-net", "write-run", "write-net"};

constexpr int kDefaultSeconds = 60;
constexpr size_t kPluggedPerLine = 5;
constexpr size_t kIdleAdapters = 6;  // unplugged but kept for plugging again; older ones are retired
constexpr unsigned kTwoPortEvery = 5;
constexpr unsigned kPlugPercent = 60;
constexpr unsigned kReplugPercent = 35;
constexpr unsigned kRetirePercent = 40;
constexpr unsigned kShortHoldPercent = 30;  // unplugged at once, most likely mid-download
constexpr int kShortHoldMs = 700;
constexpr int kLongHoldMs[] = {1200, 4000};
constexpr int kTickMs[] = {40, 160};
constexpr int kKillAfterMs[] = {4000, 12000};
constexpr int kDownMs[] = {300, 1500};
constexpr auto kStopLimit = std::chrono::seconds(90);
// A run on a slow machine is cut short at this share of its length, in percent.
constexpr int kSlowRunPercent = 150;
constexpr int kDetailsPerKind = 4;

int Seconds() {
    const char* given = std::getenv("QUORVANE_STATION_SOAK_SECONDS");
    return given != nullptr ? std::max(1, std::atoi(given)) : kDefaultSeconds;
}

uint32_t Seed() {
    const char* fixed = std::getenv("QUORVANE_STATION_SOAK_SEED");
    return fixed != nullptr ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10))
                            : static_cast<uint32_t>(std::random_device{}());
}

std::string AddressText(uint32_t address) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(address));
    return text;
}

bool InRange(uint32_t address) {
    return address >= kRangeFirst && address <= kRangeLast;
}

// A row of the journal's addresses table.
struct AddressRow {
    std::string address;
    std::string state;
    std::string usbSerial;
    std::string port;
    std::string station;
};

bool IsPostgres(const std::string& journal) {
    return journal.rfind("postgresql://", 0) == 0;
}

std::vector<AddressRow> SqliteAddresses(const std::string& path) {
    std::vector<AddressRow> rows;
    if (!std::filesystem::exists(path)) {
        return rows;  // no station has started yet
    }
    // Read-write, never created: a killed station's write-ahead log may need recovering before a read.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT address, state, usb_serial, port, station FROM addresses", -1, &select,
                           nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot read the addresses of " + path + ": " + why);
    }
    const auto text = [&](int column) {
        const unsigned char* value = sqlite3_column_text(select, column);
        return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        rows.push_back({text(0), text(1), text(2), text(3), text(4)});
    }
    const std::string why = sqlite3_errmsg(db);
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (step != SQLITE_DONE) {
        throw std::runtime_error("reading the addresses of " + path + " failed: " + why);
    }
    return rows;
}

// One statement on its own connection; an undefined table is no rows (no station has started).
std::vector<std::vector<std::string>> PostgresQuery(const std::string& journal, const char* statement) {
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(journal.c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot reach the journal: ") +
                                 PQerrorMessage(connection.get()));
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), statement), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state != nullptr && std::string(state) == "42P01") {
            return {};
        }
        throw std::runtime_error(std::string("journal query failed: ") + PQerrorMessage(connection.get()));
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            row.push_back(PQgetvalue(result.get(), r, c));
        }
    }
    return rows;
}

std::vector<AddressRow> JournalAddresses(const std::string& journal) {
    if (!IsPostgres(journal)) {
        return SqliteAddresses(journal);
    }
    std::vector<AddressRow> rows;
    for (const auto& row :
         PostgresQuery(journal, "SELECT address, state, usb_serial, port, station FROM addresses")) {
        rows.push_back({row[0], row[1], row[2], row[3], row[4]});
    }
    return rows;
}

// Advisory locks held on the journal's database: each running station's liveness mark.
int AdvisoryLocks(const std::string& journal) {
    const auto rows =
        PostgresQuery(journal,
                      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                      "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");
    return rows.empty() ? 0 : std::atoi(rows[0][0].c_str());
}

// The terminal addresses a simulator stored from write-run requests, from its --verbose log: a
// request frame ("rx 68 ...") is followed by the outcome of its download ("write-run (0x03):
// download stored") before the next frame.
std::set<uint32_t> StoredAddresses(const std::string& log) {
    std::set<uint32_t> stored;
    std::optional<uint32_t> pending;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t rx = line.find(" rx "); rx != std::string::npos) {
            std::istringstream hex(line.substr(rx + 4));
            std::vector<uint8_t> frame;
            for (unsigned byte = 0; hex >> std::hex >> byte;) {
                frame.push_back(static_cast<uint8_t>(byte));
            }
            constexpr size_t kPayload = FRAME_DATA_OFFSET + WRITE_PAYLOAD_OFFSET;
            pending.reset();
            if (frame.size() >= kPayload + RUN_PAYLOAD_SIZE && frame[FRAME_DATA_OFFSET] == CMD_WRITE_RUN) {
                pending = RunRecordFromPayload(frame.data() + kPayload).terminalAddress;
            }
        } else if (pending && line.find(": download stored") != std::string::npos) {
            stored.insert(*pending);
            pending.reset();
        }
    }
    return stored;
}

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// One adapter: a terminal on one port, or two terminals on the two ports of a multi-port adapter,
// plugged in and unplugged together on one line.
struct Adapter {
    std::vector<Plugged*> ports;
    size_t line = 0;
    bool plugged = false;
    bool retired = false;    // its line is gone for good: simulators stopped
    int unplugAt = 0;        // on the soak's clock
    std::vector<int> holds;  // descriptors that keep a vanishing line's device number its own
};

struct Line {
    std::string folder;
    std::unique_ptr<clitest::CliChild> station;
    std::string id;                 // the running station's id, as the journal's rows name it
    std::set<std::string> inDoubt;  // "address station" pairs its start must name
    int killAt = 0;                 // on the soak's clock
    int restartAt = 0;
    bool restartWithPresent = false;
};

struct Tally {
    int terminals = 0;
    int appearances = 0;
    int configured = 0;
    int kills = 0;
    int restarts = 0;
    int inDoubtChecked = 0;
    int neverStored = 0;
    int heldTwice = 0;
    int notInJournal = 0;
    int verifiedUntrue = 0;
    int twoAddresses = 0;
    int unnamedInDoubt = 0;
    std::vector<std::string> details;  // the first few of each kind, to follow a failure up

    // Counts one more of the kind `count` counts, and keeps the first few.
    void Note(int& count, const std::string& what) {
        if (++count <= kDetailsPerKind) {
            details.push_back(what);
        }
    }
};

class StationSoak : public StationTest {
protected:
    void TearDown() override {
        // The stations first: a simulator gone under a running station would only add noise.
        m_lines.clear();
        for (Adapter& adapter : m_adapters) {
            ReleaseHolds(adapter);
        }
        if (HasFailure()) {
            // The journal (SQLite), the terminals' dumps, the simulators' logs, the journal's
            // addresses and the stations' output stay for reading.
            const std::string kept = m_dir + "-failed";
            std::error_code ignored;
            std::filesystem::rename(m_dir, kept, ignored);
            std::cout << "kept for reading: " << kept << std::endl;
        }
        StationTest::TearDown();
    }

    // The stations work for Seconds(), one per line (each with a folder of its own), then stop;
    // then the verdict.
    void Soak(const std::string& engine, const std::vector<std::string>& folders) {
        const uint32_t seed = Seed();
        std::cout << "station soak seed " << seed << " (QUORVANE_STATION_SOAK_SEED=" << seed << " repeats it)"
                  << std::endl;
        m_random.seed(seed);
        profile::LoadResult loaded = profile::ParseProfile(kLineProfile, "line.toml");
        ASSERT_TRUE(loaded.profile);
        m_profile = *loaded.profile;
        for (const std::string& folder : folders) {
            m_lines.emplace_back().folder = folder;
        }
        for (size_t l = 0; l < m_lines.size(); ++l) {
            ASSERT_TRUE(Start(l, false));
        }
        // Events are scheduled on the soak's own clock, the sum of the pauses between its steps, so
        // that a seed gives the same events in the same order however slow the machine; the
        // machine's clock only cuts a slow run short.
        const auto started = Clock::now();
        const auto cut = started + milliseconds(Seconds() * 10 * kSlowRunPercent);
        while (m_clockMs < Seconds() * 1000 && Clock::now() < cut) {
            ASSERT_TRUE(Tick());
        }
        const auto worked = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);
        ASSERT_TRUE(StopAll());
        Judge();

        const Tally& t = m_tally;
        std::cout << "station soak (" << engine << "): " << worked.count() << " s of station work for "
                  << m_clockMs / 1000 << " s of events; terminals " << t.terminals << " (appearances "
                  << t.appearances << ", configured " << t.configured << "), kills " << t.kills
                  << ", restarts " << t.restarts << ", in doubt at a start " << t.inDoubtChecked
                  << ", reservations never stored " << t.neverStored << "; addresses held twice "
                  << t.heldTwice << ", held but not in the journal " << t.notInJournal
                  << ", verified but not held as the profile " << t.verifiedUntrue
                  << ", terminals with two addresses " << t.twoAddresses << ", in doubt not named "
                  << t.unnamedInDoubt << std::endl;
        for (const std::string& detail : t.details) {
            std::cout << "  " << detail << '\n';
        }
        EXPECT_EQ(t.heldTwice, 0);
        EXPECT_EQ(t.notInJournal, 0);
        EXPECT_EQ(t.verifiedUntrue, 0);
        EXPECT_EQ(t.twoAddresses, 0);
        EXPECT_EQ(t.unnamedInDoubt, 0);
        EXPECT_GT(t.configured, 0);
    }

private:
    int Between(const int (&bounds)[2]) {
        return std::uniform_int_distribution(bounds[0], bounds[1])(m_random);
    }
    bool Percent(unsigned percent) { return m_random() % 100 < percent; }

    // One step of the line: stations killed or started again, adapters unplugged, one plugged in.
    bool Tick() {
        const int pause = Between(kTickMs);
        std::this_thread::sleep_for(milliseconds(pause));
        m_clockMs += pause;
        for (Line& line : m_lines) {
            if (line.station) {
                // Drained, so that a full pipe never holds the station up.
                line.station->OutSoFar();
                line.station->ErrSoFar();
            }
        }
        for (size_t l = 0; l < m_lines.size(); ++l) {
            Line& line = m_lines[l];
            if (line.station && m_clockMs >= line.killAt) {
                Kill(l);
            } else if (!line.station && m_clockMs >= line.restartAt) {
                if (!Start(l, line.restartWithPresent)) {
                    return false;
                }
                ++m_tally.restarts;
            }
        }
        for (Adapter& adapter : m_adapters) {
            if (adapter.plugged && m_clockMs >= adapter.unplugAt) {
                Unplug(adapter);
            }
        }
        if (Percent(kPlugPercent)) {
            Plug(m_random() % m_lines.size());
        }
        return true;
    }

    // Reservations of stations no longer running, as "address station".
    std::set<std::string> DeadReservations() {
        std::set<std::string> live;
        for (const Line& line : m_lines) {
            if (line.station) {
                live.insert(line.id);
            }
        }
        std::set<std::string> dead;
        for (const AddressRow& row : JournalAddresses(m_journal)) {
            if (row.state == "reserved" && live.count(row.station) == 0) {
                dead.insert(row.address + " " + row.station);
            }
        }
        return dead;
    }

    bool Start(size_t l, bool includePresent) {
        Line& line = m_lines[l];
        const std::set<std::string> before = DeadReservations();
        std::vector<std::string> options{"--addresses", kRange, "--timeout", kReplyTimeoutMs};
        if (includePresent) {
            options.push_back("--include-present");
        }
        line.station = StartStation(options, line.folder);
        if (!AwaitWatching(*line.station)) {
            ADD_FAILURE() << "the station on " << line.folder
                          << " did not start: " << line.station->ErrSoFar();
            return false;
        }
        static const std::regex kWatching("station (\\S+): waiting for terminals");
        std::smatch id;
        const std::string err = line.station->ErrSoFar();
        if (!std::regex_search(err, id, kWatching)) {
            ADD_FAILURE() << "no station id in: " << err;
            return false;
        }
        line.id = id[1];
        line.inDoubt = before;
        if (IsPostgres(m_journal)) {
            // Another station runs beside it and may settle one meanwhile: what was in doubt before
            // the start and still is after it.
            const std::set<std::string> after = DeadReservations();
            std::erase_if(line.inDoubt, [&](const std::string& pair) { return after.count(pair) == 0; });
        }
        m_tally.inDoubtChecked += static_cast<int>(line.inDoubt.size());
        line.killAt = m_clockMs + Between(kKillAfterMs);
        Event("station " + line.id + " started on " + line.folder +
              (includePresent ? " with --include-present" : ""));
        return true;
    }

    // What the soak did when, in events.log beside the stations' output, to follow a failure up.
    void Event(const std::string& what) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<int>(
                          std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
        std::ofstream(Path("events.log"), std::ios::app)
            << time << " (" << m_clockMs << " ms) " << what << '\n';
    }

    // Whether the station's start named each address that was in doubt when it started.
    void CheckNamed(const Line& line, const std::string& err) {
        for (const std::string& pair : line.inDoubt) {
            const std::string address = pair.substr(0, pair.find(' '));
            if (err.find("in doubt: " + address) == std::string::npos) {
                m_tally.Note(m_tally.unnamedInDoubt,
                             "in doubt but not named at the start on " + line.folder + ": " + pair);
            }
        }
    }

    // Ends the line's station with `signal`; its output goes to stations.log, for reading after a
    // failure.
    clitest::CliRun Stop(Line& line, int signal) {
        kill(line.station->Pid(), signal);
        const clitest::CliRun run = line.station->Finish(kStopLimit);
        line.station.reset();
        Event("station " + line.id + " ended by signal " + std::to_string(signal));
        CheckNamed(line, run.err);
        std::ofstream(Path("stations.log"), std::ios::app)
            << "== station " << line.id << " on " << line.folder << ", ended by signal " << signal
            << ", exit " << run.exitCode << "\n"
            << run.out << run.err;
        return run;
    }

    void Kill(size_t l) {
        Line& line = m_lines[l];
        // Each running station's share of the advisory locks, which goes with its session.
        const int marks = IsPostgres(m_journal) ? AdvisoryLocks(m_journal) : 0;
        const int share =
            marks / static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                                   [](const Line& s) { return s.station != nullptr; }));
        Stop(line, SIGKILL);
        ++m_tally.kills;
        AwaitMarksGone(marks - share);
        line.restartAt = m_clockMs + Between(kDownMs);
        line.restartWithPresent = Percent(50);
    }

    // PostgreSQL: a station's liveness mark is its session's advisory lock, which the server
    // drops a moment after the station's process has ended. Waits (at most a few seconds) until at
    // most `left` advisory locks are held, so that the next start can tell the ended one is gone.
    void AwaitMarksGone(int left) {
        if (!IsPostgres(m_journal)) {
            return;
        }
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (AdvisoryLocks(m_journal) > left && Clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    Adapter& NewAdapter(size_t l) {
        const std::string serial = "SK" + std::to_string(10000 + m_adapters.size());
        Adapter& adapter = m_adapters.emplace_back();
        adapter.line = l;
        const int ports = m_random() % kTwoPortEvery == 0 ? 2 : 1;
        for (int port = 0; port < ports; ++port) {
            std::vector<std::string> options{"--verbose", "--seed", std::to_string(m_random()), "--late-ms",
                                             kLateMs};
            const bool vanishes = m_random() % kVanishEvery == 0;
            if (vanishes) {
                options.insert(options.end(),
                               {"--fault", std::string("vanish:") +
                                               kVanishCommands[m_random() % std::size(kVanishCommands)]});
            } else {
                options.insert(options.end(), {"--fault-mix", kFaultMix});
            }
            Plugged& terminal = Terminal(serial, options, port);
            adapter.ports.push_back(&terminal);
            ++m_tally.terminals;
            if (vanishes) {
                // A vanished line's link stays until the adapter is unplugged, and the system gives
                // a freed pseudo-terminal's number to the next one opened: to another simulator,
                // whose terminal a station would then configure under this one's name. Held open
                // here, the number stays this line's, and the link leads to a hung-up line as a
                // real one would.
                adapter.holds.push_back(
                    open(terminal.sim->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
            }
        }
        return adapter;
    }

    void Plug(size_t l) {
        const auto onLine = [&](bool plugged) {
            std::vector<Adapter*> found;
            for (Adapter& a : m_adapters) {
                if (a.line == l && !a.retired && a.plugged == plugged) {
                    found.push_back(&a);
                }
            }
            return found;
        };
        if (onLine(true).size() >= kPluggedPerLine) {
            return;
        }
        std::vector<Adapter*> idle = onLine(false);
        const bool again = Percent(kReplugPercent);
        Adapter& adapter = again && !idle.empty() ? *idle[m_random() % idle.size()] : NewAdapter(l);
        for (const Plugged* port : adapter.ports) {
            const bool moveIn = m_random() % 2 == 0;
            PlugIn(*port, moveIn, m_lines[l].folder);
            Event((moveIn ? "moved in " : "plugged in ") + port->byId);
            ++m_tally.appearances;
        }
        adapter.plugged = true;
        adapter.unplugAt =
            m_clockMs + (Percent(kShortHoldPercent) ? Between({0, kShortHoldMs}) : Between(kLongHoldMs));
        idle = onLine(false);
        if (idle.size() > kIdleAdapters) {
            Retire(*idle.front());
        }
    }

    void Unplug(Adapter& adapter) {
        for (const Plugged* port : adapter.ports) {
            StationTest::Unplug(*port, m_lines[adapter.line].folder);
            Event("unplugged " + port->byId);
        }
        adapter.plugged = false;
        const bool vanished = std::any_of(adapter.ports.begin(), adapter.ports.end(),
                                          [](const Plugged* port) { return !port->sim->Running(); });
        if (Percent(kRetirePercent) || vanished) {
            Retire(adapter);
        }
    }

    void Retire(Adapter& adapter) {
        for (Plugged* port : adapter.ports) {
            port->sim->Stop();
            Event("retired " + port->byId);
        }
        ReleaseHolds(adapter);
        adapter.retired = true;
    }

    static void ReleaseHolds(Adapter& adapter) {
        for (const int fd : adapter.holds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        adapter.holds.clear();
    }

    // Ctrl+C to every running station, its terminals in flight finished; every simulator ended; then
    // one more start, which must name whatever is left in doubt.
    bool StopAll() {
        for (Line& line : m_lines) {
            if (line.station) {
                EXPECT_EQ(Stop(line, SIGINT).exitCode, 130) << "see " << Path("stations.log");
            }
        }
        for (Adapter& adapter : m_adapters) {
            if (adapter.plugged) {
                for (const Plugged* port : adapter.ports) {
                    StationTest::Unplug(*port, m_lines[adapter.line].folder);
                }
                adapter.plugged = false;
            }
            if (!adapter.retired) {
                Retire(adapter);
            }
        }
        AwaitMarksGone(0);
        if (!Start(0, false)) {
            return false;
        }
        Stop(m_lines[0], SIGINT);
        return true;
    }

    // Whether the terminal holds the line's profile with `address`, against what it held at start.
    bool HoldsProfile(const Plugged& t, const clitest::SimDump& now, uint32_t address) const {
        clitest::SimDump want = clitest::Overlaid(t.before, m_profile);
        RunParamsRecord run = RunRecordFromPayload(want.run.data());
        run.terminalAddress = address;
        RunRecordToPayload(run, want.run.data());
        return now.run == want.run && now.net == want.net;
    }

    void Judge() {
        struct Held {
            const Plugged* terminal;
            clitest::SimDump dump;
        };
        std::map<uint32_t, std::vector<Held>> held;  // addresses of the range, and who holds them
        std::map<std::string, const Plugged*> byIdentity;
        std::map<const Plugged*, std::set<uint32_t>> stored;
        std::filesystem::create_directories(Path("logs"));
        for (const auto& t : m_terminals) {
            byIdentity[t->serial + " " + t->byId] = t.get();
            const std::string log = t->sim->Log();
            clitest::WriteFile(Path("logs/" + t->byId), log);
            stored[t.get()] = StoredAddresses(log);
            const clitest::SimDump dump = Dump(*t);
            if (dump.run.empty()) {
                continue;
            }
            const uint32_t address = RunRecordFromPayload(dump.run.data()).terminalAddress;
            if (InRange(address)) {
                held[address].push_back({t.get(), dump});
                m_tally.configured += HoldsProfile(*t, dump, address) ? 1 : 0;
            }
        }
        const std::vector<AddressRow> rows = JournalAddresses(m_journal);
        std::ofstream listing(Path("addresses.txt"));
        for (const AddressRow& row : rows) {
            listing << row.address << ' ' << row.state << ' ' << row.usbSerial << ' ' << row.port << ' '
                    << row.station << '\n';
        }
        std::map<std::string, const AddressRow*> journal;
        for (const AddressRow& row : rows) {
            journal[row.address] = &row;
        }

        for (const auto& [address, holders] : held) {
            if (holders.size() > 1) {
                std::string who;
                for (const Held& h : holders) {
                    who += " " + h.terminal->byId;
                }
                m_tally.Note(m_tally.heldTwice, AddressText(address) + " held by" + who);
            }
            if (journal.count(AddressText(address)) == 0) {
                for (const Held& h : holders) {
                    m_tally.Note(m_tally.notInJournal, AddressText(address) + " held by " + h.terminal->byId +
                                                           " but not in the journal");
                }
            }
        }

        std::map<std::string, std::vector<const AddressRow*>> perTerminal;
        for (const AddressRow& row : rows) {
            const uint32_t address = static_cast<uint32_t>(std::stoul(row.address, nullptr, 16));
            if (row.state == "verified") {
                const auto found = held.find(address);
                const bool untrue =
                    found == held.end() ||
                    std::any_of(found->second.begin(), found->second.end(),
                                [&](const Held& h) { return !HoldsProfile(*h.terminal, h.dump, address); });
                if (untrue) {
                    m_tally.Note(
                        m_tally.verifiedUntrue,
                        row.address + " verified for " + BaseName(row.port) +
                            (found == held.end() ? ", held by no terminal" : ", held with other values"));
                }
            }
            const std::string identity = row.usbSerial + " " + BaseName(row.port);
            const auto terminal = byIdentity.find(identity);
            if (row.state == "reserved" && terminal != byIdentity.end() &&
                stored[terminal->second].count(address) == 0) {
                ++m_tally.neverStored;
                continue;
            }
            perTerminal[identity].push_back(&row);
        }
        for (const auto& [identity, addresses] : perTerminal) {
            if (addresses.size() > 1) {
                std::string list;
                for (const AddressRow* row : addresses) {
                    list += " " + row->address + " (" + row->state + ")";
                }
                m_tally.Note(m_tally.twoAddresses, identity + " has" + list);
            }
        }
    }

private:
    std::mt19937 m_random;
    int m_clockMs = 0;  // the soak's clock
    profile::Profile m_profile;
    std::vector<Line> m_lines;
    std::deque<Adapter> m_adapters;  // references to an adapter stay good as more come
    Tally m_tally;
};

TEST_F(StationSoak, OneStationOnSqlite) {
    Soak("SQLite, one station", {ById()});
}

TEST_F(StationSoak, TwoStationsSharingPostgresql) {
    UsePostgres();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Soak("PostgreSQL, two stations", {Path("line-a"), Path("line-b")});
}

}  // namespace

}  // namespace stationtest
