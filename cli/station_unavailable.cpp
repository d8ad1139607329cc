// Where the journal's client libraries are missing, the station and its journal are not built;
// their commands are still known, and say so.

#include <ostream>

#include "cli/journal_command.h"
#include "cli/station_command.h"
#include "messages/messages.h"
#include "runner/result.h"

namespace cli {

int RunStation(const StationOptions&) {
    Complain(Say(msg::kStationUnavailable));
    return kExitUsage;
}

int RunJournal(const JournalRequest&, std::ostream&, std::ostream& err) {
    err << Say(msg::kJournalUnavailable) << '\n';
    return kExitUsage;
}

}  // namespace cli
