#pragma once
// The terminal the tool runs in, if any, and the command line as the platform hands it over.

#include <string>
#include <vector>

namespace cli {

// Readies the console for UTF-8 text and for the progress display's redrawing, where the platform
// needs it; call once, first thing.
void PrepareConsole();

// The arguments as UTF-8 (argv[0] first), whatever encoding main() received them in.
std::vector<std::string> ArgumentsUtf8(int argc, char** argv);

// Standard error is a terminal, so progress can be redrawn in place.
bool StderrIsTerminal();

}  // namespace cli
