// Where the station's addresses come from: the range, the table and the USB serial number.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "messages/messages.h"
#include "station/station_addresses.h"

namespace {

// Both halves must be exactly eight hex digits in either case, and the first may not be greater
// than the last; equal halves, as in ffffffff-FFFFFFFF, are allowed.
TEST(StationAddresses, ARangeIsTwoAddressesInAscendingOrder) {
    const std::optional<cli::AddressRange> range = cli::ParseAddressRange("00001000-00001fFF");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 0x1000u);
    EXPECT_EQ(range->last, 0x1FFFu);
    EXPECT_TRUE(cli::ParseAddressRange("ffffffff-FFFFFFFF"));
    // Rejected in order: short halves, a reversed range, a missing half, a non-hex digit, a third
    // part and a leading space.
    for (const char* bad : {"1000-2000", "00002000-00001000", "00001000", "00001000-", "0000100g-00002000",
                            "00001000-00002000-00003000", " 00001000-00002000"}) {
        EXPECT_FALSE(cli::ParseAddressRange(bad)) << bad;
    }
}

TEST(StationAddresses, ATableNamesEachTerminalsAddressOnce) {
    // Problems are compared as English text, so the language is set first.
    cli::SetLanguage(cli::Language::English);
    std::string problem;
    const std::optional<cli::AddressTable> table =
        cli::ParseAddressTable("usb_serial,address\r\nSN1, 0000ABCD\r\n\r\nSN2,0000abce\r\n", problem);
    ASSERT_TRUE(table) << problem;
    // The space before an address is dropped, the address is lowercased, and the blank line is
    // skipped; the first argument is what a usb_serial table is keyed by.
    EXPECT_EQ(cli::TableAddressFor(*table, "SN1", "", "", ""), "0000abcd");
    EXPECT_EQ(cli::TableAddressFor(*table, "SN2", "", "", ""), "0000abce");
    EXPECT_FALSE(cli::TableAddressFor(*table, "SN3", "", "", ""));
    EXPECT_FALSE(cli::TableAddressFor(*table, "", "", "", ""));

    const std::optional<cli::AddressTable> ports = cli::ParseAddressTable(
        "port,address\nusb-A_B_SN1-if00-port0,00000001\n/dev/ttyUSB1,00000002\n", problem);
    ASSERT_TRUE(ports) << problem;
    // A port table matches on the second argument or the fourth, e.g. /dev/ttyUSB1 given only as
    // the fourth; a by-id name passed only as the first argument does not match.
    EXPECT_EQ(cli::TableAddressFor(*ports, "SN1", "usb-A_B_SN1-if00-port0", "/x/usb-A_B_SN1-if00-port0",
                                   "/dev/ttyUSB0"),
              "00000001");
    EXPECT_EQ(cli::TableAddressFor(*ports, "", "usb-other", "/x/usb-other", "/dev/ttyUSB1"), "00000002");
    EXPECT_FALSE(cli::TableAddressFor(*ports, "usb-A_B_SN1-if00-port0", "", "", ""));

    // Windows ports by their COM names, in any letter case.
    const std::optional<cli::AddressTable> coms =
        cli::ParseAddressTable("port,address\ncom7,00000007\nCOM12,0000000c\n", problem);
    ASSERT_TRUE(coms) << problem;
    EXPECT_EQ(cli::TableAddressFor(*coms, "", "COM7", "COM7", "\\\\.\\COM7"), "00000007");
    EXPECT_EQ(cli::TableAddressFor(*coms, "", "com12", "com12", ""), "0000000c");
    // A COM name must match in full, so COM70 does not match COM7, and two rows that differ only
    // in case count as a duplicate.
    EXPECT_FALSE(cli::TableAddressFor(*coms, "", "COM70", "COM70", ""));
    EXPECT_FALSE(cli::ParseAddressTable("port,address\nCOM7,00000001\ncom7,00000002\n", problem));

    struct Bad {
        const char* text;
        const char* problem;
    };
    const Bad bads[] = {
        {"", "the first row must be usb_serial,address or port,address"},
        {"serial,address\nSN1,00000001\n", "the first row must be"},
        {"usb_serial,address\nSN1,1\n", "line 2: give a name and an address"},
        {"usb_serial,address\nSN1,00000001,x\n", "line 2: give a name"},
        {"usb_serial,address\n,00000001\n", "line 2: give a name"},
        {"usb_serial,address\nSN1,0000000A\nSN2,0000000a\n",
         "line 3: the address 0000000a is also on line 2"},
        {"usb_serial,address\nSN1,00000001\n\nSN1,00000002\n", "line 4: SN1 is also on line 2"},
    };
    for (const Bad& bad : bads) {
        problem.clear();
        EXPECT_FALSE(cli::ParseAddressTable(bad.text, problem)) << bad.text;
        EXPECT_NE(problem.find(bad.problem), std::string::npos) << problem;
    }
}

