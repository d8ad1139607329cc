#pragma once
// The arguments the console answers itself, before the window system starts, so that they work
// without a display: --help and --version. Every other argument is left to the toolkit.

#include <optional>
#include <ostream>

// The exit status when the command line asked for help or the version (written to `out`);
// nullopt when the console should start.
std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, std::ostream& out);
