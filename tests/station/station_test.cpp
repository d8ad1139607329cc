// The station against simulated terminals plugged in and out of a by-id folder while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "journal/journal.h"
#include "params/form_text.h"
#include "tests/station/station_fixture.h"

namespace stationtest {

namespace {

using clitest::CliRun;
using testing::HasSubstr;
using testing::Not;

std::unique_ptr<cli::Journal> Reader(const std::string& location) {
    return cli::OpenJournal(location, cli::JournalRole::kReader);
}

// Eight terminals come over time: four plugged in one by one (created, or moved in as udev does)
// into a folder that did not exist, all unplugged, the folder removed with the last, then four
// more into the folder made again. Each holds the profile and an address of its own, given in
// ascending order.
TEST_F(StationTest, EightTerminalsOverTimeEachGetTheProfileAndAnAddressOfTheirOwn) {
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--once", "8", "--report",
                                 Path("rows.csv"), "--report", Path("rows.jsonl")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    std::vector<Plugged*> terminals;
    for (int i = 0; i < 8; ++i) {
        terminals.push_back(&Terminal("SN000" + std::to_string(i)));
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = round * 4; i < round * 4 + 4; ++i) {
            PlugIn(*terminals[i], i % 2 == 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ASSERT_TRUE(AwaitLines(Path("rows.jsonl"), round * 4 + 4)) << station->ErrSoFar();
        for (int i = round * 4; i < round * 4 + 4; ++i) {
            Unplug(*terminals[i]);
        }
        EXPECT_FALSE(std::filesystem::exists(ById()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const CliRun run = station->Finish(kFinish);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("done 8, failed 0, in doubt 0"));
    EXPECT_THAT(run.out, Not(HasSubstr("\a")));

    std::set<std::string> held;
    for (const Plugged* t : terminals) {
        const std::string address = StoredAddress(*t);
        held.insert(address);
        ExpectHolds(*t, address);
    }
    EXPECT_EQ(held, (std::set<std::string>{"00001000", "00001001", "00001002", "00001003", "00001004",
                                           "00001005", "00001006", "00001007"}));

    auto journal = Reader(m_journal);
    const std::vector<cli::RunRow> runs = journal->Runs();
    ASSERT_EQ(runs.size(), 8u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].result, "verified");
        EXPECT_EQ(runs[i].address, FormatAddress(0x1000 + static_cast<uint32_t>(i)));
        const auto t = std::find_if(terminals.begin(), terminals.end(),
                                    [&](const Plugged* p) { return p->serial == runs[i].usbSerial; });
        ASSERT_NE(t, terminals.end()) << runs[i].usbSerial;
        EXPECT_EQ(StoredAddress(**t), runs[i].address);
    }
    for (const cli::AddressRow& a : journal->Addresses()) {
        EXPECT_EQ(a.state, cli::kStateVerified) << a.address;
    }

    const std::vector<std::string> csv = Lines(Path("rows.csv"));
    ASSERT_EQ(csv.size(), 9u);
    EXPECT_EQ(
        csv[0],
        "port,device,address,result,exit_code,changed,differed,seconds,step,usb_serial,started,station");
    EXPECT_EQ(Lines(Path("rows.jsonl")).size(), 8u);
    for (const Plugged* t : terminals) {
        const auto row = std::find_if(csv.begin(), csv.end(), [&](const std::string& line) {
            return line.find(t->byId) == 0 || line.find("/" + t->byId + ",") != std::string::npos;
        });
        ASSERT_NE(row, csv.end()) << t->serial;
        EXPECT_THAT(*row, HasSubstr("," + StoredAddress(*t) + ",verified,0,"));
        EXPECT_THAT(*row, HasSubstr(",done," + t->serial + ","));
    }
}

// Unplugged while its network set was being read: the address reserved for it goes back, since
// the download that would carry it never left the port, and the next terminal gets it. The range
// holds that one address, so the one after gets none.
TEST_F(StationTest, AnAddressGoesBackWhenItsDownloadNeverLeft) {
    Plugged& slow = Terminal("SN0001", {"--fault", "late:read-net", "--late-ms", "1500"});
    Plugged& next = Terminal("SN0002");
    Plugged& last = Terminal("SN0003");
    auto station =
        StartStation({"--addresses", "00001000-00001000", "--once", "3", "--report", Path("rows.jsonl")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(slow);
    ASSERT_TRUE(AwaitSimLog(slow, "fault late on the reply to read-net")) << slow.sim->Log();
    Unplug(slow);
    ASSERT_TRUE(AwaitLines(Path("rows.jsonl"), 1));
    PlugIn(next);
    ASSERT_TRUE(AwaitLines(Path("rows.jsonl"), 2));
    PlugIn(last);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("unplugged before write-run"));
    EXPECT_THAT(run.out, HasSubstr("no address left in the range"));
    EXPECT_EQ(Dump(slow).runDownloads, 0u);
    ExpectHolds(next, "00001000");
    EXPECT_EQ(Dump(last).runDownloads + Dump(last).netDownloads, 0u);
    auto journal = Reader(m_journal);
    const std::vector<cli::AddressRow> addresses = journal->Addresses();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].usbSerial, "SN0002");
    const std::vector<cli::RunRow> runs = journal->Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].address, "");
    EXPECT_EQ(runs[0].result, "port_error");
    EXPECT_EQ(runs[2].result, "not_ready");
}

