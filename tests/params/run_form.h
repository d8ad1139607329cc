#pragma once
// A running-parameter form that downloads as it stands, over a RunParams that a read filled.

#include <array>
#include <cstdint>

#include "tests/params/params_fixture.h"

class RunFormTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        // As after a read of a terminal with these values.
        const std::array<uint8_t, RUN_PAYLOAD_SIZE> payload = {
            0x3C, 0x00, 0x2C, 0x01, 0x10, 0x0E, 0x01, 0xEF, 0xCD, 0xAB, 0xFF, 0x00,
            0xFB, 0xFF, 0x05, 0x00, 0x00, 0x80, 0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00,
            0xFF, 0x7F, 0x01, 0x00, 0x00, 0x01, 0x0F, 0x00, 0x02, 0x01};
        ASSERT_TRUE(DecodeRunParams(terminal, form, payload.data(), payload.size()));
        before = RunData();
    }

    // The data field of the download the form queues, which must be queued.
    std::vector<uint8_t> Configure() {
        OnConfigureRunParams(form, link, terminal, true);
        EXPECT_TRUE(form.Boxes().empty());
        EXPECT_EQ(Requests(), REQ_WRITE_RUN);
        return RunData();
    }

    // A refused form: one box, no request, RunParams as the read left it.
    void ExpectRefused(const char* text, const char* caption) {
        OnConfigureRunParams(form, link, terminal, true);
        auto boxes = form.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].icon, win::Icon::Warning);
        EXPECT_EQ(Requests(), 0u);
        EXPECT_EQ(RunData(), before);
    }

    std::vector<uint8_t> before;
};
