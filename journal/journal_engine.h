#pragma once
// What differs between the journal's two engines, and only that: connecting, running a statement
// with its parameters, and the liveness marks (the SQLite file's lock, PostgreSQL's advisory
// locks). The statements and the mapping of their rows are the journal's own, written once.
//
// Not thread-safe: the journal makes one call at a time.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "runner/row.h"

namespace cli {

// A statement's parameter; statements number them ?1, ?2, ... in either engine.
using JournalValue = ColumnValue;
// A row, each column as text (NULL as empty).
using JournalRow = std::vector<std::string>;

// An engine's column types for the runs table, whose columns are the terminal row's.
struct ColumnTypes {
    const char* id;  // given by the journal
    const char* text;
    const char* integer;
    const char* seconds;
};
// CREATE TABLE IF NOT EXISTS runs (...), its columns in kRunsColumns' order.
std::string CreateRunsTable(const ColumnTypes& types);

class JournalEngine {
public:
    virtual ~JournalEngine() = default;

    // Each statement is a transaction of its own. Throws JournalError.
    virtual std::vector<JournalRow> Query(const char* sql, const std::vector<JournalValue>& values) = 0;
    // A statement that returns no rows; how many rows it changed.
    virtual int Run(const char* sql, const std::vector<JournalValue>& values) = 0;

    // Whether the station with this id still runs.
    virtual bool Alive(const std::string& station) = 0;
    // Keeps other stations off an address while one of this station's terminals works with it;
    // false when another station works with it now.
    virtual bool Claim(uint32_t address) = 0;
    virtual void Unclaim(uint32_t address) = 0;
    // Checks this station's liveness mark, winning it back when the connection was lost.
    virtual bool KeepAlive() = 0;
    // How long a release must see a reservation's station gone before it lets the address go.
    virtual std::chrono::seconds ReleaseWait() const = 0;
};

}  // namespace cli
