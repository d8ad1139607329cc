#pragma once
// The files a run will write (--report, --trace, -o), proven writable before any terminal is
// contacted: nothing is sent by a run that would lose its report or trace afterwards. A target
// that exists must be a regular file or a symbolic link, which is written through to the file
// it names; a folder, device or FIFO is refused. This is decided from the file's type alone,
// never by opening it: opening a FIFO for writing waits for a reader.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct OutputTarget {
    std::string given;  // as on the command line, for messages
    std::string file;   // the file to write: `given` with its symbolic links followed
};

// The target, or nullopt with `problem` set to a message that names the path and the reason.
std::optional<OutputTarget> CheckOutputPath(const std::string& path, std::string& problem);
// Every path a run will write, checked before any terminal is contacted: the targets in order, and
// false after telling complain about each path that cannot be written.
bool CheckOutputs(const std::vector<std::string>& paths, std::vector<OutputTarget>& targets,
                  const std::function<void(const std::string& problem)>& complain);

// Replaces the target's contents whole (see ReplaceFileContents), through its links, so a link
// stays a link. False with `error` set when it could not be written.
bool WriteOutput(const OutputTarget& target, const std::string& text, bool secret, std::string& error);

// Per OS: whether this process may write into `path` (a file or a folder), by its permissions.
bool MayWrite(const std::string& path);

}  // namespace cli
