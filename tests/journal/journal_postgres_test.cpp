// The PostgreSQL journal: stations sharing one range, and the liveness marks that tell a running
// station's reservations from a dead one's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "journal/journal.h"
#include "params/form_text.h"
#include "tests/journal/journal_fixture.h"

namespace {

using cli::JournalRole;
using cli::Release;

class PostgresJournal : public journal_test::Fixture {
protected:
    std::string Engine() const override { return journal_test::kPostgres; }
};

constexpr int kPerStation = 8;

// The server ends a closed session's backend, and so drops its locks, a moment after the client
// has gone: wait for that.
std::vector<cli::AddressRow> InDoubtOnceDropped(cli::Journal& journal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<cli::AddressRow> doubt = journal.InDoubt();
    while (doubt.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        doubt = journal.InDoubt();
    }
    return doubt;
}

// Two stations start at once on a fresh database (both create the tables) and reserve from one
// range side by side: every address is handed out once, and none is skipped.
TEST_F(PostgresJournal, TwoStationsSharingARangeNeverGetTheSameAddress) {
    std::vector<std::string> given[2];
    std::string errors[2];
    std::vector<std::thread> stations;
    for (int s = 0; s < 2; ++s) {
        stations.emplace_back([&, s] {
            try {
                auto journal =
                    cli::OpenJournal(m_location, JournalRole::kStation, "host-" + std::to_string(s));
                for (int i = 0; i < kPerStation; ++i) {
                    const cli::Holder holder{"SN" + std::to_string(s * 100 + i), "port"};
                    if (auto address = journal->ReserveInRange(0x2000, 0x2fff, holder)) {
                        given[s].push_back(*address);
                    }
                }
            } catch (const cli::JournalError& e) {
                errors[s] = e.what();
            }
        });
    }
    for (std::thread& station : stations) {
        station.join();
    }
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");
    ASSERT_EQ(given[0].size(), size_t{kPerStation});
    ASSERT_EQ(given[1].size(), size_t{kPerStation});
    EXPECT_TRUE(std::is_sorted(given[0].begin(), given[0].end()));
    EXPECT_TRUE(std::is_sorted(given[1].begin(), given[1].end()));

    std::set<std::string> all(given[0].begin(), given[0].end());
    all.insert(given[1].begin(), given[1].end());
    std::set<std::string> expected;
    for (uint32_t a = 0x2000; a < 0x2000 + 2 * kPerStation; ++a) {
        expected.insert(FormatAddress(a));
    }
    EXPECT_EQ(all, expected);
}

TEST_F(PostgresJournal, ALiveStationsReservationsAreNeverInDoubt) {
    auto alive = cli::OpenJournal(m_location, JournalRole::kStation, "host-alive");
    auto other = cli::OpenJournal(m_location, JournalRole::kStation, "host-other");
    ASSERT_EQ(alive->ReserveInRange(0x10, 0x1f, {"SN1", "p1"}), "00000010");
    ASSERT_EQ(alive->ReserveInRange(0x10, 0x1f, {"SN2", "p2"}), "00000011");
    ASSERT_TRUE(alive->MarkStored("00000011"));

    EXPECT_TRUE(other->InDoubt().empty());
    EXPECT_TRUE(cli::OpenJournal(m_location, JournalRole::kReader)->InDoubt().empty());
    auto release = cli::OpenJournal(m_location, JournalRole::kRelease);
    const cli::ReleaseOutcome refused = release->ReleaseInDoubt("00000010");
    EXPECT_EQ(refused.verdict, Release::kStationAlive);
    EXPECT_EQ(refused.station, "host-alive");
    EXPECT_EQ(release->ReleaseInDoubt("00000011").verdict, Release::kNotReserved);

    // The station ends without a word (its session closes): now its reservation is in doubt,
    // still never handed out again, until a person releases it.
    alive.reset();
    const std::vector<cli::AddressRow> doubt = InDoubtOnceDropped(*other);
    ASSERT_EQ(doubt.size(), 1u);
    EXPECT_EQ(doubt[0].address, "00000010");
    EXPECT_EQ(doubt[0].usbSerial, "SN1");
    EXPECT_EQ(other->ReserveInRange(0x10, 0x1f, {"SN3", "p3"}), "00000012");

    EXPECT_EQ(release->ReleaseInDoubt("00000010").verdict, Release::kReleased);
    EXPECT_TRUE(other->InDoubt().empty());
    EXPECT_EQ(other->ReserveInRange(0x10, 0x1f, {"SN4", "p4"}), "00000010");
}

// A station process killed outright: the server ends its session, and with it the mark.
TEST_F(PostgresJournal, AKilledStationsReservationIsInDoubtAndNeverReused) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit only: the child must not stop the test's server on its way out.
        try {
            auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-killed");
            const bool reserved = station->ReserveInRange(0x500, 0x5ff, {"SN9", "p9"}) == "00000500";
            (void)!write(ready[1], reserved ? "y" : "n", 1);
            pause();
        } catch (const cli::JournalError&) {
            (void)!write(ready[1], "n", 1);
        }
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    auto next = cli::OpenJournal(m_location, JournalRole::kStation, "host-next");
    EXPECT_TRUE(next->InDoubt().empty());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    const std::vector<cli::AddressRow> doubt = InDoubtOnceDropped(*next);
    ASSERT_EQ(doubt.size(), 1u);
    EXPECT_EQ(doubt[0].address, "00000500");
    EXPECT_EQ(doubt[0].station, "host-killed");
    EXPECT_EQ(next->ReserveInRange(0x500, 0x5ff, {"SN10", "p10"}), "00000501");
}

