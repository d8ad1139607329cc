#pragma once
// What toml++ must not be given, found before it sees a profile's text. toml++ makes a table of
// each part of a dotted key or a table header and of each inline table or array, and parses and
// frees them recursively: one key of 300,000 parts overflowed the stack of every program reading
// it. And toml++ 3.3 reaches a path it marks unreachable (undefined behaviour) when it asks whether
// some non-ASCII characters are white space (U+00A1..U+0499, U+2C5E..U+2FFF, U+3001..U+3057,
// U+FB26..U+FEFE: its generated table has no branch for them), which it does for a character
// outside strings and comments (a quote or a bracket inside a bare value opens nothing) and for one
// after a line-ending backslash in a multi-line string.
//
// The scan skips strings and comments as TOML reads them and counts the rest; it leaves every other
// question of syntax to toml++, so it only counts and never judges.

#include <cstdint>
#include <string>
#include <string_view>

namespace profile::detail {

// A profile's deepest key has three parts (running.temperature.upper); this leaves room for any
// layout a person would write.
inline constexpr int kDeepestNesting = 16;

enum class ScanFault {
    None,
    TooDeep,          // a key, with its table header and the brackets around it, nests deeper
    NotAscii,         // outside quotes and comments, where TOML allows only ASCII
    AfterLineEnding,  // one of those characters after a line-ending backslash in a multi-line string
    Unterminated,     // a string left open at the end of its line, or a multi-line one at the end
    InLiteralString,  // one of those characters in a literal ('') string, which takes no escape
};

struct ScanResult {
    ScanFault fault = ScanFault::None;
    int line = 0;            // 1-based, of the fault
    uint32_t character = 0;  // with AfterLineEnding, InLiteralString: its code point
};

ScanResult ScanProfileText(std::string_view text);

// The text with every character toml++ 3.3 cannot judge written as a \uXXXX escape, which it
// decodes without judging it. Once the scan passed, such characters stand only in basic strings
// (where the escape means the same) and in comments; wherever else a reading of the text may put
// them, toml++ meets an escape it refuses rather than a character it cannot judge.
std::string TomlSafeText(std::string_view text);

}  // namespace profile::detail
