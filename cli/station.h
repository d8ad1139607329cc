#pragma once
// `quorvane-cli station`: a production station. Each terminal plugged in is configured with the
// line's profile and an address of its own from the journal, read back, recorded in the journal
// and the reports, and shown to the operator; terminals on different ports run side by side.

#include <optional>
#include <string>
#include <vector>

#include "cli/output_paths.h"
#include "cli/station_addresses.h"
#include "params/profile.h"

namespace CLI {
class App;
}

namespace cli {

struct StationOptions {
    std::string profileFile;
    std::string addresses;     // --addresses FIRST-LAST
    std::string addressTable;  // --address-table FILE
    std::string journal = "station.db";
    std::string watch = "/dev/serial/by-id";
    bool includePresent = false;
    unsigned settleMs = 500;
    unsigned readyWaitMs = 10000;
    std::vector<std::string> reports;
    bool workMode = false;
    unsigned once = 0;   // 0: until Ctrl+C
    unsigned jobs = 16;  // terminals worked on at once
    std::string traceFile;
    unsigned timeoutMs = 10000;
    bool quiet = false;
};

// Registers the subcommand on `app`, filling `options` when it is parsed.
CLI::App* AddStationCommand(CLI::App& app, StationOptions& options);

// Checks everything the run needs before any terminal is taken (exit 2 on a fault), then serves.
int RunStation(const StationOptions& options);

// What the checks above made of the options.
struct StationSetup {
    StationOptions options;
    profile::Profile profile;
    std::optional<AddressRange> range;
    std::optional<AddressTable> table;
    std::vector<OutputTarget> reports;
};

// Watches for terminals until Ctrl+C or --once; the exit code.
int ServeStation(const StationSetup& setup);

}  // namespace cli
