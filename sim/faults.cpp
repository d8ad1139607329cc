/*
 * Fault switches are parsed from text against a table of kinds, names and help lines, and then
 * used up reply by reply. FaultPlan::Take picks the specs that match a command and counts them
 * down, and AddMixedFaults adds random kinds to the same FaultSet. A reply then passes
 * CorruptData, BuildReplyFrame and Deliver in that order, and each applies only its own kinds from
 * the set.
 */
#include "sim/faults.h"

#include <algorithm>
#include <charconv>

namespace sim {

namespace {

// One row of the fault table: the kind, the name used in fault text and in Names(), and its help
// line.
struct FaultInfo {
    FaultKind kind;
    std::string_view name;
    std::string_view help;
};

// Rows are in FaultKind order because FaultName indexes this table by the enum value; Names,
// FaultHelp and AddMixedFaults walk it in this order too.
constexpr FaultInfo kFaults[] = {
    {FaultKind::Silent, "silent", "no reply"},
    {FaultKind::Late, "late", "the reply after --late-ms"},
    {FaultKind::Checksum, "checksum", "a wrong checksum byte"},
    {FaultKind::Address, "address", "last address byte 0x89, not 0x88 (checksum right for it)"},
    {FaultKind::Tag, "tag", "DATA[1] 0x00, not the tag 0xEB"},
    {FaultKind::Code, "code", "reply code 0x7e, which no command has"},
    {FaultKind::Split, "split", "the frame in random pieces of 1-12 bytes, 1-20 ms apart"},
    {FaultKind::Noise, "noise", "1-8 random bytes other than 0x68 before the frame"},
    {FaultKind::Noise68, "noise68", "random bytes, lone 0x68 and partial headers before the frame"},
    {FaultKind::Duplicate, "duplicate", "the frame twice"},
    {FaultKind::Other, "other", "the reply of another command: 0F EB (01 EB to 0f)"},
    {FaultKind::Short, "short", "read-run, read-net only: the payload cut to half"},
    {FaultKind::Refuse, "refuse", "write-run, write-net only: result 0, nothing stored"},
    {FaultKind::Vanish, "vanish", "close the line instead of replying, then exit"},
};

constexpr uint8_t kUnknownCode = 0x7E;
constexpr uint8_t kWrongTag = 0x00;
constexpr uint8_t kWrongAddressByte = 0x89;
constexpr int kMaxNoise = 8;
constexpr int kMaxNoisePieces = 4;
constexpr int kMaxPiece = 12;
constexpr int kMaxGapMs = 20;

// Short and Refuse mean something only for the parameter reads and downloads.
bool AppliesTo(FaultKind kind, uint8_t command) {
    // Every other kind applies to the replies to every command.
    switch (kind) {
        case FaultKind::Short:
            return command == CMD_READ_RUN || command == CMD_READ_NET;
        case FaultKind::Refuse:
            return command == CMD_WRITE_RUN || command == CMD_WRITE_NET;
        default:
            return true;
    }
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both ends are inclusive, so RandomIn(random, 1, 12) can return 12.
int RandomIn(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Appends the frame as consecutive pieces of 1 to kMaxPiece bytes. Only a piece that starts the
// whole transmission goes out without a gap.
void AddSplit(const std::vector<uint8_t>& frame, bool first, std::mt19937& random, Transmission& out) {
    size_t at = 0;
    while (at < frame.size()) {
        size_t left = frame.size() - at;
        // The first piece is never the whole frame, so there are always at least two.
        size_t most = std::min<size_t>(kMaxPiece, at == 0 ? left - 1 : left);
        // A 14-byte frame might give a first piece of 12 (at most 12), then one of 1 or 2. For a
        // one-byte frame most is 0, and max keeps the range valid at 1 to 1.
        size_t size = static_cast<size_t>(RandomIn(random, 1, static_cast<int>(std::max<size_t>(most, 1))));
        std::chrono::milliseconds gap{(first && at == 0) ? 0 : RandomIn(random, 1, kMaxGapMs)};
        out.segments.push_back({gap,
                                {frame.begin() + static_cast<std::ptrdiff_t>(at),
                                 frame.begin() + static_cast<std::ptrdiff_t>(at + size)}});
        at += size;
    }
}

// Power-up garbage, a boot message, a half frame after plugging in: pieces of random bytes (0x68
// among them), lone start bytes, and the first 1-9 bytes of a frame header with a random L.
Segment Noise68(std::mt19937& random) {
    Segment noise;
    for (int piece = RandomIn(random, 1, kMaxNoisePieces); piece > 0; --piece) {
        // Each piece is, with equal chance, a run of random bytes, a lone start byte or the start
        // of a header.
        switch (RandomIn(random, 0, 2)) {
            case 0:
                for (int i = RandomIn(random, 1, kMaxNoise); i > 0; --i) {
                    noise.bytes.push_back(static_cast<uint8_t>(RandomIn(random, 0, 255)));
                }
                break;
            case 1:
                noise.bytes.push_back(FRAME_START);
                break;
            default: {
                // The header has start bytes, the address, the reply control byte and a random L,
                // as a real reply would. Only its first 1 to FRAME_HEADER_SIZE - 1 bytes go out,
                // so it is never a complete header.
                uint8_t header[FRAME_HEADER_SIZE] = {FRAME_START};
                std::fill(header + FRAME_ADDRESS_OFFSET, header + FRAME_ADDRESS_OFFSET + FRAME_ADDRESS_SIZE,
                          FRAME_ADDRESS_BYTE);
                header[FRAME_START2_OFFSET] = FRAME_START;
                header[FRAME_CONTROL_OFFSET] = CTRL_REPLY;
                header[FRAME_LENGTH_OFFSET] = static_cast<uint8_t>(RandomIn(random, 0, 255));
                const int length = RandomIn(random, 1, static_cast<int>(FRAME_HEADER_SIZE) - 1);
                noise.bytes.insert(noise.bytes.end(), header, header + length);
                break;
            }
        }
    }
    return noise;
}

}  // namespace

std::string_view FaultName(FaultKind kind) {
    return kFaults[static_cast<size_t>(kind)].name;
}

std::string FaultHelp() {
    std::string text;
    for (const auto& f : kFaults) {
        text +=
            "  " + std::string(f.name) + std::string(12 - f.name.size(), ' ') + std::string(f.help) + "\n";
    }
    return text;
}

std::optional<FaultSpec> ParseFault(std::string_view text, std::string& error) {
    // Splits on every colon and keeps empty parts: "silent:" gives {"silent", ""}.
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    const std::string quoted = "'" + std::string(text) + "'";
    if (parts.size() > 3) {
        error = "fault " + quoted + " has more than NAME:COMMAND:COUNT";
        return std::nullopt;
    }
    auto info = std::find_if(std::begin(kFaults), std::end(kFaults),
                             [&](const FaultInfo& f) { return f.name == parts[0]; });
    if (info == std::end(kFaults)) {
        error = "unknown fault '" + std::string(parts[0]) + "' (see --help)";
        return std::nullopt;
    }
    FaultSpec fault;
    fault.kind = info->kind;
    // NAME:COUNT is told from NAME:COMMAND by the digits; no command name is a number.
    const bool countLast = parts.size() == 3 || (parts.size() == 2 && IsDigits(parts[1]));
    const bool hasCommand = parts.size() == 3 || (parts.size() == 2 && !countLast);
    if (hasCommand) {
        fault.command = CommandByName(parts[1]);
        if (!fault.command) {
            error = "unknown command '" + std::string(parts[1]) + "' in fault " + quoted +
                    " (connect, read-run, write-run, 0f, read-net, write-net, work-mode)";
            return std::nullopt;
        }
    }
    if (countLast) {
        const std::string_view part = parts.back();
        unsigned count = 0;
        // IsDigits rejects a sign or an empty part, from_chars reports a value too large for
        // unsigned, and the end check rejects trailing text. A count of 0, as in "silent:0", is
        // refused.
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), count);
        if (!IsDigits(part) || ec != std::errc() || end != part.data() + part.size() || count == 0) {
            error = "bad count '" + std::string(part) + "' in fault " + quoted + " (a whole number from 1)";
            return std::nullopt;
        }
        fault.count = count;
    }
    // A fault without COMMAND is not checked here; Take skips it for the commands it does not
    // apply to.
    if (fault.command && !AppliesTo(fault.kind, *fault.command)) {
        error = "fault " + quoted + ": " + std::string(info->name) + " applies only to " +
                (fault.kind == FaultKind::Short ? "read-run and read-net" : "write-run and write-net");
        return std::nullopt;
    }
    return fault;
}

std::string FaultSet::Names() const {
    std::string names;
    for (const auto& f : kFaults) {
        if (Has(f.kind)) {
            names += (names.empty() ? "" : ", ") + std::string(f.name);
        }
    }
    return names;
}

// A spec is skipped when its count is used up, its command differs, or its kind does not apply.
// Each spec that matches adds its kind and loses one from its count, so two specs of one kind both
// count down on the same reply.
FaultSet FaultPlan::Take(uint8_t command) {
    FaultSet set;
    for (auto& fault : m_specs) {
        if ((fault.count && *fault.count == 0) || (fault.command && *fault.command != command) ||
            !AppliesTo(fault.kind, command)) {
            continue;
        }
        set.Add(fault.kind);
        if (fault.count) {
            --*fault.count;
        }
    }
    return set;
}

void AddMixedFaults(FaultSet& set, uint8_t command, double probability, std::mt19937& random) {
    std::bernoulli_distribution draw(probability);
    for (const auto& f : kFaults) {
        // Because of short-circuiting, the draw happens only for kinds that pass the first two
        // tests, so a kind that does not apply uses no random number.
        if (f.kind != FaultKind::Vanish && AppliesTo(f.kind, command) && draw(random)) {
            set.Add(f.kind);
        }
    }
}

void CorruptData(const FaultSet& faults, uint8_t requestCode, std::vector<uint8_t>& data) {
    // Other replaces DATA with a two-byte reply, so the Short check below sees CMD_0F or
    // CMD_WORK_MODE and leaves it alone.
    if (faults.Has(FaultKind::Other)) {
        data = {requestCode == CMD_0F ? CMD_WORK_MODE : CMD_0F, DATA_TAG};
    }
    if (faults.Has(FaultKind::Short) && (data[0] == CMD_READ_RUN || data[0] == CMD_READ_NET)) {
        // Keeps the code and tag bytes and half the rest, rounded down: 2 + 11 bytes become 2 + 5.
        data.resize(2 + (data.size() - 2) / 2);
    }
    // Code and Tag run last, so they overwrite even Other's bytes. They write data[0] and data[1],
    // so DATA must hold at least two bytes.
    if (faults.Has(FaultKind::Code)) {
        data[0] = kUnknownCode;
    }
    if (faults.Has(FaultKind::Tag)) {
        data[1] = kWrongTag;
    }
}

std::vector<uint8_t> BuildReplyFrame(const FaultSet& faults, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame(data.size() + FRAME_OVERHEAD);
    EncodeFrame(CTRL_REPLY, data.data(), static_cast<uint8_t>(data.size()), frame.data());
    const size_t checksumAt = FRAME_DATA_OFFSET + data.size();
    if (faults.Has(FaultKind::Address)) {
        // The checksum is recomputed over everything before it, so the only check that fails is
        // the address check.
        frame[FRAME_ADDRESS_OFFSET + FRAME_ADDRESS_SIZE - 1] = kWrongAddressByte;
        frame[checksumAt] = Checksum8(frame.data(), static_cast<uint16_t>(checksumAt));
    }
    if (faults.Has(FaultKind::Checksum)) {
        // This runs after Address, so when both apply the frame fails both checks; the increment
        // wraps 0xFF to 0x00.
        ++frame[checksumAt];
    }
    return frame;
}

Transmission Deliver(const FaultSet& faults, const std::vector<uint8_t>& frame, Clock::time_point now,
                     std::chrono::milliseconds lateDelay, std::mt19937& random) {
    Transmission out;
    // Late moves only the due time of the whole transmission; without it the reply is due at
    // `now`.
    out.due = now + (faults.Has(FaultKind::Late) ? lateDelay : std::chrono::milliseconds{0});
    if (faults.Has(FaultKind::Noise)) {
        Segment noise;
        for (int i = RandomIn(random, 1, kMaxNoise); i > 0; --i) {
            // Any byte but the start byte, which would begin a false frame.
            uint8_t b = static_cast<uint8_t>(RandomIn(random, 0, 254));
            noise.bytes.push_back(b >= FRAME_START ? static_cast<uint8_t>(b + 1) : b);
        }
        out.segments.push_back(std::move(noise));
    }
    if (faults.Has(FaultKind::Noise68)) {
        out.segments.push_back(Noise68(random));
    }
    // Noise goes before both copies, and with Split each copy is split on its own.
    const int copies = faults.Has(FaultKind::Duplicate) ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
        if (faults.Has(FaultKind::Split)) {
            // `first` is true only when no segment comes before this copy, so a duplicate's second
            // copy waits before its first piece.
            AddSplit(frame, out.segments.empty(), random, out);
        } else {
            out.segments.push_back({std::chrono::milliseconds{0}, frame});
        }
    }
    return out;
}

}  // namespace sim
