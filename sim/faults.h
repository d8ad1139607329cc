#pragma once
// Fault switches: ways for the terminal to answer wrongly, for tests and demonstrations.
//
// Written NAME[:COMMAND][:COUNT]. A fault without COMMAND applies to the replies to every
// command, one with COMMAND only to the replies to that command; without COUNT it applies to all
// such replies, with COUNT to the next COUNT of them. Several faults may apply to one reply; they
// act in the order data, frame, delivery (for example noise before a split, duplicated reply).
// Requests that get no answer at all (unknown, malformed, during a restart) use up no count.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/output.h"

namespace sim {

enum class FaultKind {
    Silent,     // no reply
    Late,       // the reply comes after the late delay (past the console's time-out)
    Checksum,   // checksum byte wrong
    Address,    // address bytes not 88 x 6 (checksum right for them)
    Tag,        // DATA[1] not 0xEB
    Code,       // DATA[0] a code no command has
    Split,      // the frame in random pieces with small random gaps
    Noise,      // random bytes other than 0x68 before the frame
    Noise68,    // random bytes before the frame, with 0x68 and partial headers among them
    Duplicate,  // the frame twice
    Other,      // the reply of another command: 0F EB, or 01 EB to CMD_0F
    Short,      // read-run / read-net only: the payload cut to half
    Refuse,     // write-run / write-net only: result 0, nothing stored
    Vanish,     // instead of replying, close the line: the device path disappears
};
inline constexpr size_t kFaultKinds = static_cast<size_t>(FaultKind::Vanish) + 1;

struct FaultSpec {
    FaultKind kind = FaultKind::Silent;
    std::optional<uint8_t> command;  // nullopt: every command
    std::optional<unsigned> count;   // nullopt: every reply
};

std::string_view FaultName(FaultKind kind);
// One line per fault for the usage text.
std::string FaultHelp();

// nullopt and `error` set when the text is not a valid fault.
[[nodiscard]] std::optional<FaultSpec> ParseFault(std::string_view text, std::string& error);

class FaultSet {
public:
    bool Has(FaultKind kind) const { return (m_bits >> static_cast<unsigned>(kind)) & 1u; }
    void Add(FaultKind kind) { m_bits |= 1u << static_cast<unsigned>(kind); }
    bool Empty() const { return m_bits == 0; }
    // "checksum, split"
    std::string Names() const;

private:
    uint32_t m_bits = 0;
};

class FaultPlan {
public:
    explicit FaultPlan(std::vector<FaultSpec> specs) : m_specs(std::move(specs)) {}
    // The faults for the reply to `command`; their counts are used up.
    FaultSet Take(uint8_t command);

private:
    std::vector<FaultSpec> m_specs;
};

// The --fault-mix draw: adds each fault that applies to the reply to `command`, but Vanish, with
// the given probability. Draws for every such kind in order, so a seed repeats the same faults.
void AddMixedFaults(FaultSet& set, uint8_t command, double probability, std::mt19937& random);

// The reply DATA after the faults Other, Short, Code and Tag.
void CorruptData(const FaultSet& faults, uint8_t requestCode, std::vector<uint8_t>& data);
// The reply frame around DATA after the faults Address and Checksum.
std::vector<uint8_t> BuildReplyFrame(const FaultSet& faults, const std::vector<uint8_t>& data);
// How the frame goes out after the faults Late, Noise, Noise68, Split and Duplicate.
Transmission Deliver(const FaultSet& faults, const std::vector<uint8_t>& frame, Clock::time_point now,
                     std::chrono::milliseconds lateDelay, std::mt19937& random);

}  // namespace sim
