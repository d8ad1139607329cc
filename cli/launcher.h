#pragma once
// Children of `apply`: this same program run once per terminal, each in a process group of its own
// (so Ctrl+C at the terminal reaches only the parent, which decides what each child gets), with
// its standard output on a pipe that carries its progress and its result as JSON lines.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct NativeChild;  // what a platform keeps besides (Windows: the process handle, the pipe's reader)

struct ChildProcess {
    long pid = -1;
    int output = -1;      // read end of the child's standard output, where it is a descriptor
    std::string pending;  // bytes read that do not yet end a line
    bool ended = false;   // the pipe reached its end
    std::shared_ptr<NativeChild> native;
};

// Starts this program with `args` (argv[1] on). nullopt with `error` when it could not start.
std::optional<ChildProcess> SpawnSelf(const std::vector<std::string>& args, std::string& error);

// Waits up to `timeout` for output from any child not yet ended, then reads what is there.
// Complete lines are returned per child index; a child whose pipe ended gets ended = true.
std::vector<std::vector<std::string>> ReadLines(std::vector<ChildProcess*>& children,
                                                std::chrono::milliseconds timeout);

void InterruptChild(const ChildProcess& child);  // as a first Ctrl+C would
void KillChild(const ChildProcess& child);       // at once
// Waits for the child's end (after its pipe ended or it was killed) and releases its pipe;
// returns its exit code, or 128 + the signal that ended it.
int ReapChild(ChildProcess& child);

}  // namespace cli