// Gone once the running-set download left: the terminal may hold the address, so it is kept
// (reserved when no acknowledgement came, stored when it did) and named.
TEST_F(StationTest, AnAddressThatLeftThePortIsKept) {
    struct Case {
        const char* fault;
        const char* state;
        const char* tally;
    };
    const Case cases[] = {
        {"vanish:write-run", cli::kStateReserved, "done 0, failed 1, in doubt 1"},
        {"vanish:write-net", cli::kStateStored, "done 0, failed 1, in doubt 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        m_journal = Path(std::string("station-") + c.state + ".db");
        Plugged& t = Terminal(std::string("SN") + c.state, {"--fault", c.fault});
        auto station = StartStation({"--addresses", "00001000-00001FFF", "--once", "1"});
        ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
        PlugIn(t);
        const CliRun run = station->Finish(kFinish);
        Unplug(t);
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.tally));
        EXPECT_THAT(run.out,
                    HasSubstr(t.byId + ": the terminal may hold the address 00001000 (" + c.state + ")"));
        // The download reached the terminal: it vanished instead of answering it.
        EXPECT_THAT(t.sim->Log(), HasSubstr(std::string("fault vanish on the reply to ") + (c.fault + 7)));
        EXPECT_EQ(StoredAddress(t) == "00001000", c.state == std::string(cli::kStateStored));
        auto journal = Reader(m_journal);
        const std::vector<cli::AddressRow> addresses = journal->Addresses();
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0].address, "00001000");
        EXPECT_EQ(addresses[0].state, c.state);
        ASSERT_EQ(journal->Runs().size(), 1u);
        EXPECT_EQ(journal->Runs()[0].address, "00001000");
    }
}

