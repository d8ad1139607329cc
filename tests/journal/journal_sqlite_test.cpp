// The SQLite journal: one station per file, its durability settings, and a station killed outright.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "journal/journal.h"
#include "tests/journal/journal_fixture.h"

namespace {

using cli::JournalError;
using cli::JournalFault;
using cli::JournalRole;

class SqliteJournal : public journal_test::Fixture {
protected:
    std::string Engine() const override { return journal_test::kSqlite; }
};

const cli::Holder kHolder{"SN0001", "/dev/ttyUSB0"};

JournalFault FaultOf(const std::string& location, JournalRole role, const std::string& station = {}) {
    try {
        cli::OpenJournal(location, role, station);
    } catch (const JournalError& e) {
        return e.Fault();
    }
    ADD_FAILURE() << "opened";
    return JournalFault::kQuery;
}

std::string Pragma(const std::string& path, const char* pragma) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

TEST_F(SqliteJournal, ASecondStationOrAReleaseIsRefusedWhileAStationRuns) {
    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    EXPECT_EQ(FaultOf(m_location, JournalRole::kStation, "host-2"), JournalFault::kHeld);
    EXPECT_EQ(FaultOf(m_location, JournalRole::kRelease), JournalFault::kHeld);
    // Reading is allowed meanwhile.
    ASSERT_EQ(station->ReserveInRange(1, 9, kHolder), "00000001");
    EXPECT_EQ(cli::OpenJournal(m_location, JournalRole::kReader)->Addresses().size(), 1u);

    station.reset();
    EXPECT_NO_THROW(cli::OpenJournal(m_location, JournalRole::kStation, "host-2"));
}

TEST_F(SqliteJournal, IsWrittenAheadAndEachStepIsOnDisk) {
    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    EXPECT_EQ(Pragma(m_location, "PRAGMA journal_mode"), "wal");
    ASSERT_EQ(station->ReserveInRange(1, 9, kHolder), "00000001");
    // Committed at once: another connection sees the reservation while the station still runs.
    EXPECT_EQ(Pragma(m_location, "SELECT state FROM addresses WHERE address = '00000001'"), "reserved");
}

// Scripts and other stations read the runs table by its columns: names, order and types as the
// journal has always made them.
TEST_F(SqliteJournal, TheRunsTableHasTheRowsColumnsInOrder) {
    cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
    EXPECT_EQ(Pragma(m_location,
                     "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, ', ') "
                     "FROM pragma_table_info('runs')"),
              "id INTEGER 0 1, started TEXT 1 0, station TEXT 1 0, port TEXT 1 0, device TEXT 1 0, "
              "usb_serial TEXT 1 0, address TEXT 1 0, result TEXT 1 0, exit_code INTEGER 1 0, "
              "changed TEXT 1 0, differed TEXT 1 0, seconds REAL 1 0, step TEXT 1 0");
    // AUTOINCREMENT: an id is never given twice, even after the newest row is gone.
    EXPECT_EQ(Pragma(m_location, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), "1");
}

TEST_F(SqliteJournal, AReaderOrReleaseNeverCreatesAJournal) {
    EXPECT_EQ(FaultOf(m_location, JournalRole::kReader), JournalFault::kOpen);
    EXPECT_EQ(FaultOf(m_location, JournalRole::kRelease), JournalFault::kOpen);
    EXPECT_FALSE(std::filesystem::exists(m_location));
}

// A station killed with SIGKILL in the middle of a terminal: its reservation stays, the next
// station sees it in doubt and never hands it out until it is released.
TEST_F(SqliteJournal, AKilledStationLeavesItsReservationInDoubt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-dead");
            const bool reserved = station->ReserveInRange(0x100, 0x1ff, kHolder) == "00000100";
            (void)!write(ready[1], reserved ? "y" : "n", 1);
            pause();
        } catch (const JournalError&) {
            (void)!write(ready[1], "n", 1);
        }
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    // While it lives, a reader does not take its reservation for a dead one's.
    EXPECT_TRUE(cli::OpenJournal(m_location, JournalRole::kReader)->InDoubt().empty());

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-next");
    const std::vector<cli::AddressRow> doubt = station->InDoubt();
    ASSERT_EQ(doubt.size(), 1u);
    EXPECT_EQ(doubt[0].address, "00000100");
    EXPECT_EQ(doubt[0].station, "host-dead");
    EXPECT_EQ(doubt[0].usbSerial, "SN0001");
    EXPECT_EQ(station->ReserveInRange(0x100, 0x1ff, kHolder), "00000101");
    // Its own reservation is not in doubt, and a running station may not release its own.
    EXPECT_EQ(station->InDoubt().size(), 1u);
    EXPECT_EQ(station->ReleaseInDoubt("00000101").verdict, cli::Release::kStationAlive);
    station.reset();

    auto release = cli::OpenJournal(m_location, JournalRole::kRelease);
    EXPECT_EQ(release->ReleaseInDoubt("00000100").verdict, cli::Release::kReleased);
    EXPECT_EQ(release->ReleaseInDoubt("00000100").verdict, cli::Release::kUnknown);
    release.reset();
    EXPECT_EQ(
        cli::OpenJournal(m_location, JournalRole::kStation, "host-3")->ReserveInRange(0x100, 0x1ff, kHolder),
        "00000100");
}

}  // namespace
