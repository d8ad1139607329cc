/*
 * Builds a throwaway PostgreSQL cluster in a fresh temporary folder. It hands the folder to the
 * server user when running as root, runs initdb with trust authentication, and starts a server
 * that listens only on a Unix socket there. Every server program goes through Run, which forks,
 * drops to the server user when root, silences stdout and returns the exit code. FreshDatabase
 * creates numbered databases through libpq and returns URIs that KeyValueForm rewrites. Stop and
 * Start restart the server in between, and the destructor stops it at once and deletes the folder.
 */
#include "tests/support/pg_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";
constexpr const char* kServerUser = "postgres";

std::string Program(const char* name) {
    return std::string(kBin) + name;
}

}  // namespace

bool PgServer::Installed() {
    return access(Program("initdb").c_str(), X_OK) == 0 && access(Program("pg_ctl").c_str(), X_OK) == 0;
}

PgServer::PgServer() {
    // mkdtemp replaces the trailing six X characters in place, so the buffer must be writable.
    char pattern[] = "/tmp/qv-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_error = "no temporary folder";
        return;
    }
    m_directory = pattern;
    // As root, initdb and the server run as the server user through Run, so that user must own the
    // folder.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kServerUser);
        if (!user || chown(m_directory.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_error = "cannot hand the folder to the postgres user";
            return;
        }
    }
    const std::string data = m_directory + "/data";
    // Trust authentication with the server user as superuser lets later connections skip
    // passwords; --no-sync skips flushing the new cluster to disk.
    if (Run(Program("initdb"),
            {"-D", data, "-A", "trust", "-U", kServerUser, "-E", "UTF8", "--locale=C", "--no-sync"}) != 0) {
        m_error = "initdb failed";
        return;
    }
    // m_started stays false when the start fails, so the destructor does not stop a server that
    // never ran.
    m_started = Start();
}

bool PgServer::Start() {
    // No TCP at all, the socket in our folder, and no fsync: a test server need not survive a crash.
    const std::string options = "-k " + m_directory + " -c listen_addresses='' -F";
    if (Run(Program("pg_ctl"),
            {"-D", m_directory + "/data", "-o", options, "-l", m_directory + "/log", "-w", "start"}) != 0) {
        m_error = "pg_ctl start failed, see " + m_directory + "/log";
        return false;
    }
    return true;
}

bool PgServer::Stop() {
    // Fast mode ends open sessions but shuts down cleanly, and -w returns only once the server is
    // down.
    return Run(Program("pg_ctl"), {"-D", m_directory + "/data", "-m", "fast", "-w", "stop"}) == 0;
}

bool PgServer::Execute(const std::string& location, const std::string& sql) {
    PGconn* connection = PQconnectdb(location.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    PQfinish(connection);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgServer::KeyValueForm(const std::string& location) const {
    const size_t from = location.find(":///") + 4;
    const std::string name = location.substr(from, location.find('?') - from);
    return "host=" + m_directory + " dbname=" + name + " user=" + kServerUser;
}

PgServer::~PgServer() {
    if (m_started) {
        // Immediate mode skips the clean shutdown, since the folder is deleted right after.
        Run(Program("pg_ctl"), {"-D", m_directory + "/data", "-m", "immediate", "-w", "stop"});
    }
    if (!m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

std::string PgServer::FreshDatabase() {
    const std::string base = "postgresql:///postgres?host=" + m_directory + "&user=" + kServerUser;
    // The counter gives each database a distinct name within this server: journal_1, then
    // journal_2.
    const std::string name = "journal_" + std::to_string(++m_databases);
    PGconn* connection = PQconnectdb(base.c_str());
    PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(connection);
    if (!ok) {
        return {};
    }
    return "postgresql:///" + name + "?host=" + m_directory + "&user=" + kServerUser;
}

// Runs a server program to its end, as the postgres user when we are root.
int PgServer::Run(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (geteuid() == 0) {
            const passwd* user = getpwnam(kServerUser);
            // The group is set first, because once setuid drops root, setgid is no longer
            // permitted.
            if (!user || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) {
                _exit(126);
            }
        }
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed; _exit skips the atexit handlers and stream flushing of
        // the parent's copied state.
        _exit(127);
    }
    int status = 0;
    // Retries when a signal interrupts the wait. A child ended by a signal is reported as -1.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
