/*
 * Prepares the setup from the options and serves only if that succeeds, passing the interrupt
 * flags and a hook that installs the Ctrl+C handler.
 */
#include "cli/interrupt.h"
#include "cli/station_command.h"
#include "runner/result.h"
#include "station/station.h"

namespace cli {

int RunStation(const StationOptions& options) {
    StationSetup setup;
    if (!PrepareStation(options, setup)) {
        return kExitUsage;
    }
    return ServeStation(setup, {InterruptRequested(), AbandonRequested(), [] {
                                    InstallInterruptHandler(SecondInterrupt::Report, BreakAndClose::AsCtrlC);
                                }});
}

}  // namespace cli
