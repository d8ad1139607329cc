// The station's bounds: at most --jobs terminals at once, a folder of hundreds of entries under a
// tight memory limit ends in rows, not in an abort, and an address table's size is checked first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/station/station_fixture.h"

namespace stationtest {

namespace {

using clitest::CliRun;
using testing::HasSubstr;
using testing::Not;

// Milliseconds since midnight of a row's `started` (2026-01-31T12:00:00.000Z) and its seconds.
struct Span {
    double from = 0;
    double to = 0;
};

Span SpanOf(const std::string& jsonRow) {
    std::smatch m;
    const std::regex started(R"re("started": "[0-9-]+T([0-9]+):([0-9]+):([0-9.]+)Z")re");
    const std::regex seconds(R"re("seconds": ([0-9.]+))re");
    Span span;
    if (std::regex_search(jsonRow, m, started)) {
        span.from = std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]);
    }
    if (std::regex_search(jsonRow, m, seconds)) {
        span.to = span.from + std::stod(m[1]);
    }
    return span;
}

// Three terminals present at once, one job at a time: each starts after the one before it ended.
TEST_F(StationTest, AtMostJobsTerminalsAreWorkedOnAtOnce) {
    std::vector<Plugged*> terminals;
    for (int i = 0; i < 3; ++i) {
        terminals.push_back(&Terminal("SN000" + std::to_string(i)));
        PlugIn(*terminals.back());
    }
    auto station = StartStation({"--addresses", "00001000-00001FFF", "--include-present", "--once", "3",
                                 "--jobs", "1", "--report", Path("rows.jsonl")});
    const CliRun run = station->Finish(kFinish);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<Span> spans;
    for (const std::string& row : Lines(Path("rows.jsonl"))) {
        spans.push_back(SpanOf(row));
    }
    ASSERT_EQ(spans.size(), 3u);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // Seconds are written to a tenth.
    EXPECT_GE(spans[1].from, spans[0].to - 0.06);
    EXPECT_GE(spans[2].from, spans[1].to - 0.06);
    for (const Plugged* t : terminals) {
        ExpectHolds(*t, StoredAddress(*t));
    }
}

// Four hundred entries at once, each a character device that is no terminal, as many jobs, and an
// address space of 1.5 GB: threads that cannot start make port_error rows; nothing aborts.
TEST_F(StationTest, HundredsOfEntriesUnderAMemoryLimitEndInRows) {
#ifdef QUORVANE_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in the address space this test allows";
#endif
    std::filesystem::create_directories(ById());
    constexpr int kEntries = 400;
    for (int i = 0; i < kEntries; ++i) {
        std::filesystem::create_symlink("/dev/null",
                                        ById() + "/usb-Many_Ports_N" + std::to_string(i) + "-if00-port0");
    }
    const std::vector<std::string> args{"station",
                                        Path("line.toml"),
                                        "--addresses",
                                        "00001000-00001FFF",
                                        "--journal",
                                        m_journal,
                                        "--watch",
                                        ById(),
                                        "--include-present",
                                        "--settle",
                                        "0",
                                        "--once",
                                        std::to_string(kEntries),
                                        "--jobs",
                                        std::to_string(kEntries),
                                        "--report",
                                        Path("rows.csv")};
    const CliRun run =
        clitest::CliChild(args, m_environment, {"/usr/bin/prlimit", "--as=1500000000"}).Finish(kFinish);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("terminate called")));
    EXPECT_EQ(Lines(Path("rows.csv")).size(), static_cast<size_t>(kEntries + 1));
}

// An address table is refused by its size before a byte of it is read (the file here is sparse).
TEST_F(StationTest, AnAddressTableOver16MiBIsRefusedBeforeItIsRead) {
    clitest::WriteFile(Path("table.csv"), "usb_serial,address\n");
    std::filesystem::resize_file(Path("table.csv"), 16 * 1024 * 1024 + 1);
    std::filesystem::create_directories(Path("watch"));
    const CliRun run = clitest::RunCli({"station", Path("line.toml"), "--address-table", Path("table.csv"),
                                        "--journal", Path("j.db"), "--watch", Path("watch"), "--once", "1"},
                                       std::chrono::seconds(60), clitest::kEnglish);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "quorvane-cli: --address-table " + Path("table.csv") +
                           ": 16777217 bytes; an address table is at most 16 MiB\n");
    EXPECT_FALSE(std::filesystem::exists(Path("j.db")));
}

}  // namespace

}  // namespace stationtest
