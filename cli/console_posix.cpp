#include <unistd.h>

#include "cli/console.h"

namespace cli {

// A POSIX terminal takes UTF-8 and control sequences as they are.
void PrepareConsole() {}

std::vector<std::string> ArgumentsUtf8(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace cli