TEST_F(PostgresJournal, OneStationIdRunsOnce) {
    auto first = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    try {
        cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
        ADD_FAILURE() << "a second station with the same id was let in";
    } catch (const cli::JournalError& e) {
        EXPECT_EQ(e.Fault(), cli::JournalFault::kSameId);
    }
}

// Cloned adapters share a USB serial and so a by-id name, on two stations as well: a terminal's
// address leased on one station is not given to the other meanwhile.
TEST_F(PostgresJournal, AnAddressLeasedOnOneStationIsInUseForAnother) {
    auto first = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    auto second = cli::OpenJournal(m_location, JournalRole::kStation, "host-2");
    const cli::Holder port0{"A50285BI", "/dev/serial/by-id/usb-FTDI_Clone_A50285BI-if00-port0"};
    const cli::Holder port1{"A50285BI", "/srv/line-b/usb-FTDI_Clone_A50285BI-if00-port0"};
    ASSERT_EQ(first->ReserveAddress("00005000", port0), cli::TableReservation::kNew);
    EXPECT_EQ(second->ReserveAddress("00005000", port1), cli::TableReservation::kInUse);
    ASSERT_TRUE(first->MarkVerified("00005000"));
    // Verified, still leased: the other station's rework must wait for its end.
    EXPECT_EQ(second->Rework("00005000", port1), cli::TableReservation::kInUse);
    first->EndLease("00005000");
    EXPECT_EQ(second->Rework("00005000", port1), cli::TableReservation::kAgain);
    EXPECT_EQ(first->Rework("00005000", port0), cli::TableReservation::kInUse);
}

