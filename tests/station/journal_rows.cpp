#include "tests/station/journal_rows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace stationtest {

namespace {

constexpr const char* kAddresses =
    "SELECT address, state, usb_serial, port, station FROM addresses ORDER BY address";

std::string Column(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // A NULL column comes back as a null pointer and is turned into an empty string.
    return text ? text : "";
}

std::vector<std::vector<std::string>> SqliteRows(const std::string& path, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so reading never creates or changes the file.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                    row.push_back(Column(statement, c));
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(statement);
    }
    // Called even when opening failed, which releases any handle the failed open returned; a null
    // handle is accepted.
    sqlite3_close(db);
    return rows;
}

std::vector<std::vector<std::string>> PostgresRows(const std::string& conninfo, const char* sql) {
    std::vector<std::vector<std::string>> rows;
    PGconn* connection = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(connection, sql);
    // Any status other than a row set, including a failed connection, leaves the list empty;
    // PQgetvalue gives an empty string for NULL.
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(result); ++c) {
                row.push_back(PQgetvalue(result, r, c));
            }
            rows.push_back(std::move(row));
        }
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
}

}  // namespace

std::vector<JournalAddress> JournalAddresses(const std::string& location) {
    const bool postgres = location.starts_with("postgresql://");
    std::vector<JournalAddress> addresses;
    for (const auto& row : postgres ? PostgresRows(location, kAddresses) : SqliteRows(location, kAddresses)) {
        addresses.push_back({row[0], row[1], row[2], row[3], row[4]});
    }
    return addresses;
}

SqliteFacts FactsOfSqliteFile(const std::string& path) {
    SqliteFacts facts;
    for (const auto& row :
         SqliteRows(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        facts.tables.push_back(row[0]);
    }
    const auto mode = SqliteRows(path, "PRAGMA journal_mode");
    facts.journalMode = mode.empty() ? "" : mode[0][0];
    return facts;
}

}  // namespace stationtest
