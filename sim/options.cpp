/*
 * Builds a CLI11 app whose option callbacks check each value and write it straight into a
 * SimOptions, then parses the command line with it. ParseCommandLine turns CLI11's help, version
 * and error exceptions into a ParsedCommandLine action. After parsing it applies the one rule that
 * joins two options. Describe sets up the app in one place, so parsing and UsageText always agree
 * on the options and the help layout. Because the callbacks hold references into the SimOptions
 * passed to Describe, that object must outlive the parse. UsageText renders help over a throwaway
 * SimOptions that is never filled.
 */
#include "sim/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace sim {

namespace {

// The whole text must be consumed: "12x" stops at 'x' and fails, "" fails, and a '-' for an
// unsigned type, a leading '+', spaces or an out-of-range number all leave ec set.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The three names are tried first; after them any number 0 to 255 is taken as a raw mode. "256"
// parses as unsigned but fails the range check, and "-1" does not parse at all.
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

// Bounds are inclusive: "0" and "86400000" pass, "86400001" and "-1" fail. `value` is only
// assigned on success.
bool ParseMilliseconds(std::string_view text, std::chrono::milliseconds& value) {
    long ms = 0;
    if (!ParseNumber(text, ms) || ms < 0 || ms > kMaxMilliseconds) {
        return false;
    }
    value = std::chrono::milliseconds{ms};
    return true;
}

// The help's headings, in the order the help shows them.
constexpr const char* kLineGroup = "Line";
constexpr const char* kTerminalGroup = "Terminal";
// The text of kStoredGroup is printed as the heading, so its words are the help's own.
constexpr const char* kStoredGroup = "Stored parameters (what the terminal holds before any download)";
constexpr const char* kFaultsGroup = "Faults (for tests and demonstrations)";
constexpr const char* kOutputGroup = "Output";

// Two spaces past "--payload-file FILE", as help2man needs to tell an option from its description;
// a longer option gets its description on the next line.
constexpr size_t kOptionColumn = 23;

constexpr const char* kDescription =
    "Stands in for the temperature and humidity terminal on a serial line and answers the\n"
    "Quorvane console's requests. Prints the path of the device the console should open.";

// Placed after the fault names in the help's footer by Describe.
constexpr const char* kClosing =
    "Replies carry control byte 0x80. Requests are checked like the console checks replies;\n"
    "malformed ones get no reply. Parameters downloaded are kept in memory until exit.\n"
    "Exit status: 0 after SIGINT, SIGTERM, the end of --exit-with PID or the vanish fault;\n"
    "1 when the line cannot be opened or fails; 2 on a bad option.";

// The expected range quoted when a millisecond value is refused; it must match kMaxMilliseconds.
constexpr const char* kMilliseconds = "milliseconds, 0 to 86400000";

// A burst of one byte is the plain line; more than a frame's worth is pointless.
constexpr size_t kMinBurst = 2;
constexpr size_t kMaxBurst = 255;
// A second beyond a burst's wire time is far past the console's silence rule (300 ms).
constexpr long kMaxBurstGapUs = 1000000;
// The expected form quoted when --burst is refused; it must match kMinBurst, kMaxBurst and
// kMaxBurstGapUs.
constexpr const char* kBurstForm = "N:US, N 2 to 255 bytes, US 0 to 1000000 microseconds";

// "N:US": bursts of N bytes, each US microseconds later than the line alone would bring it.
bool ParseBursts(std::string_view text, Bursts& bursts) {
    // Split at the first colon, so "8:500" gives bursts of 8 bytes, each 500 us late. "8:500:1"
    // fails because "500:1" is not a whole number, ":500" fails on the empty size, and "1:0" fails
    // the minimum of 2.
    const size_t colon = text.find(':');
    size_t size = 0;
    long gap = 0;
    if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), size) ||
        !ParseNumber(text.substr(colon + 1), gap) || size < kMinBurst || size > kMaxBurst || gap < 0 ||
        gap > kMaxBurstGapUs) {
        return false;
    }
    bursts = {size, std::chrono::microseconds{gap}};
    return true;
}