// The station's session is ended by the server (a terminated backend) while an address is in
// flight: the station wins its marks back, and a release that began meanwhile lets go of nothing.
TEST_F(PostgresJournal, ALostSessionIsWonBackBeforeAReleaseCanTakeItsAddresses) {
    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-lost");
    const cli::Holder holder{"SN1", "p1"};
    ASSERT_EQ(station->ReserveInRange(0x700, 0x7ff, holder), "00000700");
    ASSERT_EQ(station->ReserveInRange(0x700, 0x7ff, {"SN2", "p2"}), "00000701");
    ASSERT_TRUE(station->MarkVerified("00000701"));
    station->EndLease("00000701");
    ASSERT_EQ(station->Rework("00000701", {"SN2", "p2"}), cli::TableReservation::kAgain);
    ASSERT_TRUE(journal_test::Server().Execute(
        m_location,
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()"));

    auto release = cli::OpenJournal(m_location, JournalRole::kRelease);
    cli::ReleaseOutcome outcome;
    std::thread releasing([&] { outcome = release->ReleaseInDoubt("00000700"); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(station->KeepAlive());
    releasing.join();
    EXPECT_EQ(outcome.verdict, Release::kStationAlive);
    // Its claim came back with it.
    auto other = cli::OpenJournal(m_location, JournalRole::kStation, "host-other");
    EXPECT_EQ(other->Rework("00000701", {"SN2", "p2"}), cli::TableReservation::kInUse);
    EXPECT_TRUE(station->MarkStored("00000700"));
    EXPECT_TRUE(station->MarkVerified("00000700"));
}

// The server stopped and started again while the station waits: the station knows it is away,
// and carries on once it is back.
TEST_F(PostgresJournal, AServerRestartIsSeenAndRidOut) {
    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-restart");
    ASSERT_EQ(station->ReserveInRange(0x800, 0x8ff, {"SN1", "p1"}), "00000800");
    ASSERT_TRUE(journal_test::Server().Stop());
    EXPECT_FALSE(station->KeepAlive());
    EXPECT_THROW(station->MarkStored("00000800"), cli::JournalError);
    ASSERT_TRUE(journal_test::Server().Start());
    EXPECT_TRUE(station->KeepAlive());
    EXPECT_TRUE(station->MarkStored("00000800"));
    EXPECT_EQ(station->ReserveInRange(0x800, 0x8ff, {"SN2", "p2"}), "00000801");
}

// Looking creates nothing, so a read-only account can list; the key=value form of a connection
// string is PostgreSQL, never a file of that name.
TEST_F(PostgresJournal, AReadOnlyAccountListsAndAKeyValueStringIsNoFile) {
    {
        auto station = cli::OpenJournal(journal_test::Server().KeyValueForm(m_location),
                                        JournalRole::kStation, "host-1");
        ASSERT_EQ(station->ReserveInRange(0x900, 0x9ff, {"SN1", "p1"}), "00000900");
    }
    ASSERT_TRUE(journal_test::Server().Execute(
        m_location, "CREATE ROLE line_reader LOGIN; GRANT SELECT ON addresses, runs TO line_reader"));
    const std::string asReader = m_location.substr(0, m_location.find("&user=")) + "&user=line_reader";
    auto reader = cli::OpenJournal(asReader, JournalRole::kReader);
    ASSERT_EQ(reader->Addresses().size(), 1u);
    EXPECT_EQ(reader->InDoubt().size(), 1u);
    EXPECT_TRUE(reader->Runs().empty());

    const std::string fresh = journal_test::Server().FreshDatabase();
    EXPECT_THROW(cli::OpenJournal(fresh, JournalRole::kReader)->Addresses(), cli::JournalError);
    EXPECT_TRUE(journal_test::Server().Execute(
        fresh, "DO $$ BEGIN IF to_regclass('addresses') IS NOT NULL THEN RAISE 'created'; END IF; END $$"));
}

TEST(PostgresSpec, APasswordInTheConnectionStringIsRefusedBeforeConnecting) {
    for (const char* location :
         {"postgresql://line:secret@db.example/journal", "postgres://db.example/journal?password=x",
          "postgresql:///journal?host=/nonexistent&password=secret",
          "host=db.line dbname=quorvane user=station password=secret"}) {
        try {
            cli::OpenJournal(location, JournalRole::kStation, "host-1");
            ADD_FAILURE() << location;
        } catch (const cli::JournalError& e) {
            EXPECT_EQ(e.Fault(), cli::JournalFault::kPassword) << location;
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
}

// libpq's own complaint about a string it cannot read quotes the string, password and all.
TEST(PostgresSpec, AConnectionStringLibpqCannotReadIsNamedWithoutItsText) {
    for (const char* location : {"host=db.line password secret", "host='db.line password=secret"}) {
        try {
            cli::OpenJournal(location, JournalRole::kStation, "host-1");
            ADD_FAILURE() << location;
        } catch (const cli::JournalError& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
