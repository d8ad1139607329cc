// The journal as it fails and as it is misnamed: another name for the same SQLite file, a key=value
// connection string, a file that is no journal, a full disk, a locked database, a read-only one,
// a PostgreSQL session ended and a server restarted under a running station. Judged by exit codes,
// the files left behind, the simulators' dumps and the database itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/station/journal_rows.h"
#include "tests/station/station_fixture.h"

namespace stationtest {

namespace {

namespace fs = std::filesystem;
using clitest::CliRun;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// A symbolic or a hard link to a running station's SQLite file is the same journal: no second
// station, and no release of what the running one holds in doubt.
TEST_F(StationTest, AnotherNameForTheSqliteFileMeetsTheSameLock) {
    Plugged& t = Terminal("SN0001", {"--fault", "vanish:write-run"});
    auto station = StartStation({"--addresses", "00003000-000030FF", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(t);
    ASSERT_TRUE(AwaitLines(Path("rows.csv"), 2)) << station->ErrSoFar();
    fs::create_symlink(m_journal, Path("link.db"));
    fs::create_hard_link(m_journal, Path("hard.db"));
    for (const std::string& name : {Path("link.db"), Path("hard.db")}) {
        SCOPED_TRACE(name);
        const CliRun release = clitest::RunCli({"journal", name, "--release-in-doubt", "00003000"});
        EXPECT_EQ(release.exitCode, 2) << release.out << release.err;
        EXPECT_THAT(release.err, HasSubstr("is held by a running station"));
        const CliRun refused =
            clitest::RunCli({"station", Path("line.toml"), "--addresses", "00003000-000030FF", "--journal",
                             name, "--watch", Path("elsewhere")});
        EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
        EXPECT_THAT(refused.err, HasSubstr("is held by a running station"));
    }
    const std::vector<JournalAddress> rows = JournalAddresses(m_journal);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, "reserved");
    kill(station->Pid(), SIGINT);
    EXPECT_EQ(station->Finish(kFinish).exitCode, 130);
}

// A link planted where the station writes its id: the file it points to is left as it was.
TEST_F(StationTest, ALinkPlantedBesideTheJournalIsNotFollowed) {
    clitest::WriteFile(Path("victim"), "precious\n");
    fs::create_symlink(Path("victim"), m_journal + ".lock");
    const CliRun run = clitest::RunCli({"station", Path("line.toml"), "--addresses", "00001000-00001FFF",
                                        "--journal", m_journal, "--watch", ById(), "--once", "1"});
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(m_journal + ".lock"));
    EXPECT_EQ(clitest::ReadFile(Path("victim")), "precious\n");
}

// A key=value connection string is PostgreSQL: it never becomes a file of that name, and no
// message shows its password.
TEST_F(StationTest, AKeyValueConnectionStringNeverBecomesAFile) {
    const std::string withPassword = "host=/nonexistent dbname=quorvane user=station password=S3cretPW";
    const std::string without = "host=" + Path("no-server") + " dbname=quorvane user=station";
    for (const std::string& journal : {withPassword, without}) {
        SCOPED_TRACE(journal);
        const CliRun station =
            clitest::RunCli({"station", Path("line.toml"), "--addresses", "00001000-00001FFF", "--journal",
                             journal, "--watch", ById(), "--once", "1"});
        EXPECT_EQ(station.exitCode, 2) << station.out << station.err;
        const CliRun listing = clitest::RunCli({"journal", journal});
        EXPECT_EQ(listing.exitCode, 2) << listing.out << listing.err;
        for (const CliRun& run : {station, listing}) {
            EXPECT_THAT(run.out + run.err, Not(HasSubstr("S3cretPW")));
        }
    }
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("host=")) << entry.path();
    }
}

// Listing or releasing on an SQLite file that is no journal leaves it exactly as it was.
TEST_F(StationTest, AFileThatIsNoJournalIsLeftAsItWas) {
    const std::string other = Path("other.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"journal", other}, {"journal", other, "--release-in-doubt", "00001000"}}) {
        const CliRun run = clitest::RunCli(args);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr("is not a station journal"));
    }
    const SqliteFacts facts = FactsOfSqliteFile(other);
    EXPECT_THAT(facts.tables, ElementsAre("t"));
    EXPECT_EQ(facts.journalMode, "delete");
    EXPECT_FALSE(fs::exists(other + ".lock"));
}

// A small file system of its own for the journal, so that it can be filled or made read-only.
class SmallDiskTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        m_disk = Path("disk");
        fs::create_directory(m_disk);
        if (mount("tmpfs", m_disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (not root?): " << std::strerror(errno);
        }
        m_mounted = true;
        m_journal = m_disk + "/station.db";
    }
    void TearDown() override {
        if (m_mounted) {
            umount2(m_disk.c_str(), MNT_DETACH);
        }
        StationTest::TearDown();
    }

    // Fills what is left of the file system.
    void Fill() const {
        std::ofstream filler(m_disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }

    std::string m_disk;
    bool m_mounted = false;
};