// Our own words for a value we refuse, which name the option and the value. Thrown from the
// option's function rather than returned by a check(), which CLI11 would prefix with the name again.
[[noreturn]] void Refuse(const std::string& option, const std::string& value, const char* expected) {
    // For example: bad value 'x' for --mode (work, config, abnormal or 0-255).
    throw CLI::ValidationError("bad value '" + value + "' for " + option + " (" + expected + ")");
}

using Take = std::function<void(const std::string& option, const std::string& value)>;

// An option with one value: each time it is given, `take` checks the value and stores it, so the
// last one counts and none goes unchecked.
CLI::Option* AddValue(CLI::App& app, const std::string& option, const char* form, const char* description,
                      Take take) {
    // With TakeAll, CLI11 hands over the values of every occurrence in order. `take` runs on each
    // of them, so "--mode work --mode x" is still refused even though the later value would
    // replace the earlier.
    auto takeEach = [option, take = std::move(take)](const std::vector<std::string>& values) {
        for (const std::string& value : values) {
            take(option, value);
        }
    };
    // expected(1) gives each occurrence exactly one value, and type_name supplies the placeholder
    // shown in the help, such as PATH.
    return app.add_option_function<std::vector<std::string>>(option, std::move(takeEach), description)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name(form);
}

// Only an empty path is refused; whether the path exists is left to the code that opens it.
Take PathInto(std::string& path) {
    return [&path](const std::string& option, const std::string& value) {
        if (value.empty()) {
            Refuse(option, value, "a path");
        }
        path = value;
    };
}

// ParseMilliseconds leaves `ms` untouched on failure, and Refuse throws, so a bad value never
// lands in the options.
Take MillisecondsInto(std::chrono::milliseconds& ms) {
    return [&ms](const std::string& option, const std::string& value) {
        if (!ParseMilliseconds(value, ms)) {
            Refuse(option, value, kMilliseconds);
        }
    };
}

// Parsed into a local copy and stored only when whole. The message names the option and
// ParsePayloadHex's problem, but not the value.
template <typename Payload>
Take PayloadInto(std::optional<Payload>& payload) {
    return [&payload](const std::string& option, const std::string& value) {
        Payload bytes{};
        std::string problem;
        if (!ParsePayloadHex(value, bytes, problem)) {
            throw CLI::ValidationError("bad value for " + option + ": " + problem);
        }
        payload = bytes;
    };
}

void AddLineOptions(CLI::App& app, SimOptions& o) {
    AddValue(app, "--device", "PATH",
             "serve this serial device (raw, 4800 8N1) instead of a\n"
             "pseudo-terminal pair of its own (default: a pseudo-terminal)",
             PathInto(o.device))
        ->group(kLineGroup);
    AddValue(app, "--path-file", "FILE",
             "also write the device path to FILE; removed at exit (default: none)", PathInto(o.pathFile))
        ->group(kLineGroup);
    // ParseNumber may write a partial number into exitWith before it fails, but Refuse then
    // throws. Zero is refused because 0 in SimOptions means no process to follow.
    AddValue(app, "--exit-with", "PID", "also exit when process PID ends (default: only on SIGINT, SIGTERM)",
             [&o](const std::string& option, const std::string& value) {
                 if (!ParseNumber(value, o.exitWith) || o.exitWith <= 0) {
                     Refuse(option, value, "a process id");
                 }
             })
        ->group(kLineGroup);
    // A flag, so it takes no value. Combined with --burst it is refused after parsing, in
    // ParseCommandLine.
    app.add_flag_callback(
           "--no-pacing", [&o] { o.pacing = false; },
           "reply at once (default: paced like a 4800-baud line, 2.08 ms a byte)")
        ->group(kLineGroup);
    AddValue(app, "--burst", "N:US",
             "hand paced replies over N bytes at a time, each burst US\n"
             "microseconds later than the line alone would bring it, as a USB\n"
             "adapter does (default: byte by byte)",
             [&o](const std::string& option, const std::string& value) {
                 if (!ParseBursts(value, o.bursts)) {
                     Refuse(option, value, kBurstForm);
                 }
             })
        ->group(kLineGroup);
}

