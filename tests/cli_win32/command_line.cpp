/*
 * Quotes each argument only when it is empty or holds whitespace or a quote, and always encloses
 * the program path in quotes.
 */
#include "tests/cli_win32/command_line.h"

#include "window/win32_text.h"

namespace cli {

std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        for (; i < arg.size() && arg[i] == L'\\'; ++i) {
            ++backslashes;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        // Backslashes count only before a quote: a\\"b is written a\\\\\"b, each backslash doubled
        // and one more added for the quote, and trailing ones are doubled since the closing quote
        // follows them.
        out.append(arg[i] == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out.push_back(arg[i]);
    }
    out.push_back(L'"');
    return out;
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& arg : args) {
        line += L" " + QuoteArgument(win32_text::Widen(arg));
    }
    return line;
}

}  // namespace cli
