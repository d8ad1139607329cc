#pragma once
// What a simulated terminal stores, as it writes it to its --dump-file: the oracle of the batch
// tool's tests, read from the simulator and never from the tool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "params/net_params.h"
#include "params/profile.h"
#include "params/run_params.h"

namespace clitest {

struct SimDump {
    std::vector<uint8_t> run;  // the payloads a read would return
    std::vector<uint8_t> net;
    unsigned runDownloads = 0;  // download requests it heard, stored or refused
    unsigned netDownloads = 0;
};

// nullopt when the file is missing or not whole.
std::optional<SimDump> ReadSimDump(const std::string& path);

// The payloads a terminal holding `before` should hold once `profile` is written to it.
SimDump Overlaid(const SimDump& before, const profile::Profile& profile);

}  // namespace clitest
