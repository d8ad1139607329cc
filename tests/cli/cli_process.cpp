/*
 * Runs the CLI program as a child process and collects its output. Spawn gives the child pipes for
 * stdout and stderr and returns the parent's non-blocking read ends. CliChild drains these while
 * Finish waits for the exit or the deadline, and the destructor kills and reaps any child left
 * running. The other helpers read a terminal's stored run values straight over its serial line,
 * format hex, make a temporary folder, and read or write whole files.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "serial/serial_port.h"

// The process's environment, copied into each child's environment.
extern char** environ;

namespace clitest {

namespace {

void DrainInto(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = 0;
    // Reads until end of file or until a non-blocking read has nothing more (-1), keeping all text
    // read so far.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
}

pid_t Spawn(const std::vector<std::string>& prefix, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int& out, int& err) {
    // The prefix, if any, comes before the program, so argv[0] is the prefix's program.
    // posix_spawn does not search PATH, so that entry must be a path.
    std::vector<std::string> all(prefix);
    all.push_back(QUORVANE_CLI_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The given entries come before the inherited ones.
    std::vector<std::string> envText(env);
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    int o[2];
    int e[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; dup2 onto 1 and 2 gives the
    // child copies without that flag.
    if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    pid_t pid = -1;
    // A failed spawn leaves pid at -1, but the pipes are still returned and closed later by the
    // destructor.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(o[1]);
    ::close(e[1]);
    // The parent closed its write ends, so reads see end of file once the child and its
    // descendants close theirs. Non-blocking reads let DrainInto return at once when nothing is
    // waiting.
    fcntl(o[0], F_SETFL, O_NONBLOCK);
    fcntl(e[0], F_SETFL, O_NONBLOCK);
    out = o[0];
    err = e[0];
    return pid;
}

}  // namespace

CliChild::CliChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::vector<std::string>& prefix) {
    m_pid = Spawn(prefix, args, env, m_out, m_err);
}

CliChild::~CliChild() {
    // A child that Finish has not reaped is killed and reaped here, so no test leaves one running.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    ::close(m_out);
    ::close(m_err);
}

std::string CliChild::ErrSoFar() {
    DrainInto(m_err, m_errText);
    return m_errText;
}

std::string CliChild::OutSoFar() {
    DrainInto(m_out, m_outText);
    return m_outText;
}

// Pipes are drained on every pass so a child never blocks on a full pipe. The loop then sleeps in
// poll for at most 20 ms.
CliRun CliChild::Finish(std::chrono::seconds deadline) {
    CliRun run;
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (m_pid > 0) {
        DrainInto(m_out, m_outText);
        DrainInto(m_err, m_errText);
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // A killed child gives 128 plus its signal, so SIGKILL gives 137.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            break;
        }
        // Past the deadline the child is killed and run.exitCode keeps its default.
        if (std::chrono::steady_clock::now() > until) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            break;
        }
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        poll(fds, 2, 20);
    }
    // A last drain picks up what the child wrote just before it exited.
    DrainInto(m_out, m_outText);
    DrainInto(m_err, m_errText);
    run.out = m_outText;
    run.err = m_errText;
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, std::chrono::seconds deadline,
              const std::vector<std::string>& env) {
    return CliChild(args, env).Finish(deadline);
}

CliRun RunCliAsNobody(const std::vector<std::string>& args, std::chrono::seconds deadline) {
    // setpriv runs the CLI as nobody and nogroup with no supplementary groups.
    return CliChild(args, {}, {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"})
        .Finish(deadline);
}

std::array<uint8_t, RUN_PAYLOAD_SIZE> StoredRun(const std::string& device) {
    std::array<uint8_t, RUN_PAYLOAD_SIZE> payload{};
    CSerialPort port;
    port.SetDevice(device);
    // Opens the line at 4800 baud.
    port.SetParams(0, 8, 0, 0, 4800);
    if (!port.Open()) {
        throw std::runtime_error("cannot open " + device);
    }
    uint8_t data[2];
    uint8_t frame[FRAME_MAX_SIZE];
    const size_t length =
        EncodeFrame(CTRL_REQUEST, data, static_cast<uint8_t>(WriteReadRunData(data)), frame);
    port.Write(frame, static_cast<uint32_t>(length));
    // The whole expected reply is the frame overhead, the two bytes at the start of the data and
    // the run payload. Reading stops once that many bytes arrived or after 5 s.
    const size_t replySize = FRAME_OVERHEAD + 2 + RUN_PAYLOAD_SIZE;
    uint8_t reply[FRAME_MAX_SIZE];
    size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got < replySize && std::chrono::steady_clock::now() < until) {
        got += port.Read(reply + got, static_cast<uint32_t>(replySize - got));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (got < replySize) {
        throw std::runtime_error("no read-run reply from " + device);
    }
    // The payload follows the two bytes at the start of the reply's data.
    std::copy_n(reply + FRAME_DATA_OFFSET + 2, RUN_PAYLOAD_SIZE, payload.begin());
    return payload;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < size; ++i) {
        // Lowercase pairs with no separators, unlike the trace form; a buffer of 4 holds the pair
        // and its NUL.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/qv-cli-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the returned string is the created folder.
    if (mkdtemp(dir.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return dir;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    // A file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) {
    // Any earlier content is replaced.
    std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace clitest
