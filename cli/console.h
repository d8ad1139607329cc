#pragma once
// The terminal the tool runs in, if any.

namespace cli {

// Standard error is a terminal, so progress can be redrawn in place.
bool StderrIsTerminal();

}  // namespace cli
