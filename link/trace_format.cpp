// The trace's one line format, shared by the console's trace window and the batch tool.

#include <cstdio>

#include "link/commands.h"
#include "link/local_time.h"
#include "link/trace.h"

// Every enumerator has its own case; a value outside them leaves the switch and is shown as "-".
const char* TraceVerdictToken(TraceVerdict verdict) {
    switch (verdict) {
        case TraceVerdict::Good:
            return "good";
        case TraceVerdict::BadChecksum:
            return "bad-checksum";
        case TraceVerdict::BadEnd:
            return "bad-end";
        case TraceVerdict::WrongAddress:
            return "wrong-address";
        case TraceVerdict::WrongTag:
            return "wrong-tag";
        case TraceVerdict::UnknownCommand:
            return "unknown-command";
        case TraceVerdict::BadSecondStart:
            return "bad-second-start";
        case TraceVerdict::Incomplete:
            return "incomplete";
        case TraceVerdict::Noise:
            return "noise";
    }
    return "-";
}

const char* TraceCommandName(const TraceRecord& record) {
    // Noise is never named after a command, even when it starts with the start byte; a record must
    // also reach DATA[0] to be looked up.
    if (record.verdict == TraceVerdict::Noise || record.size <= FRAME_DATA_OFFSET ||
        record.bytes[0] != FRAME_START) {
        return "-";
    }
    const CommandInfo* command = CommandByCode(record.bytes[FRAME_DATA_OFFSET]);
    return command != nullptr ? command->name : "-";
}

std::string FormatTraceLine(const TraceRecord& record) {
    using namespace std::chrono;
    const auto sinceEpoch = record.time.time_since_epoch();
    // The part of a second left after flooring to whole seconds, e.g. a time 7.125 s past a minute
    // gives 125.
    const auto millis = duration_cast<milliseconds>(sinceEpoch - floor<seconds>(sinceEpoch)).count();
    const std::time_t whole = system_clock::to_time_t(floor<std::chrono::seconds>(record.time));
    // Kept as the stamp when ToLocalTime fails, so the line keeps the same columns.
    char stamp[32] = "0000-00-00T00:00:00";
    std::tm local{};
    if (ToLocalTime(whole, local)) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    }
    char head[96];
    std::snprintf(head, sizeof head, "%s.%03d %s %u %s %s", stamp, static_cast<int>(millis),
                  record.direction == TraceDirection::Tx ? "tx" : "rx", static_cast<unsigned>(record.size),
                  TraceCommandName(record), TraceVerdictToken(record.verdict));
    std::string line = head;
    // Each byte adds three characters: a space and two hexadecimal digits, or "**".
    line.reserve(line.size() + 3 * record.size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < record.size; ++i) {
        line += ' ';
        // A masked byte is stored as 0, so the mask bit, not the value, decides that it shows as
        // "**".
        if (record.masked.test(i)) {
            line += "**";
        } else {
            line += kHex[record.bytes[i] >> 4];
            line += kHex[record.bytes[i] & 0x0F];
        }
    }
    return line;
}
