/*
 * These tests check the text helpers behind the form's edits: trimming, leading-number parsing in
 * the manner of strtol and strtod, the range checks for intervals and tenths, formatting of tenths
 * and addresses, clamping of alarm limits, and cutting GBK fields. Each test runs a table of input
 * and expected result and prints the input when a case fails. The range tests feed the parsers'
 * output into the checks, so they test the conversion the form does together with the range.
 */
#include "params/form_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Expected value for overflowing input. EXPECT_EQ compares infinities exactly.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cases cover all six C white-space characters. Inner blanks stay, and so do the UTF-8 bytes
// of "温 度".
TEST(TrimBlanks, RemovesWhiteSpaceAtBothEndsOnly) {
    struct {
        const char* text;
        const char* trimmed;
    } cases[] = {{" \t60 \r\n", "60"}, {"\v\fa b\f", "a b"}, {"   ", ""}, {"", ""},
                 {"x", "x"},           {"温 度 ", "温 度"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << '"' << c.text << '"';
    }
}

// Overflow saturates. 25 nines exceeds the 19-digit int64 maximum, so the result is that maximum,
// or the minimum for the negative text. "- 5" gives 0 because no digit follows the sign directly,
// and "12.9" stops at the dot.
TEST(ParseLeadingInteger, ReadsLikeStrtol) {
    const std::string huge(25, '9');
    struct {
        std::string text;
        int64_t value;
    } cases[] = {{"60", 60},
                 {"  -1", -1},
                 {"+7x", 7},
                 {"12.9", 12},
                 {"abc", 0},
                 {"- 5", 0},
                 {"", 0},
                 {"70000", 70000},
                 {huge, std::numeric_limits<int64_t>::max()},
                 {"-" + huge, std::numeric_limits<int64_t>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// "1e" gives 1 because an exponent without digits is not read. "12,5" gives 12 because the C
// locale's point is '.'. "nan" gives 0.0, not NaN. The last case is 1e-401 × 1e800 = 1e399, beyond
// the double range, so the exponent applies to the whole mantissa and the result is inf.
TEST(ParseLeadingNumber, ReadsLikeStrtodInTheCLocale) {
    struct {
        std::string text;
        double value;
    } cases[] = {{"25.5", 25.5},
                 {" -0.5", -0.5},
                 {"+1e2", 100.0},
                 {".5", 0.5},
                 {"5.", 5.0},
                 {"1e", 1.0},
                 {"12,5", 12.0},
                 {"abc", 0.0},
                 {"+-5", 0.0},
                 {"--5", 0.0},
                 {"nan", 0.0},
                 {"-inf", -kInf},
                 {"1e999", kInf},
                 {"-1e999", -kInf},
                 {"1e-999", 0.0},
                 {"0." + std::string(400, '0') + "1", 0.0},
                 {"1" + std::string(400, '0'), kInf},
                 {"0." + std::string(400, '0') + "1e800", kInf}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The form's conversion of an interval edit, then the range the form and profiles check.
TEST(IntervalInRange, AcceptsOnlySixteenBitUnsignedValues) {
    // Text that does not parse becomes 0 and so passes. The range is 0 to 65535, so "-1" and
    // "65536" fail.
    struct {
        const char* text;
        bool good;
    } cases[] = {{"0", true}, {"65535", true},  {"60", true},     {"abc", true},
                 {"", true},  {"65536", false}, {"70000", false}, {"-1", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntervalInRange(ParseLeadingInteger(c.text)), c.good) << '"' << c.text << '"';
    }
}

// Tenths truncate toward zero: "12.39" gives 123.9, then 123, and "-12.39" gives -123. For a
// hysteresis, negative text becomes 0 before the range check, so "-4000" passes.
TEST(TenthsOfText, TruncatesTowardZeroAndTheRangeRefusesWhatDoesNotFit) {
    struct {
        const char* text;
        bool hysteresis;
        std::optional<int16_t> tenths;
    } cases[] = {
        {"25.5", false, 255},
        {"12.39", false, 123},
        {"-12.39", false, -123},
        {"-0.5", false, -5},
        {"-3", false, -30},
        {"-3", true, 0},
        {"-4000", true, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"nan", false, 0},
        {"3276.7", false, 32767},
        {"3276.79", false, 32767},
        {"-3276.8", false, -32768},
        {"3276.7", true, 32767},
        {"3276.8", false, std::nullopt},
        {"-3276.9", false, std::nullopt},
        {"4000", false, std::nullopt},
        {"4000", true, std::nullopt},
        {"1e999", false, std::nullopt},
        {"-inf", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const double tenths = TenthsOfText(c.text, c.hysteresis);
        const bool fits = TenthsInRange(tenths, c.hysteresis);
        EXPECT_EQ(fits, c.tenths.has_value()) << '"' << c.text << "\" " << c.hysteresis;
        // The value is compared only when the check and the table both say the value fits.
        if (fits && c.tenths) {
            EXPECT_EQ(tenths, *c.tenths) << '"' << c.text << '"';
        }
    }
    // NaN is refused directly, because no text reaches it: "nan" parses as 0.
    EXPECT_FALSE(TenthsInRange(std::nan(""), false));
    // Negative tenths are out of range for a hysteresis, although TenthsOfText never produces
    // them.
    EXPECT_FALSE(TenthsInRange(-1, true));
}

// The sign stays in front even when the whole part is zero (-5 gives "-0.5"), and -32768 formats
// without overflow.
TEST(FormatTenths, ShowsOneDecimalWithTheSignInFront) {
    struct {
        int16_t tenths;
        const char* text;
    } cases[] = {{255, "25.5"},   {-5, "-0.5"},      {0, "0.0"},         {7, "0.7"},
                 {-123, "-12.3"}, {32767, "3276.7"}, {-32768, "-3276.8"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTenths(c.tenths), c.text);
    }
}

// Always eight digits, zero-padded and lowercase.
TEST(FormatAddress, GivesEightLowercaseDigitsMostSignificantFirst) {
    EXPECT_EQ(FormatAddress(0x12345678), "12345678");
    EXPECT_EQ(FormatAddress(0xABCDEF01), "abcdef01");
    EXPECT_EQ(FormatAddress(0x0000000F), "0000000f");
}

// The expected values show temperatures clamped to -400 to 1200 tenths, and humidities taken by
// magnitude and capped at 999: "-50" gives -400 and 500, and "-1e999" gives -400 and 999.
TEST(AlarmLimits, ClampTemperaturesAndCapHumidities) {
    struct {
        const char* text;
        int16_t temp;
        int16_t hum;
    } cases[] = {
        {"150", 1200, 999},    {"-50", -400, 500},     {"25.55", 255, 255},
        {"-0.05", 0, 0},       {"-20", -200, 200},     {"120", 1200, 999},
        {"99.95", 999, 999},   {"6553.6", 1200, 999},  {"", 0, 0},
        {"abc", 0, 0},         {" 12.3xyz", 123, 123}, {"1e999", 1200, 999},
        {"-1e999", -400, 999}, {"-40", -400, 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TempLimitTenths(c.text), c.temp) << '"' << c.text << '"';
        EXPECT_EQ(HumLimitTenths(c.text), c.hum) << '"' << c.text << '"';
    }
}

// Each "温" is two GBK bytes, so 32 of them fill 64 bytes and the 33rd is dropped.
TEST(GbkField, TrimsEncodesAndCutsBetweenCharacters) {
    std::string chinese33;
    std::string gbk32;
    for (int i = 0; i < 33; ++i) {
        chinese33 += "温";
        gbk32 += i < 32 ? "\xCE\xC2" : "";
    }
    struct {
        std::string text;
        size_t width;
        // With 63 'a', one byte is left, which is too small for a two-byte character. A character
        // with no GBK form ends the field, and "def" after it is lost as well.
        std::string field;
    } cases[] = {
        {"  host.example ", 64, "host.example"},
        {std::string(70, 'a'), 64, std::string(64, 'a')},
        {chinese33, 64, gbk32},
        {std::string(63, 'a') + "温", 64, std::string(63, 'a')},  // the character would be split
        {"123456", 5, "12345"},
        {"温度", 3, "\xCE\xC2"},
        {"abc\xF0\x9F\x98\x80"
         "def",
         64, "abc"},  // ends where GBK has no form
        {"", 32, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkField(c.text, c.width), c.field) << '"' << c.text << '"';
    }
}

}  // namespace
