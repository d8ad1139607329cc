// A terminal plugged again, two ports of one adapter, a station killed and started again: each
// terminal keeps one address of its own, and no address is held by two terminals. What terminals
// hold is read from their simulators, what the journal holds from the database itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/station/journal_rows.h"
#include "tests/station/station_fixture.h"

namespace stationtest {

namespace {

using clitest::CliRun;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

// The journal's addresses and their states, as the database holds them.
void ExpectJournal(const std::string& location,
                   const std::vector<std::pair<std::string, std::string>>& want) {
    std::vector<std::pair<std::string, std::string>> held;
    for (const JournalAddress& a : JournalAddresses(location)) {
        held.emplace_back(a.address, a.state);
    }
    EXPECT_EQ(held, want);
}

// Plugged again under a table: it keeps its address and the journal its row, verified, so the
// table can never hand that address to a terminal with another serial.
TEST_F(StationTest, ATerminalPluggedAgainUnderATableKeepsItsRow) {
    clitest::WriteFile(Path("table.csv"), "usb_serial,address\nSN0001,00001000\n");
    Plugged& first = Terminal("SN0001");
    PlugIn(first);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        auto station =
            StartStation({"--address-table", Path("table.csv"), "--include-present", "--once", "1"});
        const CliRun run = station->Finish(kFinish);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(pass == 0 ? "verified" : "unchanged"));
        ExpectHolds(first, "00001000");
        ExpectJournal(m_journal, {{"00001000", "verified"}});
    }
    EXPECT_EQ(Dump(first).runDownloads, 1u);

    Unplug(first);
    Plugged& other = Terminal("SN0002");
    PlugIn(other);
    clitest::WriteFile(Path("other.csv"), "usb_serial,address\nSN0002,00001000\n");
    auto station = StartStation({"--address-table", Path("other.csv"), "--include-present", "--once", "1"});
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("address already used"));
    EXPECT_EQ(Dump(other).runDownloads + Dump(other).netDownloads, 0u);
    ExpectHolds(first, "00001000");
    ExpectJournal(m_journal, {{"00001000", "verified"}});
}

// Two ports of one multi-port adapter show the same USB serial: the table's address goes to one of
// them only.
TEST_F(StationTest, TwoPortsOfOneAdapterNeverShareATableAddress) {
    clitest::WriteFile(Path("table.csv"), "usb_serial,address\nA50285BI,00005000\n");
    Plugged& port0 = Terminal("A50285BI-0");
    Plugged& port1 = Terminal("A50285BI-1");
    port0.byId = "usb-FTDI_Quad_RS232-HS_A50285BI-if00-port0";
    port1.byId = "usb-FTDI_Quad_RS232-HS_A50285BI-if01-port0";
    PlugIn(port0);
    PlugIn(port1);
    auto station = StartStation({"--address-table", Path("table.csv"), "--include-present", "--once", "2"});
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_THAT(run.out,
                AnyOf(HasSubstr("address in use by another port"), HasSubstr("address already used")));
    const bool firstGotIt = StoredAddress(port0) == "00005000";
    const Plugged& holder = firstGotIt ? port0 : port1;
    const Plugged& left = firstGotIt ? port1 : port0;
    ExpectHolds(holder, "00005000");
    EXPECT_EQ(Dump(left).runDownloads + Dump(left).netDownloads, 0u);
    const std::vector<JournalAddress> rows = JournalAddresses(m_journal);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, "verified");
    EXPECT_THAT(rows[0].port, HasSubstr(holder.byId));
}

