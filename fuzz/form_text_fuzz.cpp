// The form-text conversions on arbitrary text: numbers and tenths, the hexadecimal terminal
// address, GBK <-> UTF-8 and the fitting of a network text into its field.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/device_params.h"
#include "fuzz/fuzz_check.h"
#include "link/link_engine.h"
#include "params/form_text.h"
#include "params/run_params.h"
#include "params/terminal_params.h"
#include "params/text_codec.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

// Well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80             ? 1
                   : (b & 0xE0) == 0xC0 ? 2
                   : (b & 0xF0) == 0xE0 ? 3
                   : (b & 0xF8) == 0xF0 ? 4
                                        : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (t & 0x3Fu);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

void CheckNumbers(const std::string& text) {
    // The same reading as strtoll in the "C" locale, which the process keeps.
    FUZZ_CHECK(ParseLeadingInteger(text) == std::strtoll(text.c_str(), nullptr, 10) ||
               text.find('\0') != std::string::npos);
    if (const int64_t interval = ParseLeadingInteger(text); IntervalInRange(interval)) {
        FUZZ_CHECK(ParseLeadingInteger(std::to_string(interval)) == interval);
    }
    for (bool hysteresis : {false, true}) {
        const double tenths = TenthsOfText(text, hysteresis);
        if (TenthsInRange(tenths, hysteresis)) {
            FUZZ_CHECK(!hysteresis || tenths >= 0);
            FUZZ_CHECK(tenths == static_cast<int16_t>(tenths));
            // What the form shows is read back as the same value.
            FUZZ_CHECK(TenthsOfText(FormatTenths(static_cast<int16_t>(tenths)), hysteresis) == tenths);
        }
    }
    const int16_t temp = TempLimitTenths(text);
    FUZZ_CHECK(temp >= -400 && temp <= 1200);
    const int16_t hum = HumLimitTenths(text);
    FUZZ_CHECK(hum >= 0 && hum <= 999);
}

// The address edit as button 1041 reads it, with every other field valid: accepted exactly when
// the trimmed text is eight hexadecimal digits, and then as their value.
void CheckAddress(const std::string& text) {
    win::HeadlessWindow form;
    Link link;
    TerminalParams terminal;
    ResetDeviceParams(terminal);
    form.SetComboCount(IDC_RECORD_MODE, 4);
    for (int id : {IDC_LOGIN_INTERVAL, IDC_HEARTBEAT_INTERVAL, IDC_UPLOAD_INTERVAL, IDC_RECORD_INTERVAL,
                   IDC_TEMP_UPPER, IDC_TEMP_LOWER, IDC_TEMP_HYSTERESIS, IDC_TEMP_DEVIATION, IDC_HUM_UPPER,
                   IDC_HUM_LOWER, IDC_HUM_HYSTERESIS, IDC_HUM_DEVIATION}) {
        form.SetText(id, "1");
    }
    form.SetText(IDC_TERMINAL_ADDRESS, text);
    OnConfigureRunParams(form, link, terminal, true);
    const std::string trimmed(TrimBlanks(text));
    bool hex = trimmed.size() == 8;
    for (char c : trimmed) {
        hex = hex && HexDigitValue(c) <= 0xF;
    }
    FUZZ_CHECK(form.Boxes().empty() == hex);
    FUZZ_CHECK((link.Requests() == REQ_WRITE_RUN) == hex);
    if (hex) {
        FUZZ_CHECK(terminal.RunParams.terminalAddress == std::strtoul(trimmed.c_str(), nullptr, 16));
        FUZZ_CHECK(FormatAddress(terminal.RunParams.terminalAddress).size() == 8);
    }
}

void CheckCodec(const std::string& text, size_t width) {
    const std::string utf8 = GbkToUtf8(text);
    FUZZ_CHECK(ValidUtf8(utf8));
    if (auto gbk = Utf8ToGbk(text)) {
        FUZZ_CHECK(ValidUtf8(text));
        FUZZ_CHECK(GbkToUtf8(*gbk) == text);
    }
    // Never more than the width, never half a character: what goes out reads back as the start
    // of the trimmed text.
    const std::string field = GbkField(text, width);
    FUZZ_CHECK(field.size() <= width);
    FUZZ_CHECK(TrimBlanks(text).substr(0, GbkToUtf8(field).size()) == GbkToUtf8(field));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto part = input.ConsumeIntegralInRange<int>(0, 2);
    const auto width = input.ConsumeIntegralInRange<size_t>(0, 70);
    const std::string text = input.ConsumeRemainingBytesAsString();
    switch (part) {
        case 0:
            CheckNumbers(text);
            break;
        case 1:
            CheckAddress(text);
            break;
        default:
            CheckCodec(text, width);
            break;
    }
    return 0;
}
