// One table of GBK cases for both codec paths: iconv on Linux, code page 936 on Windows (run under
// Wine). A case that passes on one and fails on the other means a text would read back differently
// depending on where the console runs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "params/text_codec.h"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct DecodeCase {
    const char* what;
    std::string gbk;
    std::string utf8;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.what;
}

class GbkDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(GbkDecodeTable, DecodesAlike) {
    EXPECT_EQ(GbkToUtf8(GetParam().gbk), GetParam().utf8);
}

// A code the terminal cannot show costs its lead byte one U+FFFD; the trail byte is then read on
// its own (an ASCII trail byte survives, any other is one more U+FFFD).
INSTANTIATE_TEST_SUITE_P(
    Codes, GbkDecodeTable,
    ::testing::Values(DecodeCase{"euro sign at 0x80", "\x80", "€"},
                      DecodeCase{"first GB2312 hanzi", "\xB0\xA1", "啊"},
                      DecodeCase{"last GB2312 hanzi", "\xF7\xFE", "齄"},
                      DecodeCase{"GBK/3 extension", "\x81\x40", "丂"},
                      DecodeCase{"GBK/5 symbol", "\xA8\x40", "ˊ"}, DecodeCase{"middle dot", "\xA1\xA4", "·"},
                      DecodeCase{"em dash", "\xA1\xAA", "—"},
                      DecodeCase{"compatibility ideograph", "\xFE\x4F", "\xEF\xA8\xA9"},
                      DecodeCase{"user-defined area 1, first", "\xAA\xA1", kFffd + kFffd},
                      DecodeCase{"user-defined area 1, last", "\xAF\xFE", kFffd + kFffd},
                      DecodeCase{"user-defined area 2, first", "\xF8\xA1", kFffd + kFffd},
                      DecodeCase{"user-defined area 2, last", "\xFE\xFE", kFffd + kFffd},
                      DecodeCase{"user-defined area 3, first", "\xA1\x40", kFffd + "@"},
                      DecodeCase{"user-defined area 3, last", "\xA7\xA0", kFffd + kFffd},
                      DecodeCase{"unassigned in the symbol rows", "\xA2\xAB", kFffd + kFffd},
                      DecodeCase{"unassigned after the last level-2 hanzi", "\xD7\xFA", kFffd + kFffd},
                      DecodeCase{"unassigned in row FE", "\xFE\x50", kFffd + "P"},
                      DecodeCase{"unassigned GBK/5 letter", "\xA8\xBF", kFffd + kFffd},
                      DecodeCase{"0x7F is no trail byte", "\x81\x7F", kFffd + "\x7F"},
                      DecodeCase{"0xFF is no lead byte", "\xFF", kFffd},
                      // The trail byte A1 is a lead byte itself and pairs with the next one.
                      DecodeCase{"user-defined code inside a text", "\xCE\xC2\xAA\xA1\xB6\xC8",
                                 "温" + kFffd + "《" + kFffd}));

struct EncodeCase {
    const char* what;
    std::string utf8;
    std::optional<std::string> gbk;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.what;
}

class GbkEncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(GbkEncodeTable, EncodesAlike) {
    EXPECT_EQ(Utf8ToGbk(GetParam().utf8), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, GbkEncodeTable,
    ::testing::Values(EncodeCase{"euro sign", "€", "\x80"}, EncodeCase{"GBK/3 extension", "丂", "\x81\x40"},
                      EncodeCase{"middle dot", "·", "\xA1\xA4"}, EncodeCase{"em dash", "—", "\xA1\xAA"},
                      EncodeCase{"horizontal bar", "―", "\xA8\x44"},
                      EncodeCase{"first private-use character", "\xEE\x80\x80", std::nullopt},
                      EncodeCase{"private use, user-defined area 2", "\xEE\x88\xB4", std::nullopt},
                      EncodeCase{"private use, user-defined area 3", "\xEE\x93\x86", std::nullopt},
                      EncodeCase{"private use, an unassigned code", "\xEE\x9D\xA6", std::nullopt},
                      EncodeCase{"private use inside a text", "温\xEE\x80\x80度", std::nullopt},
                      EncodeCase{"katakana middle dot", "・", std::nullopt},
                      EncodeCase{"replacement character", kFffd, std::nullopt}));

}  // namespace
