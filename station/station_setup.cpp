/*
 * Checks a station's options and loads what it will work from. The order is the watch option
 * against the platform, each report's extension, the profile, the output files and last the
 * address source. Each failing check reports through Complain, and PrepareStation then returns
 * false with `setup` possibly only partly filled.
 */
#include "station/station.h"

#include "messages/messages.h"
#include "messages/printable_text.h"
#include "params/file_text.h"
#include "station/port_watch.h"
#include "station/station_report.h"

namespace cli {

namespace {

// A row is some 25 bytes, so this holds over half a million terminals; anything larger is no table.
constexpr uint64_t kLargestAddressTable = 16 * 1024 * 1024;

bool LoadAddressSource(const StationOptions& o, StationSetup& setup) {
    // True when both or neither are given, so exactly one source must be named.
    if (o.addresses.empty() == o.addressTable.empty()) {
        Complain(Say(msg::kOneAddressSource));
        return false;
    }
    if (!o.addresses.empty()) {
        setup.range = ParseAddressRange(o.addresses);
        if (!setup.range) {
            Complain(Say(msg::kBadRange, {o.addresses}));
        }
        return setup.range.has_value();
    }
    const FileText file = ReadFileText(o.addressTable, kLargestAddressTable);
    if (file.fault == FileTextFault::TooLarge) {
        const std::string size =
            file.size != 0 ? std::to_string(file.size) : "> " + std::to_string(kLargestAddressTable);
        Complain(Say(msg::kTableTooLarge, {o.addressTable, size}));
        return false;
    }
    if (file.fault != FileTextFault::None) {
        Complain(Say(msg::kTableUnreadable, {o.addressTable}));
        return false;
    }
    std::string problem;
    setup.table = ParseAddressTable(file.text, problem);
    if (!setup.table) {
        Complain(Say(msg::kTableProblem, {o.addressTable, problem}));
    }
    return setup.table.has_value();
}

}  // namespace

// The options are copied first, so `setup` holds them even when a later check fails.
bool PrepareStation(const StationOptions& o, StationSetup& setup) {
    setup.options = o;
    if (o.watchGiven && !WatchesFolder()) {
        Complain(Say(msg::kWatchIsForLinux));
        return false;
    }
    for (const std::string& report : o.reports) {
        if (StationReportFormatOf(report).empty()) {
            Complain(Say(msg::kStationReportExtension, {report}));
            return false;
        }
    }
    profile::LoadResult loaded = profile::ReadProfileFile(o.profileFile);
    // Every profile error is shown, even when a profile was still loaded.
    for (const profile::Error& e : loaded.errors) {
        Complain(PrintableText(e.Text()));
    }
    if (!loaded.profile) {
        return false;
    }
    // The station gives each terminal its address, so a profile that sets one is refused.
    if (loaded.profile->values.count("running.address") != 0) {
        Complain(Say(msg::kAddressInStation, {o.profileFile}));
        return false;
    }
    setup.profile = *loaded.profile;
    std::vector<OutputTarget> trace;
    // The trace file is only checked here, and the targets that check yields are dropped. The
    // address source is loaded only when all outputs passed.
    const bool outputsGood = CheckOutputs(o.reports, setup.reports, Complain) &&
                             (o.traceFile.empty() || CheckOutputs({o.traceFile}, trace, Complain));
    return outputsGood && LoadAddressSource(o, setup);
}

}  // namespace cli
