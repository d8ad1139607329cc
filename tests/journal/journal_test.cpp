// What both engines must do alike: allocation, states, give-back and runs.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "journal/journal.h"
#include "params/form_text.h"
#include "tests/journal/journal_fixture.h"

namespace {

using cli::Holder;
using cli::JournalRole;
using cli::TableReservation;
using journal_test::Fixture;

class JournalBoth : public Fixture {};

const Holder kFirst{"SN0001", "/dev/serial/by-id/usb-Maker_Model_SN0001-if00-port0"};
const Holder kSecond{"SN0002", "/dev/serial/by-id/usb-Maker_Model_SN0002-if00-port0"};

std::string StateOf(cli::Journal& journal, const std::string& address) {
    for (const cli::AddressRow& row : journal.Addresses()) {
        if (row.address == address) {
            return row.state;
        }
    }
    return "absent";
}

TEST_P(JournalBoth, RangeIsHandedOutAscendingSkippingEveryHeldAddress) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    // Held in each state: none of them may be handed out again.
    ASSERT_EQ(journal->ReserveAddress("00001001", kFirst), TableReservation::kNew);
    ASSERT_EQ(journal->ReserveAddress("00001003", kFirst), TableReservation::kNew);
    ASSERT_TRUE(journal->MarkStored("00001003"));
    ASSERT_EQ(journal->ReserveAddress("00001004", kFirst), TableReservation::kNew);
    ASSERT_TRUE(journal->MarkVerified("00001004"));

    std::vector<std::string> given;
    while (auto address = journal->ReserveInRange(0x1000, 0x1007, kSecond)) {
        given.push_back(*address);
    }
    EXPECT_EQ(given, (std::vector<std::string>{"00001000", "00001002", "00001005", "00001006", "00001007"}));

    // An address given back is free again, and the lowest one goes first.
    ASSERT_TRUE(journal->GiveBack("00001002"));
    EXPECT_EQ(journal->ReserveInRange(0x1000, 0x1007, kSecond), "00001002");
    EXPECT_EQ(journal->ReserveInRange(0x1000, 0x1007, kSecond), std::nullopt);
}

// Far more held addresses than one look at the journal reads.
TEST_P(JournalBoth, AMostlyUsedRangeIsWalkedToItsFirstGap) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    for (uint32_t a = 0x100; a < 0x100 + 3 * cli::kHeldChunk; ++a) {
        if (a != 0x100 + 2 * cli::kHeldChunk + 7) {
            ASSERT_EQ(journal->ReserveAddress(FormatAddress(a), kFirst), TableReservation::kNew);
        }
    }
    EXPECT_EQ(journal->ReserveInRange(0x100, 0xfff, kSecond), FormatAddress(0x100 + 2 * cli::kHeldChunk + 7));
    EXPECT_EQ(journal->ReserveInRange(0x100, 0xfff, kSecond), FormatAddress(0x100 + 3 * cli::kHeldChunk));
}

TEST_P(JournalBoth, TheTopOfTheAddressSpaceDoesNotWrapAround) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    EXPECT_EQ(journal->ReserveInRange(0xFFFFFFFE, 0xFFFFFFFF, kFirst), "fffffffe");
    EXPECT_EQ(journal->ReserveInRange(0xFFFFFFFE, 0xFFFFFFFF, kFirst), "ffffffff");
    EXPECT_EQ(journal->ReserveInRange(0xFFFFFFFE, 0xFFFFFFFF, kFirst), std::nullopt);
    EXPECT_EQ(journal->Addresses().size(), 2u);
}