void AddTerminalOptions(CLI::App& app, SimOptions& o) {
    // Only clears the ready flag; --ready-after sets its own delay separately.
    app.add_flag_callback(
           "--not-ready", [&o] { o.terminal.ready = false; }, "report not ready on connect (default: ready)")
        ->group(kTerminalGroup);
    AddValue(app, "--ready-after", "MS",
             "report not ready on connect until MS after start, as a terminal\n"
             "still booting does (default: 0)",
             MillisecondsInto(o.terminal.readyAfter))
        ->group(kTerminalGroup);
    AddValue(app, "--mode", "MODE", "work, config, abnormal or a number 0-255 (default: config)",
             [&o](const std::string& option, const std::string& value) {
                 auto mode = ParseMode(value);
                 if (!mode) {
                     Refuse(option, value, "work, config, abnormal or 0-255");
                 }
                 // Reached only with a value, since Refuse does not return.
                 o.terminal.mode = *mode;
             })
        ->group(kTerminalGroup);
    AddValue(app, "--restart-ms", "MS",
             "after the working-mode reply the terminal restarts: it ignores\n"
             "requests for MS, then reports working mode (default: 2000)",
             MillisecondsInto(o.terminal.restartPause))
        ->group(kTerminalGroup);
}

void AddStoredOptions(CLI::App& app, SimOptions& o) {
    AddValue(app, "--run-payload", "HEX",
             "the running parameters, 34 bytes as the read reply carries them\n"
             "(default: factory values)",
             PayloadInto(o.stored.run))
        ->group(kStoredGroup);
    AddValue(app, "--net-payload", "HEX", "the network parameters, 178 bytes (default: factory values)",
             PayloadInto(o.stored.net))
        ->group(kStoredGroup);
    // Only the path is taken here. The file is read in Simulator::Open and on each SIGUSR1, so a
    // missing or bad file is reported then, not as a bad option.
    AddValue(app, "--payload-file", "FILE",
             "lines 'run HEX' and 'net HEX', read at start and again on each\n"
             "SIGUSR1, so a test can change a stored value while it runs",
             PathInto(o.payloadFile))
        ->group(kStoredGroup);
    AddValue(app, "--dump-file", "FILE",
             "write what the terminal stores to FILE, as lines 'run HEX' and\n"
             "'net HEX' with the count of download requests of each set, at\n"
             "start, on each SIGUSR1 and after every download request, before\n"
             "its reply (default: none)",
             PathInto(o.dumpFile))
        ->group(kStoredGroup);
}

void AddFaultOptions(CLI::App& app, SimOptions& o) {
    // Unlike the single-value options, every occurrence is appended, so repeated faults add up.
    // ParseFault's error text is thrown as it stands.
    AddValue(app, "--fault", "NAME[:COMMAND][:COUNT]",
             "answer wrongly; repeatable (default: no faults). COMMAND limits\n"
             "the fault to the replies to that command (default: every command):\n"
             "connect, read-run, write-run, 0f, read-net, write-net, work-mode.\n"
             "COUNT limits it to the next COUNT such replies (default: all).\n"
             "Example: --fault checksum:read-run:1 --fault noise",
             [&o](const std::string&, const std::string& value) {
                 std::string error;
                 auto fault = ParseFault(value, error);
                 if (!fault) {
                     throw CLI::ValidationError(error);
                 }
                 o.faults.push_back(*fault);
             })
        ->group(kFaultsGroup);
    AddValue(app, "--fault-mix", "P",
             "give each reply each fault that applies to it, but vanish, with\n"
             "probability P, drawn from --seed (default: 0); counts at exit",
             [&o](const std::string& option, const std::string& value) {
                 // Written as a negated range test so a parsed "nan", which compares false both
                 // ways, is refused as well.
                 if (!ParseNumber(value, o.faultMix) || !(o.faultMix >= 0.0 && o.faultMix <= 1.0)) {
                     Refuse(option, value, "a probability, 0 to 1");
                 }
             })
        ->group(kFaultsGroup);
    AddValue(app, "--late-ms", "MS", "delay of a late reply (default: 11000, past the console's 10 s)",
             MillisecondsInto(o.lateDelay))
        ->group(kFaultsGroup);
    // A uint32_t, so "4294967296" overflows and is refused. The seed is stored in an optional, so
    // leaving it out lets the simulator seed from the clock.
    AddValue(app, "--seed", "N",
             "seed of the random pieces, gaps, noise and fault mix (default: from\n"
             "the clock; printed at start)",
             [&o](const std::string& option, const std::string& value) {
                 uint32_t seed = 0;
                 if (!ParseNumber(value, seed)) {
                     Refuse(option, value, "0 to 4294967295");
                 }
                 o.seed = seed;
             })
        ->group(kFaultsGroup);
}

