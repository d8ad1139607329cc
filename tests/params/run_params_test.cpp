/*
 * Checks how a read reply fills the terminal's running-parameter record and the form, and how a
 * download press turns the form back into the CMD_WRITE_RUN data field. The fixture decodes one
 * fixed reply, so each test starts from that form and from before, the data field it maps to.
 * Configure presses download and expects no box and a queued REQ_WRITE_RUN. In the data field,
 * bytes 0 and 1 hold the command and tag, the payload starts at byte 2, and zero padding follows
 * it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/params/run_form.h"

namespace {

// Multi-byte values are little-endian, so 0x3C,0x00 gives 60 and 0x01,0xEF,0xCD,0xAB gives
// 0xABCDEF01. Limits and deviations are signed tenths: 0xFB,0xFF is -5 and shows as "-0.5", and
// 0x00,0x80 is -32768, shown as "-3276.8".
TEST_F(RunFormTest, DecodeFillsTheRecordAndTheForm) {
    EXPECT_EQ(terminal.RunParams.loginInterval, 60);
    EXPECT_EQ(terminal.RunParams.heartbeatInterval, 300);
    EXPECT_EQ(terminal.RunParams.uploadInterval, 3600);
    EXPECT_EQ(terminal.RunParams.terminalAddress, 0xABCDEF01u);
    EXPECT_EQ(terminal.RunParams.tempDeviation, -32768);
    EXPECT_EQ(terminal.RunParams.humDeviation, 32767);
    EXPECT_EQ(terminal.RunParams.recordInterval, 15);

    struct {
        int id;
        const char* text;
    } texts[] = {{IDC_TERMINAL_ADDRESS, "abcdef01"}, {IDC_LOGIN_INTERVAL, "60"},
                 {IDC_HEARTBEAT_INTERVAL, "300"},    {IDC_UPLOAD_INTERVAL, "3600"},
                 {IDC_TEMP_UPPER, "25.5"},           {IDC_TEMP_LOWER, "-0.5"},
                 {IDC_TEMP_HYSTERESIS, "0.5"},       {IDC_TEMP_DEVIATION, "-3276.8"},
                 {IDC_HUM_UPPER, "100.0"},           {IDC_HUM_LOWER, "0.0"},
                 {IDC_HUM_HYSTERESIS, "1.0"},        {IDC_HUM_DEVIATION, "3276.7"},
                 {IDC_RECORD_INTERVAL, "15"}};
    for (const auto& t : texts) {
        EXPECT_EQ(form.GetText(t.id), t.text) << t.id;
    }
    // Payload byte 29 set and byte 28 clear: only the humidity lower-limit alarm of those two.
    EXPECT_EQ(form.GetCheck(IDC_TEMP_UPPER_ALARM), 1);
    EXPECT_EQ(form.GetCheck(IDC_TEMP_LOWER_ALARM), 0);
    EXPECT_EQ(form.GetCheck(IDC_HUM_UPPER_ALARM), 0);
    EXPECT_EQ(form.GetCheck(IDC_HUM_LOWER_ALARM), 1);
    // Mode byte 2 selects the third combo entry.
    EXPECT_EQ(form.GetCurSel(IDC_RECORD_MODE), 2);
    EXPECT_EQ(form.GetCheck(IDC_UPLOAD_STORED), 1);
}

TEST_F(RunFormTest, UneditedFormSendsWhatWasRead) {
    std::vector<uint8_t> data = Configure();
    ASSERT_EQ(data.size(), RUN_WRITE_DATA_SIZE);
    EXPECT_EQ(data[0], CMD_WRITE_RUN);
    EXPECT_EQ(data[1], DATA_TAG);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 8, data.begin() + 12),
              (std::vector<uint8_t>{0x01, 0xEF, 0xCD, 0xAB}));
    // Every field goes out as read, so even the address keeps its byte order 01 EF CD AB.
    EXPECT_EQ(data, before);
    // The bytes past the payload are padding and must be zero.
    for (size_t i = 2 + RUN_PAYLOAD_SIZE; i < RUN_WRITE_DATA_SIZE; ++i) {
        EXPECT_EQ(data[i], 0) << i;
    }
}

// Both a reply one byte short and an empty one are refused before anything is written, so the
// record and the user's edit stay as they were.
TEST_F(RunFormTest, ShortReplyIsNotDecoded) {
    std::array<uint8_t, RUN_PAYLOAD_SIZE> payload{};
    payload.fill(0x11);
    form.SetText(IDC_LOGIN_INTERVAL, "edited");
    EXPECT_FALSE(DecodeRunParams(terminal, form, payload.data(), RUN_PAYLOAD_SIZE - 1));
    EXPECT_FALSE(DecodeRunParams(terminal, form, payload.data(), 0));
    EXPECT_EQ(RunData(), before);
    EXPECT_EQ(form.GetText(IDC_LOGIN_INTERVAL), "edited");
}

// Only the first RUN_PAYLOAD_SIZE bytes are read, so the six trailing 0xEE bytes leave all 54
// bytes after the header zero.
TEST_F(RunFormTest, BytesAfterThePayloadAreIgnored) {
    std::array<uint8_t, RUN_PAYLOAD_SIZE + 6> payload{};
    payload.fill(0xEE);
    std::fill(payload.begin(), payload.begin() + RUN_PAYLOAD_SIZE, 0);
    ASSERT_TRUE(DecodeRunParams(terminal, form, payload.data(), payload.size()));
    std::vector<uint8_t> data = RunData();
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 2, data.end()), std::vector<uint8_t>(54, 0));
}

struct FieldCase {
    int id;
    const char* text;
    size_t offset;  // in the CMD_WRITE_RUN data field
    std::vector<uint8_t> bytes;
    const char* textAfter;  // what the edit holds after the press
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.id << " \"" << c.text << '"';
}

class RunFieldTest : public RunFormTest, public ::testing::WithParamInterface<FieldCase> {};

// The address and the three frame intervals are trimmed and written back, so "  60 \t" shows as
// "60". The limit, deviation and record-interval edits keep their blanks. Text that does not
// convert, such as "abc" or "", goes out as 0 and is not refused.
TEST_P(RunFieldTest, ConvertsTheEditAndWritesBackOnlyAddressAndIntervals) {
    const FieldCase& c = GetParam();
    form.SetText(c.id, c.text);
    std::vector<uint8_t> data = Configure();
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + static_cast<long>(c.offset),
                                   data.begin() + static_cast<long>(c.offset + c.bytes.size())),
              c.bytes);
    EXPECT_EQ(form.GetText(c.id), c.textAfter);
}

// Tenths are truncated: "12.39" gives 123 (0x7B) and "-12.39" gives -123 (0xFF85). A negative
// hysteresis goes out as 0, while "-3" as a deviation is -30 (0xFFE2).
INSTANTIATE_TEST_SUITE_P(
    Edits, RunFieldTest,
    ::testing::Values(FieldCase{IDC_LOGIN_INTERVAL, "  60 \t", 2, {0x3C, 0x00}, "60"},
                      FieldCase{IDC_HEARTBEAT_INTERVAL, "\r\n65535\r\n", 4, {0xFF, 0xFF}, "65535"},
                      FieldCase{IDC_UPLOAD_INTERVAL, "abc", 6, {0x00, 0x00}, "abc"},
                      FieldCase{IDC_TERMINAL_ADDRESS, "12345678", 8, {0x78, 0x56, 0x34, 0x12}, "12345678"},
                      FieldCase{IDC_TERMINAL_ADDRESS, "abcdef01", 8, {0x01, 0xEF, 0xCD, 0xAB}, "abcdef01"},
                      FieldCase{IDC_TERMINAL_ADDRESS, " ABCDEF01\t", 8, {0x01, 0xEF, 0xCD, 0xAB}, "ABCDEF01"},
                      FieldCase{IDC_TEMP_UPPER, " 25.5 ", 12, {0xFF, 0x00}, " 25.5 "},
                      FieldCase{IDC_TEMP_UPPER, "12.39", 12, {0x7B, 0x00}, "12.39"},
                      FieldCase{IDC_TEMP_LOWER, "-12.39", 14, {0x85, 0xFF}, "-12.39"},
                      FieldCase{IDC_TEMP_LOWER, "-0.5", 14, {0xFB, 0xFF}, "-0.5"},
                      FieldCase{IDC_TEMP_HYSTERESIS, "-3", 16, {0x00, 0x00}, "-3"},
                      FieldCase{IDC_TEMP_DEVIATION, "-3", 18, {0xE2, 0xFF}, "-3"},
                      FieldCase{IDC_HUM_UPPER, "-3276.8", 20, {0x00, 0x80}, "-3276.8"},
                      FieldCase{IDC_HUM_LOWER, "", 22, {0x00, 0x00}, ""},
                      FieldCase{IDC_HUM_HYSTERESIS, "-3", 24, {0x00, 0x00}, "-3"},
                      FieldCase{IDC_HUM_DEVIATION, "xyz", 26, {0x00, 0x00}, "xyz"},
                      FieldCase{IDC_RECORD_INTERVAL, " 30 ", 32, {0x1E, 0x00}, " 30 "}));

// Combo index i goes out as mode byte i, and no selection goes out as 0xFF. The four alarm checks
// fill bytes 28 to 31, and the upload-stored check fills byte 35.
TEST_F(RunFormTest, ChecksAndComboGoOutAsIndexAndState) {
    struct {
        int selection;  // chosen in combo 1078, -1 for none
        uint8_t mode;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {-1, 0xFF}};
    for (const auto& c : cases) {
        // Cancels the REQ_WRITE_RUN that the previous pass queued before this pass queues its own.
        link.CancelRequest(REQ_WRITE_RUN);
        form.SetCurSel(IDC_RECORD_MODE, c.selection);
        form.SetCheck(IDC_TEMP_LOWER_ALARM, 1);
        form.SetCheck(IDC_UPLOAD_STORED, 0);
        std::vector<uint8_t> data = Configure();
        EXPECT_EQ(data[34], c.mode) << c.selection;
        EXPECT_EQ(std::vector<uint8_t>(data.begin() + 28, data.begin() + 32),
                  (std::vector<uint8_t>{1, 1, 0, 1}));
        EXPECT_EQ(data[35], 0);
    }
}

// A mode byte past the combo's entries selects nothing, and nothing selected goes back out as
// 0xFF, so mode 5 is lost.
TEST_F(RunFormTest, RecordModeBeyondTheListIsSentAsNoSelection) {
    std::array<uint8_t, RUN_PAYLOAD_SIZE> payload{};
    payload[32] = 5;
    ASSERT_TRUE(DecodeRunParams(terminal, form, payload.data(), payload.size()));
    EXPECT_EQ(form.GetCurSel(IDC_RECORD_MODE), -1);
    EXPECT_EQ(Configure()[34], 0xFF);
}

// Digits map to 0 to 15 in either case. The neighbours of each range, blanks, zero and a byte
// above 0x7F all give 0xFF.
TEST(HexDigitValue, GivesTheDigitOrFF) {
    struct {
        char c;
        uint8_t value;
    } cases[] = {{'0', 0},    {'9', 9},    {'a', 10},   {'f', 15},    {'A', 10},
                 {'F', 15},   {'g', 0xFF}, {'G', 0xFF}, {'/', 0xFF},  {':', 0xFF},
                 {'@', 0xFF}, {'`', 0xFF}, {' ', 0xFF}, {'\0', 0xFF}, {'\xB0', 0xFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(c.c);
    }
}

}  // namespace