TEST_P(JournalBoth, ATableAddressIsGivenAgainOnlyToTheSameUsbSerial) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    ASSERT_EQ(journal->ReserveAddress("0000abcd", kFirst), TableReservation::kNew);
    ASSERT_TRUE(journal->MarkVerified("0000abcd"));
    journal->EndLease("0000abcd");

    EXPECT_EQ(journal->ReserveAddress("0000abcd", kSecond), TableReservation::kTaken);
    EXPECT_EQ(StateOf(*journal, "0000abcd"), "verified");
    // A terminal plugged again for rework: its address is leased again, and its state never goes
    // down; a second port with the same USB serial (a multi-port adapter) does not get it meanwhile.
    EXPECT_EQ(journal->ReserveAddress("0000abcd", kFirst), TableReservation::kAgain);
    EXPECT_EQ(StateOf(*journal, "0000abcd"), "verified");
    EXPECT_EQ(journal->ReserveAddress("0000abcd", kFirst), TableReservation::kInUse);
    EXPECT_EQ(journal->Rework("0000abcd", kFirst), TableReservation::kInUse);
    journal->EndLease("0000abcd");
    EXPECT_EQ(journal->Rework("0000abcd", kFirst), TableReservation::kAgain);
    EXPECT_EQ(journal->Rework("0000abcd", kSecond), TableReservation::kTaken);
    EXPECT_EQ(journal->Rework("0000abcf", kFirst), std::nullopt);
    // The other port of a multi-port adapter shares the serial, not the terminal.
    const Holder otherPort{kFirst.usbSerial, "/dev/serial/by-id/usb-Maker_Model_SN0001-if01-port0"};
    journal->EndLease("0000abcd");
    EXPECT_EQ(journal->ReserveAddress("0000abcd", otherPort), TableReservation::kTaken);
    // A terminal whose serial is unknown never matches another one's empty serial.
    const Holder noSerial{"", "/dev/ttyUSB3"};
    ASSERT_EQ(journal->ReserveAddress("0000abce", noSerial), TableReservation::kNew);
    journal->EndLease("0000abce");
    EXPECT_EQ(journal->ReserveAddress("0000abce", noSerial), TableReservation::kTaken);
}

TEST_P(JournalBoth, OnlyAReservationOfThisStationIsGivenBack) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    ASSERT_EQ(journal->ReserveInRange(0x10, 0x20, kFirst), "00000010");
    ASSERT_TRUE(journal->MarkStored("00000010"));
    // Once the download left, the terminal may hold it: it is kept.
    EXPECT_FALSE(journal->GiveBack("00000010"));
    EXPECT_EQ(StateOf(*journal, "00000010"), "stored");
    EXPECT_FALSE(journal->MarkVerified("00000099"));

    ASSERT_EQ(journal->ReserveInRange(0x10, 0x20, kFirst), "00000011");
    journal.reset();
    auto next = cli::OpenJournal(m_location, JournalRole::kStation, "host-2");
    EXPECT_FALSE(next->GiveBack("00000011"));
    EXPECT_FALSE(next->MarkStored("00000011"));
    EXPECT_EQ(StateOf(*next, "00000011"), "reserved");
}

// A terminal plugged again: its row is leased as it is, a give-back puts it back as it was (never
// deleting an address a terminal holds), and marks only ever raise its state.
TEST_P(JournalBoth, AReworkNeverLowersNorDeletesTheRow) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    ASSERT_EQ(journal->ReserveInRange(0x10, 0x20, kFirst), "00000010");
    ASSERT_TRUE(journal->MarkVerified("00000010"));
    journal->EndLease("00000010");
    const cli::AddressRow before = journal->Addresses().at(0);

    // The same interface of the same adapter, shown in another folder.
    const Holder replugged{kFirst.usbSerial, "/run/line/by-id/usb-Maker_Model_SN0001-if00-port0"};
    ASSERT_EQ(journal->Rework("00000010", replugged), TableReservation::kAgain);
    EXPECT_EQ(journal->LeasedState("00000010"), "verified");
    EXPECT_TRUE(journal->MarkStored("00000010"));
    EXPECT_EQ(StateOf(*journal, "00000010"), "verified");
    EXPECT_TRUE(journal->GiveBack("00000010"));
    journal->EndLease("00000010");
    const std::vector<cli::AddressRow> after = journal->Addresses();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].state, before.state);
    EXPECT_EQ(after[0].port, before.port);
    EXPECT_EQ(after[0].station, before.station);
    EXPECT_EQ(after[0].at, before.at);

    // A reservation a dead station left in doubt: settled by the terminal that holds it.
    ASSERT_EQ(journal->ReserveInRange(0x10, 0x20, kSecond), "00000011");
    journal.reset();
    auto next = cli::OpenJournal(m_location, JournalRole::kStation, "host-2");
    ASSERT_EQ(next->InDoubt().size(), 1u);
    ASSERT_EQ(next->Rework("00000011", kSecond), TableReservation::kAgain);
    EXPECT_TRUE(next->InDoubt().empty());
    EXPECT_TRUE(next->MarkStored("00000011"));
    EXPECT_EQ(StateOf(*next, "00000011"), "stored");
    EXPECT_TRUE(next->MarkVerified("00000011"));
    EXPECT_EQ(StateOf(*next, "00000011"), "verified");
}

