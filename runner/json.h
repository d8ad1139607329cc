#pragma once
// Just enough JSON for the batch tool's output: escaping strings.

#include <string>
#include <string_view>

namespace cli::json {

// "text" with quotes, backslashes and control characters escaped; UTF-8 passes through.
std::string Quote(std::string_view text);

}  // namespace cli::json
