#include "sim/options.h"

#include <charconv>
#include <string_view>

namespace sim {

namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::optional<uint8_t> ParseMode(std::string_view text) {
    if (text == "work") {
        return MODE_WORK;
    }
    if (text == "config") {
        return MODE_CONFIG;
    }
    if (text == "abnormal") {
        return MODE_ABNORMAL;
    }
    unsigned value = 0;
    if (ParseNumber(text, value) && value <= 255) {
        return static_cast<uint8_t>(value);
    }
    return std::nullopt;
}

// Up to a day: longer is surely a typo.
constexpr long kMaxMilliseconds = 24L * 3600 * 1000;

bool ParseMilliseconds(std::string_view text, std::chrono::milliseconds& value) {
    long ms = 0;
    if (!ParseNumber(text, ms) || ms < 0 || ms > kMaxMilliseconds) {
        return false;
    }
    value = std::chrono::milliseconds{ms};
    return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine result;
    SimOptions& o = result.options;
    auto fail = [&result](std::string message) {
        result.action = ParsedCommandLine::Action::Error;
        result.error = std::move(message);
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            result.action = ParsedCommandLine::Action::Help;
            return result;
        }
        if (arg == "--version") {
            result.action = ParsedCommandLine::Action::Version;
            return result;
        }
        if (arg == "--no-pacing") {
            o.pacing = false;
            continue;
        }
        if (arg == "--verbose") {
            o.verbose = true;
            continue;
        }
        if (arg == "--not-ready") {
            o.terminal.ready = false;
            continue;
        }
        const bool takesValue = arg == "--device" || arg == "--path-file" || arg == "--exit-with" ||
                                arg == "--mode" || arg == "--restart-ms" || arg == "--late-ms" ||
                                arg == "--ready-after" || arg == "--seed" || arg == "--fault" ||
                                arg == "--fault-mix" || arg == "--run-payload" || arg == "--net-payload" ||
                                arg == "--payload-file" || arg == "--dump-file" || arg == "--gap-file";
        if (!takesValue) {
            return fail("unknown option '" + std::string(arg) + "'");
        }
        if (i + 1 >= argc) {
            return fail("option '" + std::string(arg) + "' needs a value");
        }
        const std::string_view value = argv[++i];
        const std::string bad = "bad value '" + std::string(value) + "' for " + std::string(arg);
        if (arg == "--device" || arg == "--path-file") {
            if (value.empty()) {
                return fail(bad + " (a path)");
            }
            (arg == "--device" ? o.device : o.pathFile) = value;
        } else if (arg == "--run-payload" || arg == "--net-payload") {
            std::string problem;
            const bool run = arg == "--run-payload";
            const bool good = run ? ParsePayloadHex(value, o.stored.run.emplace(), problem)
                                  : ParsePayloadHex(value, o.stored.net.emplace(), problem);
            if (!good) {
                return fail("bad value for " + std::string(arg) + ": " + problem);
            }
        } else if (arg == "--payload-file") {
            if (value.empty()) {
                return fail(bad + " (a path)");
            }
            o.payloadFile = value;
        } else if (arg == "--dump-file" || arg == "--gap-file") {
            if (value.empty()) {
                return fail(bad + " (a path)");
            }
            (arg == "--dump-file" ? o.dumpFile : o.gapFile) = value;
        } else if (arg == "--exit-with") {
            if (!ParseNumber(value, o.exitWith) || o.exitWith <= 0) {
                return fail(bad + " (a process id)");
            }
        } else if (arg == "--mode") {
            auto mode = ParseMode(value);
            if (!mode) {
                return fail(bad + " (work, config, abnormal or 0-255)");
            }
            o.terminal.mode = *mode;
        } else if (arg == "--restart-ms") {
            if (!ParseMilliseconds(value, o.terminal.restartPause)) {
                return fail(bad + " (milliseconds, 0 to 86400000)");
            }
        } else if (arg == "--ready-after") {
            if (!ParseMilliseconds(value, o.terminal.readyAfter)) {
                return fail(bad + " (milliseconds, 0 to 86400000)");
            }
        } else if (arg == "--late-ms") {
            if (!ParseMilliseconds(value, o.lateDelay)) {
                return fail(bad + " (milliseconds, 0 to 86400000)");
            }
        } else if (arg == "--seed") {
            uint32_t seed = 0;
            if (!ParseNumber(value, seed)) {
                return fail(bad + " (0 to 4294967295)");
            }
            o.seed = seed;
        } else if (arg == "--fault-mix") {
            if (!ParseNumber(value, o.faultMix) || !(o.faultMix >= 0.0 && o.faultMix <= 1.0)) {
                return fail(bad + " (a probability, 0 to 1)");
            }
        } else {
            std::string error;
            auto fault = ParseFault(value, error);
            if (!fault) {
                return fail(error);
            }
            o.faults.push_back(*fault);
        }
    }
    return result;
}

