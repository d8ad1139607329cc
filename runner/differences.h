#pragma once
// The lines `write` and `apply --dry-run` print for each difference between a terminal and what
// would be written: key, label and both values, in the run's language. Texts are quoted as the
// profile writer quotes them, so a blank, a tab or a control character is seen, not guessed at.

#include <string>
#include <vector>

#include "params/profile.h"

namespace cli {

// "running.temperature.upper (temperature upper limit): 40.0 -> 25.5"
std::string DifferenceLine(const profile::Difference& difference);

// The lines of the differences a write found, or the one line saying there are none.
std::vector<std::string> PlanLines(const std::vector<profile::Difference>& plan);

// A string as a profile file holds it: in quotes, with toml++'s escapes.
std::string QuotedText(const std::string& text);

}  // namespace cli