// The disk fills while the station runs: the terminal in flight gets no address and no download,
// the station says where the journal failed, takes no new terminal, writes its report row, and
// ends with the journal's own exit code.
TEST_F(SmallDiskTest, AFullDiskEndsTheStationWithItsOwnCode) {
    Plugged& t = Terminal("SN0001");
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    Fill();
    PlugIn(t);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("the journal " + m_journal + " failed at reserve"));
    EXPECT_EQ(Dump(t).runDownloads + Dump(t).netDownloads, 0u);
    EXPECT_EQ(Lines(Path("rows.csv")).size(), 2u);
    fs::remove(m_disk + "/filler");
    EXPECT_TRUE(JournalAddresses(m_journal).empty());
}

// A journal on a file system made read-only is refused before any terminal is taken.
TEST_F(SmallDiskTest, AReadOnlyJournalIsRefusedAtStart) {
    {
        auto station = StartStation({"--addresses", "00001000-00001FFF"});
        ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
        kill(station->Pid(), SIGINT);
        station->Finish(kFinish);
    }
    ASSERT_EQ(mount(nullptr, m_disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    Plugged& t = Terminal("SN0001");
    PlugIn(t);
    const CliRun run =
        clitest::RunCli({"station", Path("line.toml"), "--addresses", "00001000-00001FFF", "--journal",
                         m_journal, "--watch", ById(), "--include-present", "--once", "1"});
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("cannot open the journal"));
    EXPECT_THAT(run.err, HasSubstr(m_journal));
    EXPECT_EQ(Dump(t).runDownloads + Dump(t).netDownloads, 0u);
}

// Another program holds the database past the busy timeout: as a full disk.
TEST_F(StationTest, ALockedDatabaseEndsTheStationWithItsOwnCode) {
    Plugged& t = Terminal("SN0001");
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_journal.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    PlugIn(t);
    const CliRun run = station->Finish(kFinish);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("failed at reserve"));
    EXPECT_THAT(run.out, HasSubstr("locked"));
    EXPECT_EQ(Dump(t).runDownloads + Dump(t).netDownloads, 0u);
    EXPECT_EQ(Lines(Path("rows.csv")).size(), 2u);
    EXPECT_TRUE(JournalAddresses(m_journal).empty());
}

// The station's session is ended by the server while a terminal's running-set download awaits its
// reply: the station wins its mark back, marks the terminal's address, and goes on to the next.
TEST_F(SharedStationTest, ATerminatedSessionIsWonBackMidRun) {
    Plugged& late = Terminal("SN0001", {"--fault", "late:write-run:1", "--late-ms", "2000"});
    Plugged& next = Terminal("SN0002");
    auto station =
        StartStation({"--addresses", "00004000-000040FF", "--once", "2", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(late);
    ASSERT_TRUE(AwaitSimLog(late, "fault late on the reply to write-run")) << late.sim->Log();
    ASSERT_TRUE(m_server->Execute(m_journal,
                                  "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                  "datname = current_database() AND pid <> pg_backend_pid()"));
    ASSERT_TRUE(AwaitLines(Path("rows.csv"), 2)) << station->ErrSoFar();
    PlugIn(next);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectHolds(late, "00004000");
    ExpectHolds(next, "00004001");
    const std::vector<JournalAddress> rows = JournalAddresses(m_journal);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state, "verified");
    EXPECT_EQ(rows[1].state, "verified");
}

// The server stopped and started again while the station waits: it says so, takes nothing
// meanwhile, and serves the next terminal once the server is back.
TEST_F(SharedStationTest, AServerRestartedWhileTheStationWaitsIsRiddenOut) {
    Plugged& t = Terminal("SN0001");
    auto station = StartStation({"--addresses", "00004000-000040FF", "--once", "1"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    ASSERT_TRUE(m_server->Stop());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(m_server->Start());
    PlugIn(t);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("was lost"));
    EXPECT_THAT(run.out, HasSubstr("is back"));
    ExpectHolds(t, "00004000");
    const std::vector<JournalAddress> rows = JournalAddresses(m_journal);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, "verified");
}

// Away for longer than a station may go on writing: it stops with the journal's code.
TEST_F(SharedStationTest, AServerGoneForGoodStopsTheStation) {
    auto station = StartStation({"--addresses", "00004000-000040FF"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    ASSERT_TRUE(m_server->Stop());
    const CliRun run = station->Finish(kFinish);
    ASSERT_TRUE(m_server->Start());
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("failed at connection"));
}

}  // namespace

}  // namespace stationtest
