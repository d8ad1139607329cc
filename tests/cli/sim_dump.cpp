/*
 * Reads a simulator's dump file into a SimDump and builds the payloads a terminal should hold once
 * a profile is written. ReadSimDump scans line by line: "run" and "net" lines carry a fixed count
 * of hex bytes, and a "#" line carries the two download counters. Overlaid decodes the starting
 * payloads into records, lays the profile over them and encodes them back, so tests compare stored
 * bytes against bytes built by the same record code.
 */
#include "tests/cli/sim_dump.h"

#include <fstream>
#include <sstream>

#include "link/frame.h"

namespace clitest {

namespace {

std::optional<std::vector<uint8_t>> Bytes(std::istream& in, size_t count) {
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    // Reading stops at the payload size, so extra bytes on the line are ignored; too few make the
    // whole dump fail.
    while (bytes.size() < count && in >> std::hex >> value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    if (bytes.size() != count) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<SimDump> ReadSimDump(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    SimDump dump;
    bool counted = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "run" || word == "net") {
            auto bytes = Bytes(fields, word == "run" ? RUN_PAYLOAD_SIZE : NET_PAYLOAD_SIZE);
            if (!bytes) {
                return std::nullopt;
            }
            (word == "run" ? dump.run : dump.net) = std::move(*bytes);
        } else if (word == "#") {
            // The three words are labels and are skipped; counted holds only if both counts parse,
            // and a later "#" line overrides an earlier one.
            std::string downloads, runWord, netWord;
            counted = static_cast<bool>(fields >> downloads >> runWord >> dump.runDownloads >> netWord >>
                                        dump.netDownloads);
        }
    }
    // A missing file yields no lines, so the payloads stay empty and this returns nullopt.
    if (dump.run.empty() || dump.net.empty() || !counted) {
        return std::nullopt;
    }
    return dump;
}

SimDump Overlaid(const SimDump& before, const profile::Profile& profile) {
    RunParamsRecord run = RunRecordFromPayload(before.run.data());
    NetParamsRecord net = NetRecordFromPayload(before.net.data());
    profile::Overlay(profile, run);
    profile::Overlay(profile, net);
    SimDump after = before;
    RunRecordToPayload(run, after.run.data());
    NetRecordToPayload(net, after.net.data());
    return after;
}

}  // namespace clitest
