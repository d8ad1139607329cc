#pragma once
// Just enough JSON for the batch tool: escaping strings, and reading back the flat objects it
// writes itself (strings, numbers and arrays of strings as values).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cli::json {

// "text" with quotes, backslashes and control characters escaped; UTF-8 passes through.
std::string Quote(std::string_view text);

using Value = std::variant<std::string, double, std::vector<std::string>>;
using Object = std::map<std::string, Value>;

// nullopt for anything but one such object.
std::optional<Object> ParseFlatObject(std::string_view text);

}  // namespace cli::json
