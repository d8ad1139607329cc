// The report formats and the JSON line a child hands its parent.
#include <gtest/gtest.h>

#include "cli/result.h"
#include "cli/port_names.h"

namespace {

cli::TerminalResult Sample() {
    cli::TerminalResult r;
    r.port = "COM3";
    r.device = "/dev/serial/by-id/usb-FTDI,\"x\"";
    r.address = "abcdef01";
    r.result = "differs";
    r.exitCode = 1;
    r.changed = {"running.temperature.upper", "network.ssid"};
    r.differed = {"running.temperature.upper"};
    r.seconds = 2.345;
    r.step = "done";
    r.message = "line one\r\nline \"two\"\t\x01";
    return r;
}

TEST(Report, JsonRowsHoldTheColumnsInOrder) {
    EXPECT_EQ(cli::ReportJson({Sample()}),
              "[\n {\"port\": \"COM3\", \"device\": \"/dev/serial/by-id/usb-FTDI,\\\"x\\\"\", \"address\": "
              "\"abcdef01\", \"result\": \"differs\", \"exit_code\": 1, \"changed\": "
              "[\"running.temperature.upper\", "
              "\"network.ssid\"], \"differed\": [\"running.temperature.upper\"], \"seconds\": 2.3}\n]\n");
    EXPECT_EQ(cli::ReportJson({}), "[]\n");
}

TEST(Report, CsvHasAHeaderQuotesWhatNeedsItAndJoinsKeysWithSemicolons) {
    EXPECT_EQ(cli::ReportCsv({Sample()}),
              "port,device,address,result,exit_code,changed,differed,seconds\n"
              "COM3,\"/dev/serial/by-id/usb-FTDI,\"\"x\"\"\",abcdef01,differs,1,"
              "running.temperature.upper;network.ssid,running.temperature.upper,2.3\n");
}

TEST(Report, AChildsResultLineComesBackWhole) {
    const cli::TerminalResult sent = Sample();
    const std::string line = cli::ResultToJson(sent);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::optional<cli::TerminalResult> back = cli::ResultFromJson(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->device, sent.device);
    EXPECT_EQ(back->changed, sent.changed);
    EXPECT_EQ(back->differed, sent.differed);
    EXPECT_EQ(back->exitCode, 1);
    EXPECT_EQ(back->message, sent.message);
    EXPECT_EQ(back->step, "done");
    EXPECT_NEAR(back->seconds, 2.3, 0.05);
    for (const char* bad : {"", "{", "{\"step\": \"open\"}", "[1]", "{\"port\": 1}"}) {
        EXPECT_FALSE(cli::ResultFromJson(bad)) << bad;
    }
}

TEST(Report, TheExtensionChoosesTheFormat) {
    EXPECT_EQ(cli::ReportFormatOf("out/batch.json"), "json");
    EXPECT_EQ(cli::ReportFormatOf("batch.csv"), "csv");
    EXPECT_EQ(cli::ReportFormatOf("batch.txt"), "");
    EXPECT_EQ(cli::ReportFormatOf("dir.json/batch"), "");
    EXPECT_EQ(cli::ReportFormatOf("batch"), "");
}

TEST(Ports, NamesMapAsTheConsoleMapsThem) {
    setenv("QUORVANE_COM4", "/dev/ttyTEST4", 1);
    EXPECT_EQ(cli::DeviceOfPort("COM4"), "/dev/ttyTEST4");
    EXPECT_EQ(cli::DeviceOfPort("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(cli::DeviceOfPort("usb-FTDI_FT232R-if00-port0"),
              "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    unsetenv("QUORVANE_COM4");
}

}  // namespace
