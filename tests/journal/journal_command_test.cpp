// `quorvane-cli journal`: the listing in each format, and releasing addresses in doubt.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/journal_command.h"
#include "journal/journal.h"
#include "messages/messages.h"
#include "tests/journal/journal_fixture.h"

namespace {

using cli::JournalRole;

class JournalCommand : public journal_test::Fixture {
protected:
    std::string Engine() const override { return journal_test::kSqlite; }

    // One terminal done, then a station that died with a second one in flight.
    void SetUp() override {
        Fixture::SetUp();
        cli::SetLanguage(cli::Language::English);
        auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-1");
        ASSERT_EQ(station->ReserveInRange(0x1000, 0x1fff, {"SN0001", "p,1"}), "00001000");
        ASSERT_TRUE(station->MarkStored("00001000"));
        ASSERT_TRUE(station->MarkVerified("00001000"));
        ASSERT_EQ(station->ReserveInRange(0x1000, 0x1fff, {"SN0002", "p2"}), "00001001");
        cli::RunRow run;
        run.started = "2026-03-01T08:00:00.000Z";
        run.station = "host-1";
        run.port = "p,1";
        run.device = "/dev/ttyUSB0";
        run.usbSerial = "SN0001";
        run.address = "00001000";
        run.result = "verified";
        run.changed = {"running.address", "network.ssid"};
        run.seconds = 1.26;
        run.step = "done";
        station->RecordRun(run);
    }

    int Run(const cli::JournalRequest& request) {
        m_out.str({});
        m_err.str({});
        return cli::RunJournal(request, m_out, m_err);
    }
    int List(const std::string& format) {
        cli::JournalRequest request;
        request.journal = m_location;
        request.json = format == "json";
        request.csv = format == "csv";
        return Run(request);
    }
    int Release(const std::vector<std::string>& addresses) {
        cli::JournalRequest request;
        request.journal = m_location;
        request.release = addresses;
        return Run(request);
    }
    int ListAt(const std::string& journal) {
        cli::JournalRequest request;
        request.journal = journal;
        return Run(request);
    }

    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(m_out.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(JournalCommand, ListsAsJson) {
    ASSERT_EQ(List("json"), 0) << m_err.str();
    const std::string out = m_out.str();
    EXPECT_NE(
        out.find(R"({"address": "00001000", "state": "verified", "usb_serial": "SN0001", "port": "p,1", )"
                 R"("station": "host-1", "at": ")"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"(Z", "in_doubt": false})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"address": "00001001", "state": "reserved", "usb_serial": "SN0002")"),
              std::string::npos);
    EXPECT_NE(out.find(R"(Z", "in_doubt": true})"), std::string::npos) << out;
    EXPECT_NE(
        out.find(R"({"id": 1, "started": "2026-03-01T08:00:00.000Z", "station": "host-1", "port": "p,1", )"
                 R"("device": "/dev/ttyUSB0", "usb_serial": "SN0001", "address": "00001000", )"
                 R"("result": "verified", "exit_code": 0, "changed": ["running.address", "network.ssid"], )"
                 R"("differed": [], "seconds": 1.3, "step": "done"})"),
        std::string::npos)
        << out;
}

TEST_F(JournalCommand, ListsAsCsvAddressesThenRuns) {
    ASSERT_EQ(List("csv"), 0) << m_err.str();
    const std::vector<std::string> lines = OutLines();
    ASSERT_EQ(lines.size(), 6u) << m_out.str();
    EXPECT_EQ(lines[0], "address,state,usb_serial,port,station,at,in_doubt");
    EXPECT_TRUE(lines[1].starts_with("00001000,verified,SN0001,\"p,1\",host-1,2")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("Z,no")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("00001001,reserved,SN0002,p2,host-1,")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(",yes")) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(
        lines[4],
        "id,started,station,port,device,usb_serial,address,result,exit_code,changed,differed,seconds,step");
    EXPECT_EQ(lines[5],
              "1,2026-03-01T08:00:00.000Z,host-1,\"p,1\",/dev/ttyUSB0,SN0001,00001000,verified,0,"
              "running.address;network.ssid,,1.3,done");
}

TEST_F(JournalCommand, ReleasesOnlyReservationsInDoubtAndNamesWhyNot) {
    EXPECT_EQ(Release({"00001001", "00001000", "0000FFFF"}), 1);
    EXPECT_EQ(m_out.str(), "released 00001001\n");
    EXPECT_EQ(m_err.str(),
              "00001000: not released: it is verified, so a terminal holds it\n"
              "0000ffff: not released: the journal does not hold it\n");
    auto reader = cli::OpenJournal(m_location, JournalRole::kReader);
    ASSERT_EQ(reader->Addresses().size(), 1u);
    EXPECT_EQ(reader->Addresses()[0].address, "00001000");
}

TEST_F(JournalCommand, ABadAddressReleasesNothing) {
    EXPECT_EQ(Release({"00001001", "1001"}), 2);
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(m_err.str(), "not an address (eight hexadecimal digits): 1001\n");
    EXPECT_EQ(cli::OpenJournal(m_location, JournalRole::kReader)->InDoubt().size(), 1u);
}

TEST_F(JournalCommand, ReleaseIsRefusedWhileAStationRunsOnTheFile) {
    auto station = cli::OpenJournal(m_location, JournalRole::kStation, "host-2");
    EXPECT_EQ(Release({"00001001"}), 2);
    EXPECT_NE(m_err.str().find("is held by a running station"), std::string::npos) << m_err.str();
    EXPECT_EQ(station->InDoubt().size(), 1u);
    // Listing is fine meanwhile, and the running station's own work is not in doubt.
    ASSERT_EQ(station->ReserveInRange(0x1000, 0x1fff, {"SN0003", "p3"}), "00001002");
    ASSERT_EQ(List("csv"), 0);
    const std::vector<std::string> lines = OutLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[2].ends_with(",yes")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with(",no")) << lines[3];
}

TEST_F(JournalCommand, RefusesAPasswordAndAMissingJournalWithAReason) {
    EXPECT_EQ(ListAt("postgresql://line:secret@db.example/journal"), 2);
    EXPECT_NE(m_err.str().find("holds a password"), std::string::npos) << m_err.str();
    EXPECT_EQ(m_err.str().find("secret"), std::string::npos);

    EXPECT_EQ(ListAt(m_directory + "/missing.db"), 2);
    EXPECT_NE(m_err.str().find("cannot open the journal: " + m_directory + "/missing.db"), std::string::npos)
        << m_err.str();
}

TEST_F(JournalCommand, SpeaksChineseWhenTheLocaleSaysSo) {
    cli::SetLanguage(cli::LanguageOfLocaleVariables("zh_CN.UTF-8", nullptr, nullptr));
    EXPECT_EQ(Release({"00001001"}), 0);
    EXPECT_EQ(m_out.str(), "已释放 00001001\n");
}

}  // namespace
