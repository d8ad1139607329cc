// The station's journal under crashes and sharing: a killed station's reservation stays in doubt
// until released, a live station's is never taken, an SQLite file serves one station, and two
// stations on one PostgreSQL journal never give the same address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <set>
#include <thread>

#include "journal/journal.h"
#include "tests/station/station_fixture.h"
#include "tests/support/pg_server.h"

namespace stationtest {

namespace {

using clitest::CliRun;
using testing::HasSubstr;
using testing::Not;

constexpr auto kJournalRunLimit = std::chrono::seconds(120);

// Killed while the terminal's running-set download awaited its reply: the address stays reserved,
// the next start names it in doubt and hands out the next one, and a person releases it.
TEST_F(StationTest, AKilledStationLeavesOneReservationInDoubtUntilReleased) {
    Plugged& t = Terminal("SN0001", {"--fault", "late:write-run", "--late-ms", "4000"});
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--once", "1"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(t);
    ASSERT_TRUE(AwaitSimLog(t, "fault late on the reply to write-run")) << t.sim->Log();
    kill(station->Pid(), SIGKILL);
    station->Finish(kJournalRunLimit);
    Unplug(t);
    {
        auto journal = cli::OpenJournal(m_journal, cli::JournalRole::kReader);
        const std::vector<cli::AddressRow> addresses = journal->Addresses();
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0].address, "00001000");
        EXPECT_EQ(addresses[0].state, cli::kStateReserved);
    }

    Plugged& next = Terminal("SN0002");
    station = StartStation({"--addresses", "00001000-00001FFF", "--once", "1"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(next);
    const CliRun run = station->Finish(kJournalRunLimit);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.err,
                HasSubstr("in doubt: 00001000 (port " + ById() + "/" + t.byId + ", USB serial SN0001"));
    ExpectHolds(next, "00001001");

    const CliRun release = clitest::RunCli({"journal", m_journal, "--release-in-doubt", "00001000"});
    EXPECT_EQ(release.exitCode, 0) << release.err;
    auto journal = cli::OpenJournal(m_journal, cli::JournalRole::kReader);
    const std::vector<cli::AddressRow> left = journal->Addresses();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].address, "00001001");
}

TEST_F(StationTest, ASecondStationOnTheSameSqliteFileIsRefused) {
    auto first = StartStation({"--addresses", "00001000-00001FFF"});
    ASSERT_TRUE(AwaitWatching(*first)) << first->ErrSoFar();
    auto second = StartStation({"--addresses", "00001000-00001FFF"});
    const CliRun refused = second->Finish(kJournalRunLimit);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("is held by a running station"));
    kill(first->Pid(), SIGINT);
    EXPECT_EQ(first->Finish(kJournalRunLimit).exitCode, 130);
}

// Two stations on one PostgreSQL journal and one range, eight terminals each plugged in at once:
// sixteen distinct addresses, read from the terminals.
TEST_F(SharedStationTest, TwoStationsSharingARangeGiveSixteenDistinctAddresses) {
    const std::string folders[2] = {Path("line-a"), Path("line-b")};
    std::unique_ptr<clitest::CliChild> stations[2];
    for (int s = 0; s < 2; ++s) {
        stations[s] = StartStation({"--addresses", "00002000-000020FF", "--once", "8"}, folders[s]);
    }
    for (auto& station : stations) {
        ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    }
    std::vector<Plugged*> terminals;
    for (int i = 0; i < 16; ++i) {
        terminals.push_back(&Terminal("SN" + std::to_string(100 + i)));
    }
    for (int i = 0; i < 16; ++i) {
        PlugIn(*terminals[i], false, folders[i % 2]);
    }
    for (auto& station : stations) {
        const CliRun run = station->Finish(kJournalRunLimit);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    std::set<std::string> held;
    for (const Plugged* t : terminals) {
        const std::string address = StoredAddress(*t);
        ExpectHolds(*t, address);
        EXPECT_GE(address, "00002000");
        EXPECT_LE(address, "000020ff");
        held.insert(address);
    }
    EXPECT_EQ(held.size(), 16u);
}

// A running station's reservation in doubt is neither listed by another station nor released nor
// reused; once that station has ended it can be released.
TEST_F(SharedStationTest, ALiveStationsReservationsStayUntouched) {
    Plugged& lost = Terminal("SN0001", {"--fault", "vanish:write-run"});
    auto alive = StartStation({"--addresses", "00003000-000030FF"}, Path("line-a"));
    ASSERT_TRUE(AwaitWatching(*alive)) << alive->ErrSoFar();
    PlugIn(lost, false, Path("line-a"));
    ASSERT_TRUE(AwaitSimLog(lost, "fault vanish on the reply to write-run")) << lost.sim->Log();
    {
        auto journal = cli::OpenJournal(m_journal, cli::JournalRole::kReader);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (journal->Runs().empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(journal->Addresses().size(), 1u);
        EXPECT_EQ(journal->Addresses()[0].state, cli::kStateReserved);
    }

    const CliRun refused = clitest::RunCli({"journal", m_journal, "--release-in-doubt", "00003000"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.out + refused.err, HasSubstr("is still running"));

    Plugged& next = Terminal("SN0002");
    auto other = StartStation({"--addresses", "00003000-000030FF", "--once", "1"}, Path("line-b"));
    ASSERT_TRUE(AwaitWatching(*other)) << other->ErrSoFar();
    PlugIn(next, false, Path("line-b"));
    const CliRun run = other->Finish(kJournalRunLimit);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("in doubt")));
    ExpectHolds(next, "00003001");

    kill(alive->Pid(), SIGINT);
    EXPECT_EQ(alive->Finish(kJournalRunLimit).exitCode, 130);
    bool released = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released && std::chrono::steady_clock::now() < until) {
        released = clitest::RunCli({"journal", m_journal, "--release-in-doubt", "00003000"}).exitCode == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(released);
}

}  // namespace

}  // namespace stationtest