// Terminals on several threads share one journal: every one gets an address of its own.
TEST_P(JournalBoth, TerminalsOnSeveralThreadsShareOneJournal) {
    auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::vector<std::vector<std::string>> given(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const Holder holder{"SN" + std::to_string(i), "/dev/ttyUSB" + std::to_string(i)};
            for (int n = 0; n < kEach; ++n) {
                const std::optional<std::string> address = journal->ReserveInRange(0x1000, 0x1fff, holder);
                if (!address) {
                    return;
                }
                given[i].push_back(*address);
                // Half are given back, as a download that never left; the others go all the way.
                if (n % 2 == 0) {
                    journal->GiveBack(*address);
                } else {
                    journal->MarkStored(*address);
                    journal->MarkVerified(*address);
                }
                journal->EndLease(*address);
                journal->KeepAlive();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> verified;
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(given[i].size(), static_cast<size_t>(kEach));
        for (int n = 1; n < kEach; n += 2) {
            EXPECT_TRUE(verified.insert(given[i][n]).second) << given[i][n];
        }
    }
    const std::vector<cli::AddressRow> rows = journal->Addresses();
    ASSERT_EQ(rows.size(), verified.size());
    for (const cli::AddressRow& row : rows) {
        EXPECT_TRUE(verified.contains(row.address)) << row.address;
        EXPECT_EQ(row.state, "verified");
    }
}

TEST_P(JournalBoth, RunsAreRecordedWithEveryColumn) {
    cli::RunRow run;
    run.started = "2026-03-01T08:00:00.000Z";
    run.station = "host-1";
    run.port = "/dev/serial/by-id/usb-Maker_Model_SN0001-if00-port0";
    run.device = "/dev/ttyUSB0";
    run.usbSerial = "SN0001";
    run.address = "00001000";
    run.result = "differs";
    run.exitCode = 1;
    run.changed = {"running.address", "network.ssid"};
    run.differed = {"network.ssid"};
    run.seconds = 2.25;
    run.step = "verify";
    {
        auto journal = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
        EXPECT_EQ(journal->RecordRun(run), 1);
        cli::RunRow quote = run;
        quote.port = "it's \"quoted\"; DROP TABLE runs; --";
        quote.changed = {};
        EXPECT_EQ(journal->RecordRun(quote), 2);
    }
    auto reader = cli::OpenJournal(m_location, JournalRole::kReader);
    const std::vector<cli::RunRow> runs = reader->Runs();
    ASSERT_EQ(runs.size(), 2u);
    const cli::RunRow& back = runs[0];
    EXPECT_EQ(back.id, 1);
    EXPECT_EQ(back.started, run.started);
    EXPECT_EQ(back.station, run.station);
    EXPECT_EQ(back.port, run.port);
    EXPECT_EQ(back.device, run.device);
    EXPECT_EQ(back.usbSerial, run.usbSerial);
    EXPECT_EQ(back.address, run.address);
    EXPECT_EQ(back.result, run.result);
    EXPECT_EQ(back.exitCode, run.exitCode);
    EXPECT_EQ(back.changed, run.changed);
    EXPECT_EQ(back.differed, run.differed);
    EXPECT_DOUBLE_EQ(back.seconds, run.seconds);
    EXPECT_EQ(back.step, run.step);
    EXPECT_EQ(runs[1].port, "it's \"quoted\"; DROP TABLE runs; --");
    EXPECT_TRUE(runs[1].changed.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalBoth,
                         testing::Values(journal_test::kSqlite, journal_test::kPostgres),
                         journal_test::EngineName);

}  // namespace