// As spreadsheets save CSV ("CSV UTF-8" puts a byte-order mark first): RFC 4180 quoting, CRLF or LF,
// and a row that breaks the quoting named by the line it starts on.
TEST(StationAddresses, ATableReadsAsSpreadsheetsSaveIt) {
    cli::SetLanguage(cli::Language::English);
    std::string problem;
    // The byte-order mark is skipped. A quoted field may hold commas, doubled quotes and a line
    // break, and spaces around a quoted field are dropped. A row of two empty fields is skipped,
    // and the last row needs no line end.
    const std::optional<cli::AddressTable> table = cli::ParseAddressTable(
        "\xEF\xBB\xBF\"usb_serial\",\"address\"\r\n\"SN1\",00000001\r\n\"S,N \"\"2\"\"\" , \"0000000A\"\r\n"
        "\"SN\r\n3\",00000003\r\n,\r\nSN4,00000004",
        problem);
    ASSERT_TRUE(table) << problem;
    EXPECT_EQ(
        table->addresses,
        (std::map<std::string, std::string>{
            {"SN1", "00000001"}, {"S,N \"2\"", "0000000a"}, {"SN\r\n3", "00000003"}, {"SN4", "00000004"}}));

    struct Bad {
        const char* text;
        const char* problem;
    };
    const Bad bads[] = {
        {"usb_serial,address\r\n\"SN1,00000001\r\nSN2,00000002\r\n",
         "line 2: a quote that does not close, or text after a closing quote"},
        {"usb_serial,address\n\"SN\n1\"x,00000001\n", "line 2: a quote that does not close"},
        {"usb_serial,address\n\"SN\n1\",00000001\nS\"N2,00000002\n", "line 4: a quote that does not close"},
        {"usb_serial,address\r\nSN1,00000001,\r\n", "line 2: give a name and an address"},
        {"\xEF\xBB\xBFserial,address\r\n", "the first row must be usb_serial,address or port,address"},
    };
    for (const Bad& bad : bads) {
        problem.clear();
        EXPECT_FALSE(cli::ParseAddressTable(bad.text, problem)) << bad.text;
        EXPECT_NE(problem.find(bad.problem), std::string::npos) << problem;
    }
}

TEST(StationAddresses, TheUsbSerialIsTheLastFieldOfAByIdNameBeforeItsInterface) {
    // The serial is the last underscore-separated field of the name, taken before -if00.
    EXPECT_EQ(cli::UsbSerialOfByIdName("usb-Quorvane_Test_SN0001-if00-port0"), "SN0001");
    EXPECT_EQ(cli::UsbSerialOfByIdName("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"), "A1B2C3");
    // A vendor and a model, no serial number.
    EXPECT_EQ(cli::UsbSerialOfByIdName("usb-1a86_USB2.0-Serial-if00-port0"), "");
    // Names of other shapes give an empty serial.
    EXPECT_EQ(cli::UsbSerialOfByIdName("pci-0000:00:14.0-usb-0:1:1.0-port0"), "");
    EXPECT_EQ(cli::UsbSerialOfByIdName("ttyUSB0"), "");
}

}  // namespace
