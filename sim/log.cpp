/*
 * Formats byte spans as spaced upper-case hex and writes one timestamped line per call to the
 * stream; Note always writes, Bytes writes only when verbose.
 */
#include "sim/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sim {

namespace {

// "14:03:27.125"
std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same time point as the seconds, so 14:03:27 plus 125 ms
    // prints as 14:03:27.125.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

}  // namespace

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Each byte takes two digits and a space; the first byte has no space, so the reserve is one
    // character more than needed.
    text.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

void SimLog::Note(std::string_view text) {
    m_out << TimeOfDay() << ' ' << text << std::endl;
}

void SimLog::Bytes(std::string_view label, std::span<const uint8_t> bytes) {
    if (m_verbose) {
        m_out << TimeOfDay() << ' ' << label << ' ' << Hex(bytes) << std::endl;
    }
}

}  // namespace sim
