// quorvane-sim as a program: help, bad options, the path it prints and writes, how it ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "tests/sim/console_side.h"

// Runs the simulator binary as a child process and checks it from outside: help and option errors
// with their exit codes, the pseudo-terminal path it prints and can write to a file, device
// locking, signal handling and ending by itself. Child spawns the program with stdout and stderr
// on pipes; ReadLine reads the first line while it runs, Wait reaps it, and only after that do Out
// and Err drain what is left. ConsolePort from console_side.h opens the printed path and exchanges
// frames with it as a console would. SIGTERM must end a run with status 0 and remove what it
// created, and SIGUSR1 reloads the payload file.
extern char** environ;

namespace simtest {
namespace {

// The program run as a child with its stdout and stderr on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        // The program path becomes argv[0] and the file that is spawned.
        args.insert(args.begin(), QUORVANE_SIM_PROGRAM);
        int out[2];
        int err[2];
        // O_CLOEXEC keeps the pipe ends out of this child except where dup2 puts the write ends on
        // 1 and 2, and out of any later child, which would otherwise hold a write end open and
        // keep Drain from seeing end of file.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // argv points into args, which outlives the spawn; the child inherits this environment.
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The write ends were closed just above, so a read sees end of file once the child exits.
        m_out = out[0];
        m_err = err[0];
        // A failed spawn leaves pid -1, which the destructor skips.
        if (rc != 0) {
            m_pid = -1;
        }
    }
    // A child still running when the test ends is killed and reaped, so no process or zombie
    // outlives the test.
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    pid_t Pid() const { return m_pid; }

    // One line of stdout, without its line feed.
    std::string ReadLine() {
        std::string line;
        // Reads one byte at a time so nothing past the line feed is taken from the pipe and Out
        // still gets it; polls in 50 ms slices until kDeadline and returns what it has on end of
        // file, error or timeout.
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        char c = 0;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                if (::read(m_out, &c, 1) != 1 || c == '\n') {
                    break;
                }
                line += c;
            }
        }
        return line;
    }

    // The exit status once it ended by itself within the deadline; -1 otherwise.
    int Wait() {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            // WNOHANG lets the loop give up at the deadline; once reaped the pid is cleared so the
            // destructor neither kills nor waits. A death by signal also returns -1.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // After Wait: everything the program wrote.
    std::string Out() { return Drain(m_out); }
    std::string Err() { return Drain(m_err); }

private:
    // Reads until end of file, which comes only once every write end is closed, that is after the
    // child has exited.
    static std::string Drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST(SimProgram, HelpPrintsUsageAndExitsZero) {
    Child child({"--help"});
    EXPECT_EQ(child.Wait(), 0);
    const std::string out = child.Out();
    // rfind at position 0 checks that stdout starts with the usage line.
    EXPECT_EQ(out.rfind("Usage: quorvane-sim", 0), 0u) << out;
    EXPECT_NE(out.find("--fault NAME[:COMMAND][:COUNT]"), std::string::npos);
    EXPECT_NE(out.find("(default: 11000"), std::string::npos);
    EXPECT_EQ(child.Err(), "");
}

struct BadCase {
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.message;
}

class SimProgramBadOption : public testing::TestWithParam<BadCase> {};

// Option errors exit 2, print the message after the program name on stderr, point to --help and
// write nothing to stdout.
TEST_P(SimProgramBadOption, ExitsTwoWithAMessage) {
    Child child(GetParam().args);
    EXPECT_EQ(child.Wait(), 2);
    const std::string err = child.Err();
    EXPECT_NE(err.find(std::string("quorvane-sim: ") + GetParam().message), std::string::npos) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    EXPECT_EQ(child.Out(), "");
}

// The index names each test, since the messages are not valid test names.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimProgramBadOption,
    testing::Values(BadCase{{"--frob"}, "The following argument was not expected: --frob"},
                    BadCase{{"--mode", "sideways"}, "bad value 'sideways' for --mode"},
                    BadCase{{"--fault", "short:connect"}, "fault 'short:connect'"},
                    BadCase{{"--path-file"}, "--path-file: 1 required FILE missing"},
                    BadCase{{"--run-payload", "3c00"}, "bad value for --run-payload: 2 bytes, 34 needed"},
                    BadCase{{"--net-payload", "zz"},
                            "bad value for --net-payload: 'z' is not a hexadecimal digit"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SimProgram, MissingDeviceExitsOneWithAMessage) {
    Child child({"--device", "/nonexistent/ttyQV"});
    // A device that cannot be opened ends the run with status 1.
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(child.Err().find("cannot open /nonexistent/ttyQV"), std::string::npos);
}

// Like two consoles, a simulator serving a device keeps out every other program that locks it.
TEST(SimProgram, DeviceHeldByAnotherProgramExitsOne) {
    Child line({"--no-pacing"});
    // Without --device the simulator prints the path of the pseudo-terminal it serves; the holder
    // below serves that path and prints it once it has opened it.
    const std::string path = line.ReadLine();
    ASSERT_FALSE(path.empty());
    {
        Child holder({"--device", path});
        ASSERT_EQ(holder.ReadLine(), path);
        Child second({"--device", path});
        EXPECT_EQ(second.Wait(), 1);
        const std::string err = second.Err();
        EXPECT_NE(err.find("cannot open " + path + ": held by another program"), std::string::npos) << err;
        kill(holder.Pid(), SIGTERM);
        EXPECT_EQ(holder.Wait(), 0);
    }
    // The holder has ended and the scope has closed second and holder, so the path is free to take
    // again.
    Child next({"--device", path});
    EXPECT_EQ(next.ReadLine(), path);
}

TEST(SimProgram, FaultMixPrintsItsSeedAndCountsAtExit) {
    Child child({"--no-pacing", "--fault-mix", "0.5", "--seed", "3"});
    const std::string path = child.ReadLine();
    ConsolePort port(path);
    ASSERT_TRUE(port.IsOpen());
    for (int i = 0; i < 4; ++i) {
        port.Send(Request0F());
    }
    // The pause gives the four replies time to go out before SIGTERM, so the summary at exit
    // counts all 4.
    std::this_thread::sleep_for(200ms);
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
    const std::string err = child.Err();
    // The seed is printed on stderr, as is a count of replies and the faults applied.
    EXPECT_NE(err.find(", seed 3\n"), std::string::npos) << err;
    EXPECT_NE(err.find("4 replies; faults: "), std::string::npos) << err;
}

TEST(SimProgram, PrintsAndWritesThePathAndCleansUpOnSigterm) {
    const std::string pathFile = TempPath("qv-sim-path");
    Child child({"--no-pacing", "--path-file", pathFile});
    const std::string path = child.ReadLine();
    ASSERT_FALSE(path.empty());
    // The file is written after the line is printed; wait for it.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!Exists(pathFile) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream file(pathFile);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The path file holds the printed path and a line feed.
    EXPECT_EQ(content, path + "\n");
    // Kept open to the end: while it is, no other pseudo-terminal can take the path's number.
    ConsolePort port(path);
    ASSERT_TRUE(port.IsOpen());
    port.Send(ConnectRequest());
    EXPECT_EQ(port.ReadFrame(), ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 1}));
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
    // After SIGTERM neither the path file nor the pseudo-terminal's path is left.
    EXPECT_FALSE(Exists(pathFile));
    EXPECT_FALSE(Exists(path));
}

