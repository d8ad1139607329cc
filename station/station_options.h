#pragma once
// What a production station is asked to do: `quorvane-cli station`'s options.

#include <string>
#include <vector>

namespace cli {

struct StationOptions {
    std::string profileFile;
    std::string addresses;     // --addresses FIRST-LAST
    std::string addressTable;  // --address-table FILE
    std::string journal = "station.db";
    std::string watch = "/dev/serial/by-id";
    bool watchGiven = false;  // Windows has no folder to watch: --watch given there is an error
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

}  // namespace cli
