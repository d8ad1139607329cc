#pragma once
// Stored parameter sets given from outside: a test or a demonstration presets what the terminal
// holds (values the console could never type, such as a record mode of 9) and changes it while the
// simulator runs.
//
// Payload file: one set per line, "run" or "net" then the payload in hexadecimal (34 or 178 bytes,
// white space between digits allowed); blank lines and lines starting with '#' are ignored. A set
// the file does not name is left as it is.

#include <optional>
#include <string>
#include <string_view>

#include "sim/terminal.h"

namespace sim {

struct StoredPayloads {
    std::optional<RunPayload> run;
    std::optional<NetPayload> net;
};

// Exactly `out.size()` bytes of hexadecimal, white space ignored; false with `error` otherwise.
bool ParsePayloadHex(std::string_view text, std::span<uint8_t> out, std::string& error);

// nullopt with `error` (naming the file and line) when the file cannot be read or holds a bad line.
std::optional<StoredPayloads> ReadPayloadFile(const std::string& path, std::string& error);

}  // namespace sim
