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

#include "cli/journal.h"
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
        expected.insert(cli::FormatAddress(a));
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

TEST(PostgresSpec, APasswordInTheConnectionStringIsRefusedBeforeConnecting) {
    for (const char* location :
         {"postgresql://line:secret@db.example/journal", "postgres://db.example/journal?password=x",
          "postgresql:///journal?host=/nonexistent&password=secret"}) {
        try {
            cli::OpenJournal(location, JournalRole::kStation, "host-1");
            ADD_FAILURE() << location;
        } catch (const cli::JournalError& e) {
            EXPECT_EQ(e.Fault(), cli::JournalFault::kPassword) << location;
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
}

}  // namespace