// A terminal still booting is asked again until it is ready, within --ready-wait; one that is not
// ready by then gets nothing, and no address is taken for it.
TEST_F(StationTest, ATerminalReadyOnlyAfterThreeSecondsIsConfiguredWithinTheReadyWait) {
    Plugged& booting = Terminal("SN0001", {"--ready-after", "3000"});
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--once", "1", "--ready-wait", "10000"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(booting);
    CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectHolds(booting, "00001000");
    Unplug(booting);

    Plugged& late = Terminal("SN0002", {"--ready-after", "60000"});
    station = StartStation({"--addresses", "00001000-00001FFF", "--once", "1", "--ready-wait", "1500"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(late);
    run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("not_ready"));
    EXPECT_EQ(Dump(late).runDownloads + Dump(late).netDownloads, 0u);
    EXPECT_EQ(Reader(m_journal)->Addresses().size(), 1u);
}

// Ctrl+C while a terminal waits to become ready: it stops waiting at once (nothing was sent to
// it), its row says interrupted, and the station ends with 130 long before the ready wait would.
TEST_F(StationTest, CtrlCEndsTheWaitForATerminalToBecomeReady) {
    Plugged& booting = Terminal("SN0001", {"--ready-after", "600000"});
    auto station = StartStation(
        {"--addresses", "00001000-00001FFF", "--ready-wait", "600000", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(booting);
    ASSERT_TRUE(AwaitLines(Path("rows.csv"), 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(station->Pid(), SIGINT);
    const CliRun run = station->Finish(std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    const std::vector<std::string> rows = Lines(Path("rows.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_THAT(rows[1], HasSubstr(",,interrupted,130,"));
    EXPECT_EQ(Dump(booting).runDownloads + Dump(booting).netDownloads, 0u);
    EXPECT_TRUE(Reader(m_journal)->Addresses().empty());
}

// A second Ctrl+C abandons a download still waiting for its reply: the terminal gets its
// interrupted row with the step it reached, and its address stays reserved, since the download
// left the port.
TEST_F(StationTest, ASecondCtrlCAbandonsTheWaitAndKeepsTheAddress) {
    Plugged& slow = Terminal("SN0001", {"--fault", "late:write-run", "--late-ms", "600000"});
    auto station = StartStation(
        {"--addresses", "00001000-00001FFF", "--timeout", "600000", "--report", Path("rows.csv")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(slow);
    ASSERT_TRUE(AwaitSimLog(slow, "fault late on the reply to write-run")) << slow.sim->Log();
    kill(station->Pid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(station->Pid(), SIGINT);
    const CliRun run = station->Finish(std::chrono::seconds(30));
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(slow.byId + ": the terminal may hold the address 00001000 (reserved)"));
    const std::vector<std::string> rows = Lines(Path("rows.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_THAT(rows[1], HasSubstr(",00001000,interrupted,130,,,"));
    EXPECT_THAT(rows[1], HasSubstr(",write-run,SN0001,"));
    auto journal = Reader(m_journal);
    ASSERT_EQ(journal->Addresses().size(), 1u);
    EXPECT_EQ(journal->Addresses()[0].state, cli::kStateReserved);
    ASSERT_EQ(journal->Runs().size(), 1u);
    EXPECT_EQ(journal->Runs()[0].result, "interrupted");
}

// --work-mode comes after the read-back: a terminal that then does not answer it still holds a
// verified address. The operator hears the failure, in the language of the station's user.
TEST_F(StationTest, AnAddressIsVerifiedByTheReadBackEvenWhenWorkingModeFails) {
    m_environment = {"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"};
    Plugged& deaf = Terminal("SN0001", {"--fault", "silent:work-mode"});
    auto station =
        StartStation({"--addresses", "00001000-00001FFF", "--once", "1", "--work-mode", "--timeout", "1500"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(deaf);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_THAT(deaf.sim->Log(), HasSubstr("fault silent on the reply to work-mode"));
    EXPECT_THAT(run.out, HasSubstr("完成 0，失败 1，存疑 0\a"));
    ExpectHolds(deaf, "00001000");
    auto journal = Reader(m_journal);
    ASSERT_EQ(journal->Addresses().size(), 1u);
    EXPECT_EQ(journal->Addresses()[0].state, cli::kStateVerified);
    EXPECT_EQ(journal->Runs()[0].step, "work-mode");
}

// A watched entry named as a hostile device would name itself (its serial number carries a formula
// and escape sequences that set the window's title and clear the screen): the terminal is
// configured as any other; the operator's lines, the trace and the journal's listing show the
// control characters escaped; every CSV makes the formula text with a leading apostrophe; JSON keeps
// the name as it is.
TEST_F(StationTest, ANameWithEscapesAndAFormulaIsShownAndRecordedAsData) {
    const std::string serial = "=HYPERLINK(\"x\")\x1b]0;pwned\x07\x1b[2J";
    const std::string shown = "=HYPERLINK(\"x\")\\x1b]0;pwned\\x07\\x1b[2J";
    Plugged& t = Terminal(serial);
    auto station =
        StartStation({"--addresses", "00002000-00002FFF", "--once", "1", "--report", Path("rows.csv"),
                      "--report", Path("rows.jsonl"), "--trace", Path("trace.txt")});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(t);
    const CliRun run = station->Finish(kFinish);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectHolds(t, "00002000");
    EXPECT_THAT(run.out, HasSubstr("  " + shown + "  00002000  verified  "));
    EXPECT_THAT(run.out + run.err + clitest::ReadFile(Path("trace.txt")), Not(HasSubstr("\x1b")));

    const std::vector<std::string> csv = Lines(Path("rows.csv"));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_THAT(csv[1], HasSubstr(",done,\"'=HYPERLINK(\"\"x\"\")\x1b]0;pwned\x07\x1b[2J\","));
    EXPECT_THAT(clitest::ReadFile(Path("rows.jsonl")),
                HasSubstr("\"usb_serial\": \"=HYPERLINK(\\\"x\\\")\\u001b]0;pwned\\u0007\\u001b[2J\""));

    const CliRun listing = clitest::RunCli({"journal", m_journal}, std::chrono::seconds(30), m_environment);
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_THAT(listing.out, HasSubstr("  00002000  verified  " + shown + "  "));
    EXPECT_THAT(listing.out, Not(HasSubstr("\x1b")));
    const CliRun csvListing =
        clitest::RunCli({"journal", m_journal, "--csv"}, std::chrono::seconds(30), m_environment);
    EXPECT_THAT(csvListing.out, HasSubstr("00002000,verified,\"'=HYPERLINK("));
}

// Addresses from a table by USB serial, in either case: each listed terminal gets its own, one
// the table does not list gets nothing; a table that gives one address twice is refused first.
// The first table is as a spreadsheet saves it: a byte-order mark, CRLF and quoted fields.
TEST_F(StationTest, AnAddressTableGivesEachListedTerminalItsAddress) {
    clitest::WriteFile(Path("table.csv"),
                       "\xEF\xBB\xBFusb_serial,address\r\n\"SN0001\",0000ABCD\r\nSN0002,\"0000abce\"\r\n");
    Plugged& first = Terminal("SN0001");
    Plugged& second = Terminal("SN0002");
    Plugged& stranger = Terminal("SN0009");
    auto station = StartStation({"--address-table", Path("table.csv"), "--once", "3"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(first);
    PlugIn(stranger);
    PlugIn(second, true);
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("no address for this terminal in the table"));
    ExpectHolds(first, "0000abcd");
    ExpectHolds(second, "0000abce");
    EXPECT_EQ(Dump(stranger).runDownloads + Dump(stranger).netDownloads, 0u);

    // By port this time: a table address the journal holds goes again only to the terminal that
    // has it (plugged again for rework), never to another one.
    Unplug(first);
    Unplug(second);
    Unplug(stranger);
    Plugged& other = Terminal("SN0005");
    clitest::WriteFile(Path("ports.csv"), "port,address\n" + first.byId + ",0000abcd\n" + ById() + "/" +
                                              other.byId + ",0000ABCE\n");
    station = StartStation({"--address-table", Path("ports.csv"), "--once", "2"});
    ASSERT_TRUE(AwaitWatching(*station)) << station->ErrSoFar();
    PlugIn(first);
    PlugIn(other);
    const CliRun again = station->Finish(kFinish);
    EXPECT_EQ(again.exitCode, 5) << again.out << again.err;
    EXPECT_THAT(again.out, HasSubstr("address already used"));
    ExpectHolds(first, "0000abcd");
    EXPECT_EQ(Dump(other).runDownloads + Dump(other).netDownloads, 0u);
    Unplug(first);
    Unplug(other);

    clitest::WriteFile(Path("twice.csv"), "usb_serial,address\nSN0003,0000ABCF\nSN0004,0000abcf\n");
    Plugged& third = Terminal("SN0003");
    PlugIn(third);
    auto refused = StartStation({"--address-table", Path("twice.csv"), "--once", "1", "--include-present"});
    const CliRun twice = refused->Finish(kFinish);
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_THAT(twice.err, HasSubstr("line 3: the address 0000abcf is also on line 2"));
    EXPECT_EQ(Dump(third).runDownloads, 0u);
}

}  // namespace

}  // namespace stationtest