std::string UsageText() {
    return "Usage: quorvane-sim [OPTION]...\n"
           "Stands in for the temperature and humidity terminal on a serial line and answers the\n"
           "Quorvane console's requests. Prints the path of the device the console should open.\n"
           "\n"
           "Line:\n"
           "  --device PATH       serve this serial device (raw, 4800 8N1) instead of a\n"
           "                      pseudo-terminal pair of its own (default: a pseudo-terminal)\n"
           "  --path-file FILE    also write the device path to FILE; removed at exit (default: none)\n"
           "  --exit-with PID     also exit when process PID ends (default: only on SIGINT, SIGTERM)\n"
           "  --no-pacing         reply at once (default: paced like a 4800-baud line, 2.08 ms a byte)\n"
           "\n"
           "Terminal:\n"
           "  --not-ready         report not ready on connect (default: ready)\n"
           "  --ready-after MS    report not ready on connect until MS after start, as a terminal\n"
           "                      still booting does (default: 0)\n"
           "  --mode MODE         work, config, abnormal or a number 0-255 (default: config)\n"
           "  --restart-ms MS     after the working-mode reply the terminal restarts: it ignores\n"
           "                      requests for MS, then reports working mode (default: 2000)\n"
           "\n"
           "Stored parameters (what the terminal holds before any download):\n"
           "  --run-payload HEX   the running parameters, 34 bytes as the read reply carries them\n"
           "                      (default: factory values)\n"
           "  --net-payload HEX   the network parameters, 178 bytes (default: factory values)\n"
           "  --payload-file FILE lines 'run HEX' and 'net HEX', read at start and again on each\n"
           "                      SIGUSR1, so a test can change a stored value while it runs\n"
           "  --dump-file FILE    write what the terminal stores to FILE, as lines 'run HEX' and\n"
           "                      'net HEX' with the count of download requests of each set, at\n"
           "                      start, on each SIGUSR1 and after every download request, before\n"
           "                      its reply (default: none)\n"
           "\n"
           "Faults (for tests and demonstrations):\n"
           "  --fault NAME[:COMMAND][:COUNT]\n"
           "                      answer wrongly; repeatable (default: no faults). COMMAND limits\n"
           "                      the fault to the replies to that command (default: every command):\n"
           "                      connect, read-run, write-run, 0f, read-net, write-net, work-mode.\n"
           "                      COUNT limits it to the next COUNT such replies (default: all).\n"
           "                      Example: --fault checksum:read-run:1 --fault noise\n"
           "  --fault-mix P       give each reply each fault that applies to it, but vanish, with\n"
           "                      probability P, drawn from --seed (default: 0); counts at exit\n"
           "  --late-ms MS        delay of a late reply (default: 11000, past the console's 10 s)\n"
           "  --seed N            seed of the random pieces, gaps, noise and fault mix (default: from\n"
           "                      the clock; printed at start)\n"
           "\n"
           "Fault names:\n" +
           FaultHelp() +
           "\n"
           "Output:\n"
           "  --verbose           log every frame received and sent, in hex, on stderr\n"
           "  --gap-file FILE     for each request, append a line 'CODE MICROSECONDS' to FILE: the\n"
           "                      command code in hex and the time from the last byte this end wrote\n"
           "                      to the request's first byte ('-' before any reply), as the line\n"
           "                      carried them (default: none)\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Replies carry control byte 0x80. Requests are checked like the console checks replies;\n"
           "malformed ones get no reply. Parameters downloaded are kept in memory until exit.\n"
           "Exit status: 0 after SIGINT, SIGTERM, the end of --exit-with PID or the vanish fault;\n"
           "1 when the line cannot be opened or fails; 2 on a bad option.\n";
}

}  // namespace sim
