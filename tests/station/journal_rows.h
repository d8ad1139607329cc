#pragma once
// The journal's addresses as the engines themselves show them: read with SQLite's and libpq's own
// calls, never through the station's journal code, so a test judges the station by what is
// really stored.

#include <string>
#include <vector>

namespace stationtest {

struct JournalAddress {
    std::string address;
    std::string state;
    std::string usbSerial;
    std::string port;
    std::string station;
};

// Every row of `addresses`, by address; an SQLite file or a postgresql:// connection string. Empty
// when the journal cannot be read (the test sees no rows and says so).
std::vector<JournalAddress> JournalAddresses(const std::string& location);

// The names of an SQLite file's tables and its journal mode, to tell that a file was left alone.
struct SqliteFacts {
    std::vector<std::string> tables;
    std::string journalMode;
};
SqliteFacts FactsOfSqliteFile(const std::string& path);

}  // namespace stationtest
