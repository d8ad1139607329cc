/*
 * Checks when a download press is refused. Each refusal shows one warning box, queues nothing and
 * leaves the record's data as the read left it. A press before any read shows only a hint. A bad
 * address gets its own caption and a length or hex message, and a value out of range gets a
 * message that names the field and its range. Only the first bad field in form order is reported,
 * and a mended form is then sent.
 */
#include <gtest/gtest.h>

#include "tests/params/run_form.h"

namespace {

// An address refusal has its own caption and one of two messages, while every range refusal shares
// kRange.
const char* const kAddressCaption = "终端地址错误";
const char* const kLength = "终端地址须为8位";
const char* const kHex = "终端地址须为8位十六进制数";
const char* const kRange = "参数错误";

TEST_F(RunFormTest, DownloadBeforeAnyReadOnlyShowsTheHint) {
    form.SetText(IDC_TERMINAL_ADDRESS, " 12345678 ");
    // With false, meaning no read yet, the hint shows and the address edit keeps its blanks, which
    // no other path leaves.
    OnConfigureRunParams(form, link, terminal, false);
    auto boxes = form.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请先\"读取运行参数\"然后修改参数后再配置");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].icon, win::Icon::Warning);
    EXPECT_EQ(form.GetText(IDC_TERMINAL_ADDRESS), " 12345678 ");
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(RunData(), before);
}

struct AddressCase {
    const char* text;
    const char* message;
    const char* textAfter;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class AddressRefusalTest : public RunFormTest, public ::testing::WithParamInterface<AddressCase> {};

// The address is trimmed at both ends before the checks and stays trimmed even when refused.
// Length is checked first: "1234567一" is nine bytes, while "一二三四" is eight and so fails the hex
// check.
TEST_P(AddressRefusalTest, RefusesAndKeepsTheTrimmedText) {
    const AddressCase& c = GetParam();
    form.SetText(IDC_TERMINAL_ADDRESS, c.text);
    ExpectRefused(c.message, kAddressCaption);
    EXPECT_EQ(form.GetText(IDC_TERMINAL_ADDRESS), c.textAfter);
}

// Lengths count GBK bytes: a Chinese or full-width character counts twice.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressRefusalTest,
    ::testing::Values(AddressCase{"1234567", kLength, "1234567"},
                      AddressCase{" 123456789\t", kLength, "123456789"}, AddressCase{"", kLength, ""},
                      AddressCase{"1234567一", kLength, "1234567一"},
                      AddressCase{"１２３４５６７８", kLength, "１２３４５６７８"},
                      AddressCase{"1234567g", kHex, "1234567g"}, AddressCase{"1234 678", kHex, "1234 678"},
                      AddressCase{"-1234567", kHex, "-1234567"}, AddressCase{"一二三四", kHex, "一二三四"},
                      AddressCase{"1234567\xF0\x9F\x98\x80", kHex, "1234567\xF0\x9F\x98\x80"}));

struct RangeCase {
    int id;
    const char* text;
    const char* message;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.id << " \"" << c.text << '"';
}

class RangeRefusalTest : public RunFormTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeRefusalTest, NamesTheFieldAndItsRange) {
    const RangeCase& c = GetParam();
    form.SetText(c.id, c.text);
    ExpectRefused(c.message, kRange);
}

// "1e9" and "inf" parse as numbers and are refused for range, unlike "abc", which is sent as 0.
// "-3276.9" is one tenth below the bottom.
INSTANTIATE_TEST_SUITE_P(
    Fields, RangeRefusalTest,
    ::testing::Values(RangeCase{IDC_LOGIN_INTERVAL, "70000", "登录帧间隔时间超出范围(0~65535)"},
                      RangeCase{IDC_HEARTBEAT_INTERVAL, "-1", "心跳帧间隔时间超出范围(0~65535)"},
                      RangeCase{IDC_UPLOAD_INTERVAL, "65536", "主动上送帧间隔时间超出范围(0~65535)"},
                      RangeCase{IDC_TEMP_UPPER, "4000", "温度上限超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_TEMP_LOWER, "-3276.9", "温度下限超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_TEMP_HYSTERESIS, "3276.8", "温度回差超出范围(0~3276.7)"},
                      RangeCase{IDC_TEMP_DEVIATION, "1e9", "温度偏差超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_HUM_UPPER, "inf", "湿度上限超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_HUM_LOWER, "-5000", "湿度下限超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_HUM_HYSTERESIS, "9999", "湿度回差超出范围(0~3276.7)"},
                      RangeCase{IDC_HUM_DEVIATION, "3300", "湿度偏差超出范围(-3276.8~3276.7)"},
                      RangeCase{IDC_RECORD_INTERVAL, "70000", "设备数据记录间隔超出范围(0~65535)"}));

// Form order puts the address first, the heartbeat before the temperature limits and the humidity
// deviation before the record interval. So the earlier field is named even when it is listed
// second.
TEST_F(RunFormTest, ReportsOnlyTheFirstBadFieldInFormOrder) {
    struct {
        std::vector<std::pair<int, const char*>> edits;
        const char* message;
        const char* caption;
    } cases[] = {
        {{{IDC_TERMINAL_ADDRESS, "123"}, {IDC_LOGIN_INTERVAL, "70000"}}, kLength, kAddressCaption},
        {{{IDC_TEMP_UPPER, "4000"}, {IDC_HEARTBEAT_INTERVAL, "-1"}},
         "心跳帧间隔时间超出范围(0~65535)",
         kRange},
        {{{IDC_RECORD_INTERVAL, "-1"}, {IDC_HUM_DEVIATION, "4000"}},
         "湿度偏差超出范围(-3276.8~3276.7)",
         kRange},
    };
    for (const auto& c : cases) {
        // Every other edit empty, which converts to 0.
        win::HeadlessWindow fresh;
        fresh.SetText(IDC_TERMINAL_ADDRESS, "12345678");
        for (const auto& [id, text] : c.edits) {
            fresh.SetText(id, text);
        }
        OnConfigureRunParams(fresh, link, terminal, true);
        auto boxes = fresh.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(Requests(), 0u);
        EXPECT_EQ(RunData(), before);
    }
}

TEST_F(RunFormTest, RefusedFormCanBeMendedAndSent) {
    form.SetText(IDC_LOGIN_INTERVAL, "70000");
    ExpectRefused("登录帧间隔时间超出范围(0~65535)", kRange);
    form.SetText(IDC_LOGIN_INTERVAL, "65535");
    OnConfigureRunParams(form, link, terminal, true);
    // The count stays at one, the refusal's box, so the mended press adds none. It queues the
    // write and puts 65535 into the record.
    EXPECT_EQ(form.Boxes().size(), 1u);
    EXPECT_EQ(Requests(), REQ_WRITE_RUN);
    EXPECT_EQ(terminal.RunParams.loginInterval, 65535);
}

}  // namespace
