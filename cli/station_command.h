#pragma once
// `quorvane-cli station`: the production station from the command line.

#include "station/station_options.h"

namespace CLI {
class App;
}

namespace cli {

// Registers the subcommand on `app`, filling `options` when it is parsed.
CLI::App* AddStationCommand(CLI::App& app, StationOptions& options);

// Checks everything the run needs before any terminal is taken (exit 2 on a fault), then serves
// until Ctrl+C or --once.
int RunStation(const StationOptions& options);

}  // namespace cli
