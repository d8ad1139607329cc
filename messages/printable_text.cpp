#include "messages/printable_text.h"

#include <cstdint>

namespace cli {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at` (no overlong forms, no
// surrogates, at most U+10FFFF), 0 when none does.
size_t SequenceAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(at + i < text.size() ? text[at + i] : 0); };
    const uint8_t lead = byte(0);
    const size_t size = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
    uint32_t value = size == 1 ? lead : lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (byte(i) & 0x3F);
    }
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (size == 0 || value < kLeast[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return size;
}

bool IsControl(std::string_view sequence) {
    const auto first = static_cast<uint8_t>(sequence[0]);
    // C1 (U+0080..U+009F) is C2 80..C2 9F; a terminal may take U+009B as the start of a sequence.
    return first < 0x20 || first == 0x7F ||
           (sequence.size() == 2 && first == 0xC2 && static_cast<uint8_t>(sequence[1]) < 0xA0);
}

void Escape(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        out += {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
    }
}

}  // namespace

std::string PrintableText(std::string_view outside) {
    std::string out;
    out.reserve(outside.size());
    for (size_t at = 0; at < outside.size();) {
        const size_t size = SequenceAt(outside, at);
        const std::string_view sequence = outside.substr(at, size == 0 ? 1 : size);
        if (size == 0 || IsControl(sequence)) {
            Escape(out, sequence);
        } else {
            out += sequence;
        }
        at += sequence.size();
    }
    return out;
}

}  // namespace cli