// Killed after verifying one terminal and while another's running-set download awaited its reply
// (the terminal stored it): started again with --include-present, each keeps the one address it
// holds, the one in doubt is named and settled, and the journal holds two addresses, verified.
TEST_F(StationTest, AStationKilledAndStartedAgainGivesNoSecondAddress) {
    Plugged& done = Terminal("SN0001");
    Plugged& late = Terminal("SN0002", {"--fault", "late:write-run:1", "--late-ms", "4000"});
    auto station = StartStation({"--addresses", "00100900-00100AFF", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(done);
    ASSERT_TRUE(AwaitLines(Path("rows.csv"), 2)) << station->ErrSoFar();
    PlugIn(late);
    ASSERT_TRUE(AwaitSimLog(late, "fault late on the reply to write-run")) << late.sim->Log();
    kill(station->Pid(), SIGKILL);
    station->Finish(kFinish);
    ExpectJournal(m_journal, {{"00100900", "verified"}, {"00100901", "reserved"}});
    ASSERT_EQ(StoredAddress(late), "00100901");

    auto again = StartStation({"--addresses", "00100900-00100AFF", "--include-present", "--once", "2"});
    const CliRun run = again->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("in doubt: 00100901"));
    ExpectHolds(done, "00100900");
    ExpectHolds(late, "00100901");
    ExpectJournal(m_journal, {{"00100900", "verified"}, {"00100901", "verified"}});

    auto next = StartStation({"--addresses", "00100900-00100AFF"});
    ASSERT_TRUE(AwaitWatching(*next)) << next->ErrSoFar();
    kill(next->Pid(), SIGINT);
    const CliRun quiet = next->Finish(kFinish);
    EXPECT_THAT(quiet.err, Not(HasSubstr("in doubt")));
}

// Every path named relative to where the station runs: the watched folder (each entry is opened
// by its own path), the journal, the report, the trace and the address table.
TEST_F(StationTest, RelativePathsAreTakenFromWhereTheStationRuns) {
    Plugged& t = Terminal("SN0001");
    PlugIn(t);
    clitest::WriteFile(Path("table.csv"), "usb_serial,address\nSN0001,00001234\n");
    const auto relative = [](const std::string& path) { return std::filesystem::relative(path).string(); };
    ASSERT_FALSE(relative(ById()).starts_with("/"));
    const std::vector<std::string> args{"station",
                                        relative(Path("line.toml")),
                                        "--address-table",
                                        relative(Path("table.csv")),
                                        "--journal",
                                        relative(m_journal),
                                        "--watch",
                                        relative(ById()),
                                        "--report",
                                        relative(Path("rows.csv")),
                                        "--trace",
                                        relative(Path("trace.txt")),
                                        "--include-present",
                                        "--once",
                                        "1",
                                        "--settle",
                                        "100"};
    const CliRun run = clitest::CliChild(args, m_environment).Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectHolds(t, "00001234");
    ExpectJournal(m_journal, {{"00001234", "verified"}});
    EXPECT_EQ(Lines(Path("rows.csv")).size(), 2u);
    EXPECT_THAT(clitest::ReadFile(Path("trace.txt")), HasSubstr(t.byId));
}

// Entries that are no serial port are named once and left alone: no row, and they do not count.
TEST_F(StationTest, AnEntryThatIsNoSerialPortIsNamedAndLeftAlone) {
    std::filesystem::create_directories(ById());
    clitest::WriteFile(ById() + "/usb-Evil_File_X-if00-port0", "not a port");
    std::filesystem::create_directory(ById() + "/usb-Evil_Folder_Y-if00-port0");
    Plugged& t = Terminal("SN0001");
    PlugIn(t);
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--include-present", "--once", "1",
                                 "--report", Path("rows.csv")});
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("usb-Evil_File_X-if00-port0: not a serial port"));
    EXPECT_THAT(run.out, HasSubstr("usb-Evil_Folder_Y-if00-port0: not a serial port"));
    ExpectHolds(t, "00001000");
    EXPECT_EQ(Lines(Path("rows.csv")).size(), 2u);
}

// A terminal verified by one station, which is then killed, is plugged in at another station of
// the line: it keeps its address there too.
TEST_F(SharedStationTest, ATerminalMovedToAnotherStationAfterACrashKeepsItsAddress) {
    Plugged& t = Terminal("SN0001");
    auto first =
        StartStation({"--addresses", "00100900-00100AFF", "--report", Path("rows.csv")}, Path("line-a"));
    ASSERT_TRUE(AwaitWatching(*first)) << first->ErrSoFar();
    PlugIn(t, false, Path("line-a"));
    ASSERT_TRUE(AwaitLines(Path("rows.csv"), 2)) << first->ErrSoFar();
    kill(first->Pid(), SIGKILL);
    first->Finish(kFinish);

    PlugIn(t, false, Path("line-b"));
    auto second = StartStation({"--addresses", "00100900-00100AFF", "--include-present", "--once", "1"},
                               Path("line-b"));
    const CliRun run = second->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectHolds(t, "00100900");
    ExpectJournal(m_journal, {{"00100900", "verified"}});
}

}  // namespace

}  // namespace stationtest