void AddOutputOptions(CLI::App& app, SimOptions& o) {
    app.add_flag_callback(
           "--verbose", [&o] { o.verbose = true; }, "log every frame received and sent, in hex, on stderr")
        ->group(kOutputGroup);
    AddValue(app, "--gap-file", "FILE",
             "for each request, append a line 'CODE MICROSECONDS' to FILE: the\n"
             "command code in hex and the time from the last byte this end wrote\n"
             "to the request's first byte ('-' before any reply), as the line\n"
             "carried them (default: none)",
             PathInto(o.gapFile))
        ->group(kOutputGroup);
    // Made again here rather than at the App's birth, so they come last, under Output. The program
    // prints the version, which only it is built with.
    app.set_help_flag("-h,--help", "show this help and exit")->group(kOutputGroup);
    app.set_version_flag("--version", "", "show the version and exit")->group(kOutputGroup);
}

// CLI11's help with the usage line first, as help2man reads it, and one blank line between groups.
class HelpLayout : public CLI::Formatter {
public:
    // Usage, description, a blank line, the groups, another blank line, then the footer.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + make_description(app) + "\n" + make_groups(app, mode) + "\n" +
               make_footer(app);
    }

    // The heading followed by its option lines, with no blank lines of its own; make_help adds the
    // spacing around the groups.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        std::string text = group + ":\n";
        for (const CLI::Option* option : options) {
            text += make_option(option, positional);
        }
        return text;
    }
};

// The groups appear in the help in the order of these Add calls, since each group is listed where
// its first option was added.
void Describe(CLI::App& app, SimOptions& o) {
    app.name("quorvane-sim");
    app.description(kDescription);
    auto layout = std::make_shared<HelpLayout>();
    // Sets the description column to kOptionColumn, the width its comment explains.
    layout->column_width(kOptionColumn);
    app.formatter(layout);
    // FaultHelp supplies the list of fault names, and kClosing follows it.
    app.footer("Fault names:\n" + FaultHelp() + "\n" + kClosing);
    AddLineOptions(app, o);
    AddTerminalOptions(app, o);
    AddStoredOptions(app, o);
    AddFaultOptions(app, o);
    AddOutputOptions(app, o);
}

}  // namespace

// The callbacks fill result.options during app.parse. After a CLI11 exception the options may be
// only partly filled, which is why callers act on `action` first.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine result;
    CLI::App app;
    Describe(app, result.options);
    try {
        // argv[0] is taken by CLI11 as the program name.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.action = ParsedCommandLine::Action::Help;
    } catch (const CLI::CallForVersion&) {
        result.action = ParsedCommandLine::Action::Version;
    } catch (const CLI::ParseError& e) {
        result.action = ParsedCommandLine::Action::Error;
        result.error = e.what();
    }
    // Not CLI11's excludes(), which would write itself into the help's option lines.
    if (result.action == ParsedCommandLine::Action::Run && !result.options.pacing &&
        result.options.bursts.size > 1) {
        result.action = ParsedCommandLine::Action::Error;
        result.error = "--burst hands over paced bytes: it cannot go with --no-pacing";
    }
    return result;
}

// Nothing is parsed, so no callback runs and `unused` stays at its defaults.
std::string UsageText() {
    SimOptions unused;
    CLI::App app;
    Describe(app, unused);
    return app.help();
}

}  // namespace sim
