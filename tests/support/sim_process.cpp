/*
 * Starts the simulator with posix_spawn, with stdin and stdout on /dev/null and stderr going to a
 * log in a fresh temporary folder. It appends options that make the simulator write its device
 * path into that folder and exit along with this process. The constructor then polls for the path
 * file. Running reaps the child without blocking and keeps its exit status, and Stop builds on it,
 * so the child is reaped once, by whichever call sees it end. The destructor stops the child and
 * removes the folder with the log and path file.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

using namespace std::chrono_literals;

std::string MakeDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when set and not empty; mkdtemp fills in the six X characters in place.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvane-sim-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string rather than an exception.
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string SimProcess::DefaultProgram() {
    return QUORVANE_SIM_PROGRAM;
}

SimProcess::SimProcess(const std::vector<std::string>& options, const std::string& program,
                       std::chrono::milliseconds timeout) {
    m_directory = MakeDirectory();
    if (m_directory.empty()) {
        m_error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    // These two options come after the caller's options.
    args.insert(args.end(),
                {"--path-file", m_directory + "/device", "--exit-with", std::to_string(getpid())});
    std::vector<char*> argv;
    // argv points into args, which stays alive until posix_spawn has returned.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const std::string log = m_directory + "/log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // posix_spawn returns an error number instead of setting errno, which is why strerror takes
    // failed below.
    const int failed = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        m_error = "cannot start " + program + ": " + std::strerror(failed);
        return;
    }
    if (!AwaitPath(timeout)) {
        // Without a path the child is stopped so it does not linger. Started stays false, and
        // AwaitPath has already set m_error.
        Stop();
    }
}

SimProcess::~SimProcess() {
    Stop();
    if (!m_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

bool SimProcess::AwaitPath(std::chrono::milliseconds timeout) {
    const std::string file = m_directory + "/device";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The simulator writes the file through a rename, so a file that exists is complete.
    while (!std::filesystem::exists(file)) {
        if (!Running()) {
            m_error = "the simulator ended before it reported its device:\n" + Log();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = "the simulator reported no device in time:\n" + Log();
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    std::string path = ReadFile(file);
    // Trailing line ends are stripped: "/dev/pts/7\n" becomes "/dev/pts/7".
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
        path.pop_back();
    }
    if (path.empty()) {
        m_error = "the simulator's path file is empty";
        return false;
    }
    m_devicePath = path;
    return true;
}

bool SimProcess::Running() {
    if (m_pid <= 0 || m_reaped) {
        return false;
    }
    int status = 0;
    pid_t ended = waitpid(m_pid, &status, WNOHANG);
    // 0 means the child is still running. An interrupted wait also counts as running, so a later
    // call asks again.
    if (ended == 0 || (ended < 0 && errno == EINTR)) {
        return true;
    }
    // Any other result, an error included, marks the child reaped so later calls return false
    // without waiting. A status is kept only after a normal exit.
    m_reaped = true;
    if (ended == m_pid && WIFEXITED(status)) {
        m_exitStatus = WEXITSTATUS(status);
    }
    return false;
}

void SimProcess::Stop() {
    if (!Running()) {
        return;
    }
    kill(m_pid, SIGTERM);
    // After SIGTERM, the child is checked every 2 ms for up to two seconds.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            // After SIGKILL, a blocking wait reaps the child. No exit status is recorded, since a
            // signal ended it.
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
}

std::string SimProcess::Log() const {
    return m_directory.empty() ? std::string() : ReadFile(m_directory + "/log");
}

}  // namespace testing_support
