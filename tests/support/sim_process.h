#pragma once
// quorvane-sim as a child process, for end-to-end tests and benchmarks: it serves a
// pseudo-terminal pair of its own, writes the device path through --path-file and follows this
// process (--exit-with), so a test that dies leaves no simulator behind. Its diagnostics go to a
// log file that Log() returns, for failure messages.
//
// Not thread-safe: one thread owns the object.

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class SimProcess {
public:
    // The simulator this build made.
    static std::string DefaultProgram();

    // Starts `program` with `options` and waits until it reports its device path (at most
    // `timeout`). Check Started(); Error() says why not.
    explicit SimProcess(const std::vector<std::string>& options,
                        const std::string& program = DefaultProgram(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SimProcess();  // Stop()
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Started() const { return !m_devicePath.empty(); }
    const std::string& DevicePath() const { return m_devicePath; }
    const std::string& Error() const { return m_error; }
    pid_t Pid() const { return m_pid; }

    // Whether the process has not ended yet; an ended one is reaped and its status kept.
    bool Running();
    // Its exit status once it has ended by itself or through Stop(); nullopt while it runs or
    // when a signal ended it.
    std::optional<int> ExitStatus() const { return m_exitStatus; }

    // SIGTERM, and SIGKILL when it has not ended within two seconds. Idempotent.
    void Stop();

    // What it has written to stderr so far.
    std::string Log() const;

private:
    bool AwaitPath(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    bool m_reaped = false;
    std::optional<int> m_exitStatus;
    std::string m_directory;  // holds the path file and the log
    std::string m_devicePath;
    std::string m_error;
};

}  // namespace testing_support
