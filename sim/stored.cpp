/*
 * Turns the payload file into stored parameter sets: ReadPayloadFile picks the set each line names
 * and has ParsePayloadHex fill that fixed-size array from the rest of the line. Any bad line ends
 * the read with an error naming file and line, so nothing partial is returned.
 */
#include "sim/stored.h"

#include <fstream>

namespace sim {

namespace {

// Value of a hexadecimal digit of either case; -1 marks any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool ParsePayloadHex(std::string_view text, std::span<uint8_t> out, std::string& error) {
    size_t digits = 0;
    for (char c : text) {
        if (IsSpace(c)) {
            continue;
        }
        const int value = HexValue(c);
        if (value < 0) {
            error = std::string("'") + c + "' is not a hexadecimal digit";
            return false;
        }
        // Checked before writing, so surplus digits fail at once: for a two-byte output the fifth
        // digit stops here.
        if (digits / 2 >= out.size()) {
            error = "more than " + std::to_string(out.size()) + " bytes";
            return false;
        }
        uint8_t& byte = out[digits / 2];
        // Even digits set the high nibble and clear the low one, odd digits OR in the low one:
        // "A1" gives 0xA0, then 0xA1.
        byte = static_cast<uint8_t>(digits % 2 == 0 ? value << 4 : byte | value);
        ++digits;
    }
    // Three digits for two bytes report "1 and a half bytes, 2 needed".
    if (digits != 2 * out.size()) {
        error = std::to_string(digits / 2) + (digits % 2 != 0 ? " and a half" : "") + " bytes, " +
                std::to_string(out.size()) + " needed";
        return false;
    }
    return true;
}

std::optional<StoredPayloads> ReadPayloadFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the payload file " + path;
        return std::nullopt;
    }
    StoredPayloads stored;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = line;
        const size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || text[first] == '#') {
            continue;
        }
        const std::string_view rest = text.substr(first);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::string problem;
        // The keyword needs white space after it, which substr(4) skips; a later line of the same
        // kind replaces the earlier one.
        if (rest.starts_with("run") && rest.size() > 3 && IsSpace(rest[3])) {
            stored.run.emplace();
            if (!ParsePayloadHex(rest.substr(4), *stored.run, problem)) {
                error = where + "run payload: " + problem;
                return std::nullopt;
            }
        } else if (rest.starts_with("net") && rest.size() > 3 && IsSpace(rest[3])) {
            stored.net.emplace();
            if (!ParsePayloadHex(rest.substr(4), *stored.net, problem)) {
                error = where + "net payload: " + problem;
                return std::nullopt;
            }
        } else {
            error = where + "expected 'run HEX' or 'net HEX'";
            return std::nullopt;
        }
    }
    return stored;
}

}  // namespace sim
