#pragma once
// A private PostgreSQL server for tests: initdb and pg_ctl into a temporary folder, listening only
// on a Unix socket there, stopped and removed with the object. Run as the `postgres` user when the
// tests run as root (the server refuses root). Never touches the system's own clusters.

#include <string>
#include <vector>

namespace testing_support {

class PgServer {
public:
    // Whether the server programs are installed; the tests skip without them.
    static bool Installed();

    PgServer();  // starts it; check Started(), Error() says why not
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }

    // A connection string for a new, empty database of its own.
    std::string FreshDatabase();
    // The same database as a key=value connection string.
    std::string KeyValueForm(const std::string& location) const;

    // Runs `sql` as the superuser on the database of `location`; false when it failed.
    bool Execute(const std::string& location, const std::string& sql);
    // Stops the server (every session ends) and starts it again, as an operator's restart does.
    bool Stop();
    bool Start();

private:
    int Run(const std::string& program, const std::vector<std::string>& arguments);

    std::string m_directory;
    bool m_started = false;
    std::string m_error;
    int m_databases = 0;
};

}  // namespace testing_support
