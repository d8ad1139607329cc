// Random replies shown in the form and sent back unedited must come back byte for byte.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "params/net_params.h"
#include "params/text_codec.h"
#include "tests/params/params_fixture.h"

namespace {

TEST_F(ParamsTest, RandomRunPayloadsComeBackUnchanged) {
    std::mt19937 rng(20240611);
    for (int i = 0; i < 500; ++i) {
        std::array<uint8_t, RUN_PAYLOAD_SIZE> payload;
        for (uint8_t& b : payload) {
            b = static_cast<uint8_t>(rng());
        }
        // Only what the form can hold: no negative hysteresis, enables and flag 0 or 1, a mode in
        // the list of four or none.
        payload[15] &= 0x7F;
        payload[23] &= 0x7F;
        for (size_t k : {26, 27, 28, 29, 33}) {
            payload[k] &= 1;
        }
        if (payload[32] > 3) {
            payload[32] = 0xFF;
        }
        ASSERT_TRUE(DecodeRunParams(terminal, form, payload.data(), payload.size()));
        OnConfigureRunParams(form, link, terminal, true);
        ASSERT_TRUE(form.Boxes().empty()) << form.Boxes()[0].text;
        std::vector<uint8_t> data = RunData();
        ASSERT_EQ(std::vector<uint8_t>(data.begin() + 2, data.begin() + 2 + RUN_PAYLOAD_SIZE),
                  std::vector<uint8_t>(payload.begin(), payload.end()))
            << "iteration " << i;
    }
}

std::string Utf8Of(char32_t c) {
    std::string out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// GBK text of at most width bytes: visible ASCII and CJK ideographs (all of U+4E00..U+9FA5 are
// in GBK), no blank at either end and no zero byte.
std::string RandomGbkText(std::mt19937& rng, size_t width) {
    size_t length = rng() % (width + 1);
    std::string gbk;
    for (;;) {
        std::string next;
        if (rng() % 2 == 0) {
            next = static_cast<char>(0x21 + rng() % 94);
        } else {
            next = Utf8ToGbk(Utf8Of(static_cast<char32_t>(0x4E00 + rng() % (0x9FA6 - 0x4E00)))).value();
        }
        if (gbk.size() + next.size() > length) {
            return gbk;
        }
        gbk += next;
    }
}

TEST_F(ParamsTest, RandomNetPayloadsComeBackUnchanged) {
    struct {
        size_t offset;
        size_t width;
    } texts[] = {{0, 64}, {64, 5}, {69, 64}, {133, 32}};
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        std::array<uint8_t, NET_PAYLOAD_SIZE> payload{};
        for (const auto& t : texts) {
            std::string text = RandomGbkText(rng, t.width);
            std::copy(text.begin(), text.end(), payload.begin() + static_cast<long>(t.offset));
        }
        payload[165] = static_cast<uint8_t>(rng() % 2);
        for (size_t k = 166; k < NET_PAYLOAD_SIZE; ++k) {
            payload[k] = static_cast<uint8_t>(rng());
        }
        ASSERT_TRUE(DecodeNetParams(terminal, form, payload.data(), payload.size()));
        ASSERT_TRUE(ValidateNetForm(form));
        std::array<uint8_t, NET_WRITE_DATA_SIZE> data{};
        ASSERT_EQ(BuildWriteNetData(form, data.data()), NET_WRITE_DATA_SIZE);
        ASSERT_EQ(std::vector<uint8_t>(data.begin() + 2, data.end()),
                  std::vector<uint8_t>(payload.begin(), payload.end()))
            << "iteration " << i;
    }
}

}  // namespace
