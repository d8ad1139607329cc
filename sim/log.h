#pragma once
// The simulator's diagnostics: one line each, with the time of day, on a stream (stderr in the
// program). Frames in hex only when verbose.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace sim {

// "68 88 88 ..."
std::string Hex(std::span<const uint8_t> bytes);

class SimLog {
public:
    SimLog(std::ostream& out, bool verbose) : m_out(out), m_verbose(verbose) {}

    void Note(std::string_view text);
    // `label` is "rx", "tx" or the like.
    void Bytes(std::string_view label, std::span<const uint8_t> bytes);

private:
    std::ostream& m_out;
    bool m_verbose;
};

}  // namespace sim
