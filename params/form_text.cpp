/*
 * Converts between the form's UTF-8 texts and parameter values without depending on the process
 * locale. Parsing skips blanks and a sign itself and hands only the digits to from_chars, so the
 * sign is applied last. OutOfRangeMagnitude decides whether an out-of-range number overflowed or
 * underflowed. The tenths and limit helpers build on ParseLeadingNumber. GbkField encodes one
 * UTF-8 sequence at a time so it can stop between characters. An atomic flag holds the check
 * language for every thread.
 */
#include "params/form_text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "params/text_codec.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// Index of the first character after leading blanks and an optional sign; negative tells the sign.
size_t SkipBlanksAndSign(std::string_view text, bool& negative) {
    // For all-blank text find_first_not_of gives npos; the min turns that into the text's size, so
    // the index never runs past the end.
    size_t i = std::min(text.find_first_not_of(kBlanks), text.size());
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

// from_chars reports overflow and underflow alike; the decimal exponent of the number tells
// which one it was. number matches digits[.digits][e[sign]digits].
double OutOfRangeMagnitude(std::string_view number) {
    // The clamp keeps the later addition of the digit count from overflowing int64_t, even when
    // ParseLeadingInteger has saturated.
    constexpr int64_t kExponentLimit = 1000000000;
    // Without an exponent e stays npos, so the mantissa below is the whole number.
    size_t e = number.find_first_of("eE");
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        exponent = std::clamp(ParseLeadingInteger(number.substr(e + 1)), -kExponentLimit, kExponentLimit);
    }
    std::string_view mantissa = number.substr(0, e);
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::string_view whole = mantissa.substr(0, point);
    size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) {
        // The integer digits after leading zeros raise the exponent: "12345e308" has a whole part
        // of 5 digits, so 308 + 4 = 312, which overflows.
        exponent += static_cast<int64_t>(whole.size() - lead) - 1;
    } else {
        std::string_view fraction = mantissa.substr(std::min(point + 1, mantissa.size()));
        // With no nonzero integer digit the leading zeros of the fraction lower it: "0.00012e-400"
        // gives -400 - (3 + 1) = -404, which underflows.
        exponent -= static_cast<int64_t>(std::min(fraction.find_first_not_of('0'), fraction.size())) + 1;
    }
    // A number with an exponent of zero always fits a double, so any positive exponent means
    // overflow and anything else means underflow.
    return exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Length of the UTF-8 sequence that starts with this byte; 1 for a byte that starts none.
size_t Utf8SequenceLength(unsigned char lead) {
    // Bytes 0xF8..0xFF and continuation bytes 0x80..0xBF start no sequence and count as 1, so a
    // walk always moves forward.
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead <= 0xEF ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // Once a non-blank has been found, find_last_not_of cannot return npos.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

int64_t ParseLeadingInteger(std::string_view text) {
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, negative);
    uint64_t magnitude = 0;
    // The sign was consumed by SkipBlanksAndSign, and from_chars into an unsigned type takes no
    // sign, so "--5" ends here as invalid_argument and gives 0.
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    if (ec == std::errc::invalid_argument) {
        return 0;
    }
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    // 9223372036854775808 passes kMax and saturates. With a minus sign that is exactly the
    // minimum, so the result is still correct.
    if (ec == std::errc::result_out_of_range || magnitude > kMax) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    int64_t value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
}

double ParseLeadingNumber(std::string_view text) {
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, negative);
    // from_chars takes a minus sign of its own; a second sign means there is no number.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') {
        return 0.0;
    }
    const char* first = text.data() + i;
    double value = 0.0;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec == std::errc::invalid_argument || std::isnan(value)) {
        return 0.0;
    }
    if (ec == std::errc::result_out_of_range) {
        // Only the characters from_chars consumed are passed, so trailing text cannot be mistaken
        // for an exponent.
        value = OutOfRangeMagnitude(std::string_view(first, static_cast<size_t>(end - first)));
    }
    return negative ? -value : value;
}

bool IntervalInRange(int64_t value) {
    return value >= 0 && value <= 0xFFFF;
}

double TenthsOfText(std::string_view text, bool hysteresis) {
    // "25.55" gives 255.5, truncated to 255; "-1.29" gives -12.9, truncated to -12.
    double tenths = std::trunc(ParseLeadingNumber(text) * 10.0);
    return hysteresis && tenths < 0.0 ? 0.0 : tenths;
}

bool TenthsInRange(double tenths, bool hysteresis) {
    return tenths >= (hysteresis ? 0.0 : -32768.0) && tenths <= 32767.0;
}

std::string FormatTenths(int16_t tenths) {
    // Widening to int before negating keeps -32768 from overflowing. The sign is written
    // separately because -5 / 10 is 0, which would print without it.
    int magnitude = tenths < 0 ? -static_cast<int>(tenths) : tenths;
    char text[16];
    std::snprintf(text, sizeof text, tenths < 0 ? "-%d.%01d" : "%d.%01d", magnitude / 10, magnitude % 10);
    return text;
}

std::string FormatAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", static_cast<unsigned>(address >> 24),
                  static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return text;
}

int16_t TempLimitTenths(std::string_view text) {
    // Clamping before the cast keeps the int16_t conversion in range, infinities included: "-50"
    // gives -500, clamped to -400.
    double tenths = std::clamp(ParseLeadingNumber(text) * 10.0, -400.0, 1200.0);
    return static_cast<int16_t>(std::trunc(tenths));
}

int16_t HumLimitTenths(std::string_view text) {
    // fabs reads "-12.3" as 123; an infinity is capped to 999 like any large value.
    double tenths = std::fabs(std::trunc(ParseLeadingNumber(text) * 10.0));
    return static_cast<int16_t>(std::min(tenths, 999.0));
}

std::string GbkField(std::string_view utf8, size_t width) {
    std::string_view text = TrimBlanks(utf8);
    std::string field;
    size_t i = 0;
    while (i < text.size()) {
        size_t length = std::min(Utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        std::optional<std::string> encoded = Utf8ToGbk(text.substr(i, length));
        // A character that does not fit whole within width also stops the walk: at width 5, "abcd"
        // followed by a two-byte character keeps "abcd".
        if (!encoded || field.size() + encoded->size() > width) {
            break;
        }
        field += *encoded;
        i += length;
    }
    return field;
}

namespace {

// Atomic, so the language may be set on one thread and read on any other.
std::atomic<bool> g_checksInEnglish{false};

}  // namespace

void SetCheckLanguage(CheckLanguage language) {
    g_checksInEnglish.store(language == CheckLanguage::English);
}

CheckLanguage CurrentCheckLanguage() {
    return g_checksInEnglish.load() ? CheckLanguage::English : CheckLanguage::Chinese;
}
