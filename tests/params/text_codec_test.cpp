/*
 * Checks Utf8ToGbk and GbkToUtf8 against fixed pairs of UTF-8 text and expected GBK bytes, in both
 * directions. Utf8ToGbk gives no value at all when any character has no GBK form or the input is
 * malformed UTF-8. GbkToUtf8 always gives text, putting fffd in place of each bad byte and going
 * on with the next byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "params/text_codec.h"

namespace {

struct CodecCase {
    const char* utf8;
    const char* gbk;
};

// gtest prints the parameter through this; only the UTF-8 side is shown, as the GBK side is raw
// bytes.
void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << '"' << c.utf8 << '"';
}

class GbkRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(GbkRoundTrip, EncodesAndDecodesTheSameBytes) {
    const CodecCase& c = GetParam();
    std::optional<std::string> gbk = Utf8ToGbk(c.utf8);
    ASSERT_TRUE(gbk.has_value());
    EXPECT_EQ(*gbk, c.gbk);
    // Decoding starts from the expected bytes, not from the encoder's output, so each direction is
    // checked on its own.
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkRoundTrip,
                         ::testing::Values(CodecCase{"", ""}, CodecCase{"net-01 8080", "net-01 8080"},
                                           CodecCase{"温度上限", "\xCE\xC2\xB6\xC8\xC9\xCF\xCF\xDE"},
                                           CodecCase{"办公室WiFi", "\xB0\xEC\xB9\xAB\xCA\xD2WiFi"},
                                           CodecCase{"é€", "\xA8\xA6\x80"}));

TEST(Utf8ToGbk, RefusesCharactersWithoutAGbkForm) {
    // Each input must give no value at all, even when characters that do have a GBK form come
    // before the one that has none.
    for (const char* text : {"\xF0\x9F\x98\x80", "abc\xF0\x9F\x98\x80", "\xED\x95\x9C", "温度\xE2\x84\xB5"}) {
        EXPECT_FALSE(Utf8ToGbk(text).has_value()) << text;
    }
}

TEST(Utf8ToGbk, RefusesMalformedUtf8) {
    // A lead byte whose continuation is cut off, and a byte that never occurs in UTF-8, each make
    // the whole conversion fail.
    EXPECT_FALSE(Utf8ToGbk("ab\xC3").has_value());
    EXPECT_FALSE(Utf8ToGbk("\xFF").has_value());
}

TEST(GbkToUtf8, ReplacesInvalidBytesAndKeepsTheRest) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct {
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"A\x81", "A" + fffd},  // lead byte cut off at the end
        {"\xFF"
         "B",
         fffd + "B"},  // not a lead byte
        {"\x81\x30"
         "C",
         fffd + "0C"},                                 // lead byte before an ASCII byte
        {"\xCE\xC2\xFF\xB6\xC8", "温" + fffd + "度"},  // a bad byte between two characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    }
}

TEST(GbkToUtf8, ConvertsLongTexts) {
    std::string gbk;
    std::string utf8;
    // With 1000 repetitions the GBK text is 3000 bytes and the UTF-8 text 4000 bytes, since the
    // character takes two bytes in GBK and three in UTF-8.
    for (int i = 0; i < 1000; ++i) {
        gbk += "\xCE\xC2x";
        utf8 += "温x";
    }
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}

}  // namespace
