#pragma once
// `quorvane-cli journal DB`: lists the station's journal, or releases reservations in doubt after
// a person checked the terminals.

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

struct JournalRequest {
    std::string journal;  // a file path or a postgresql:// connection string
    bool json = false;
    bool csv = false;
    std::vector<std::string> release;  // addresses to release; empty: list
};

// Registers the subcommand on `app`, filling `request` when it is parsed.
CLI::App* AddJournalCommand(CLI::App& app, JournalRequest& request);

// Exit codes: 0 done, 1 an address was not released (each named with the reason), 2 a bad
// address or a journal that cannot be opened or is held by a running station.
int RunJournal(const JournalRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cli
