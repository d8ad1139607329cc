// What both engines must do alike: allocation, states, give-back and runs.
#include <gtest/gtest.h>

#include "cli/journal.h"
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
            ASSERT_EQ(journal->ReserveAddress(cli::FormatAddress(a), kFirst), TableReservation::kNew);
        }
    }
    EXPECT_EQ(journal->ReserveInRange(0x100, 0xfff, kSecond),
              cli::FormatAddress(0x100 + 2 * cli::kHeldChunk + 7));
    EXPECT_EQ(journal->ReserveInRange(0x100, 0xfff, kSecond),
              cli::FormatAddress(0x100 + 3 * cli::kHeldChunk));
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

    EXPECT_EQ(journal->ReserveAddress("0000abcd", kSecond), TableReservation::kTaken);
    EXPECT_EQ(StateOf(*journal, "0000abcd"), "verified");
    // A terminal plugged again for rework: its address is in flight again.
    EXPECT_EQ(journal->ReserveAddress("0000abcd", kFirst), TableReservation::kAgain);
    EXPECT_EQ(StateOf(*journal, "0000abcd"), "reserved");
    // A terminal whose serial is unknown never matches another one's empty serial.
    const Holder noSerial{"", "/dev/ttyUSB3"};
    ASSERT_EQ(journal->ReserveAddress("0000abce", noSerial), TableReservation::kNew);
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
