#pragma once
// What the operator sees: a line per terminal as it ends (port, USB serial, address, result,
// seconds, and why it failed), the tally after each, and a bell on a failure unless quiet, so a
// worker looking at the bench hears that a terminal needs a hand.
//
// Thread-safe.

#include <cstdio>
#include <mutex>
#include <string>

#include "station/station_report.h"

namespace cli {

class StationScreen {
public:
    StationScreen(std::FILE* out, bool quiet) : m_out(out), m_quiet(quiet) {}

    // `inDoubt`: the terminal may hold an address that the journal could not mark as stored.
    void Ended(const StationRow& row, bool inDoubt);
    // A line of its own, such as the reservations in doubt at start.
    void Say(const std::string& line);

    int Done() const { return m_done; }
    int Failed() const { return m_failed; }
    int InDoubt() const { return m_inDoubt; }

private:
    std::mutex m_mutex;
    std::FILE* m_out;
    bool m_quiet;
    int m_done = 0;
    int m_failed = 0;
    int m_inDoubt = 0;
};

}  // namespace cli
