#pragma once
// A production station. Each terminal plugged in is configured with the
// line's profile and an address of its own from the journal, read back, recorded in the journal
// and the reports, and shown to the operator; terminals on different ports run side by side.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "params/profile.h"
#include "runner/output_paths.h"
#include "station/station_addresses.h"
#include "station/station_options.h"

namespace cli {

// What PrepareStation made of the options.
struct StationSetup {
    StationOptions options;
    profile::Profile profile;
    std::optional<AddressRange> range;
    std::optional<AddressTable> table;
    std::vector<OutputTarget> reports;
};

// The front's way to stop a station: `stop` takes no new terminal and lets those in flight
// finish; `abandon` also ends their waits, and they are still reported. `watching` is called once
// the journal is open and the watch begins: before then a front's stop may simply end the program.
struct StationStop {
    const std::atomic<bool>& stop;
    const std::atomic<bool>& abandon;
    std::function<void()> watching;
};

// Checks everything the run needs before any terminal is taken, each fault told through
// Complain; false on a fault.
bool PrepareStation(const StationOptions& options, StationSetup& setup);

// Watches for terminals until stopped or --once; the exit code.
int ServeStation(const StationSetup& setup, const StationStop& stop);

}  // namespace cli