TEST(SimProgram, ExitsWhenTheWatchedProcessEnds) {
    Child watched({"--no-pacing"});
    ASSERT_FALSE(watched.ReadLine().empty());
    Child child({"--no-pacing", "--exit-with", std::to_string(watched.Pid())});
    ASSERT_FALSE(child.ReadLine().empty());
    kill(watched.Pid(), SIGTERM);
    ASSERT_EQ(watched.Wait(), 0);  // reaped: a zombie would still count as alive
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(child.Err().find("has ended"), std::string::npos);
}

TEST(SimProgram, VanishFaultExitsZeroAndRemovesThePathFile) {
    const std::string pathFile = TempPath("qv-sim-vanish");
    // vanish with no command or count acts on the first reply, so one request makes the program
    // exit by itself with status 0 and remove both paths.
    Child child({"--no-pacing", "--fault", "vanish", "--path-file", pathFile});
    const std::string path = child.ReadLine();
    ConsolePort port(path);
    ASSERT_TRUE(port.IsOpen());
    port.Send(Request0F());
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(pathFile));
}

std::string HexOf(const Bytes& bytes) {
    std::string text;
    char pair[4];
    for (uint8_t b : bytes) {
        // Lowercase two-digit hex with a space after each byte; pair holds those three characters
        // and the terminator.
        std::snprintf(pair, sizeof pair, "%02x ", b);
        text += pair;
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Truncates, so each write replaces the whole file.
    std::ofstream(path, std::ios::trunc) << text;
}

// What the terminal answers to a read, payload only.
Bytes ReadPayload(ConsolePort& port, const Bytes& request) {
    port.Send(request);
    const Bytes data = DataOf(port.ReadFrame());
    // Drops the command and tag; a reply of two bytes or fewer gives an empty payload.
    return data.size() > 2 ? Bytes(data.begin() + 2, data.end()) : Bytes{};
}

// Values the console could never type (a record mode of 9, an alarm byte of 2) are preset from
// the command line and a file, and the file is read again on SIGUSR1 while the line stays open.
TEST(SimProgram, PresetsStoredPayloadsAndReloadsTheFileOnSigusr1) {
    Bytes run(RUN_PAYLOAD_SIZE, 0);
    run[26] = 2;
    run[32] = 9;
    Bytes net(NET_PAYLOAD_SIZE, 0);
    net[0] = 'h';
    net[165] = 7;
    const std::string file = TempPath("qv-sim-payloads");
    // run comes from the file, which also holds a # line, and net from --net-payload, so both
    // sources are checked.
    WriteFile(file, "# stored sets\nrun " + HexOf(run) + "\n");
    Child child({"--no-pacing", "--net-payload", HexOf(net), "--payload-file", file});
    ConsolePort port(child.ReadLine());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(ReadPayload(port, ReadRunRequest()), run);
    EXPECT_EQ(ReadPayload(port, ReadNetRequest()), net);

    Bytes changed = run;
    changed[0] = 0x2A;
    WriteFile(file, "run " + HexOf(changed) + "\n");
    kill(child.Pid(), SIGUSR1);
    // The reload lands some time after the signal, so the read is repeated until it shows the
    // change or kDeadline passes.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    Bytes seen;
    while ((seen = ReadPayload(port, ReadRunRequest())) != changed &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(seen, changed);
    // net is unchanged because the file names only run.
    EXPECT_EQ(ReadPayload(port, ReadNetRequest()), net);

    // A bad file keeps what is stored.
    WriteFile(file, "run 00\n");
    kill(child.Pid(), SIGUSR1);
    // A one-byte run line is refused and the stored run stays; the fixed pause gives the reload
    // time to be tried.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ReadPayload(port, ReadRunRequest()), changed);
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
    const std::string log = child.Err();
    EXPECT_NE(log.find("stored parameters reloaded from " + file), std::string::npos) << log;
    EXPECT_NE(log.find(file + ":1: run payload: 1 bytes, 34 needed; stored parameters kept"),
              std::string::npos)
        << log;
    std::remove(file.c_str());
}

// The dump holds what the terminal stores, in the payload file's own form, and counts the
// download requests heard, stored or refused; it is written before the reply goes out.
TEST(SimProgram, DumpsTheStoredSetsAndCountsDownloads) {
    const std::string dump = TempPath("qv-sim-dump");
    Bytes run(RUN_PAYLOAD_SIZE, 0);
    run[0] = 0x3C;
    Child child(
        {"--no-pacing", "--run-payload", HexOf(run), "--fault", "refuse:write-run:1", "--dump-file", dump});
    ConsolePort port(child.ReadLine());
    ASSERT_TRUE(port.IsOpen());
    // Reads the dump and lowercases it so its hex case does not matter to the comparison.
    const auto dumped = [&] {
        std::ifstream in(dump);
        std::string text(std::istreambuf_iterator<char>(in), {});
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const Bytes net = ReadPayload(port, ReadNetRequest());
    // substr(0, 3n - 1) drops HexOf's trailing space; before any write both download counts are 0.
    EXPECT_EQ(dumped(), "run " + HexOf(run).substr(0, 3 * run.size() - 1) + "\nnet " +
                            HexOf(net).substr(0, 3 * net.size() - 1) + "\n# downloads run 0 net 0\n");

    Bytes wanted = run;
    wanted[0] = 0x05;
    // refuse:write-run:1 refuses only the first write-run, so the stored run stays; the second is
    // stored, and both count as downloads.
    ReadPayload(port, WriteRunRequest(wanted));  // refused
    // substr(0, 5) covers the first two bytes, which is where the old and wanted payloads differ.
    EXPECT_NE(dumped().find("run " + HexOf(run).substr(0, 5)), std::string::npos);
    ReadPayload(port, WriteRunRequest(wanted));
    EXPECT_NE(dumped().find("run " + HexOf(wanted).substr(0, 5)), std::string::npos);
    EXPECT_NE(dumped().find("# downloads run 2 net 0\n"), std::string::npos) << dumped();
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
    std::remove(dump.c_str());
}

}  // namespace
}  // namespace simtest
