#include "params/profile_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace profile::detail {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The code point of a well-formed UTF-8 sequence starting at `at`, and its length; an ASCII byte or
// a broken sequence stands for itself (toml++ refuses those on its own).
struct CodePoint {
    uint32_t value;
    size_t size;
};

CodePoint CodePointAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(i < text.size() ? text[i] : 0); };
    const uint8_t lead = byte(at);
    size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint32_t value = size == 1 ? lead : lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {lead, 1};
        }
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    return {value, size};
}

// White space as toml++ skips it after a line-ending backslash, ASCII or not.
bool TomlWhiteSpace(uint32_t c) {
    return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Where toml++ 3.3's white-space test for non-ASCII characters has no answer.
bool WhiteSpaceTestFails(uint32_t c) {
    static constexpr struct {
        uint32_t first;
        uint32_t last;
    } kRanges[] = {{0xA1, 0x499}, {0x2C5E, 0x2FFF}, {0x3001, 0x3057}, {0xFB26, 0xFEFE}};
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [c](const auto& r) { return c >= r.first && c <= r.last; });
}

class Scan {
public:
    explicit Scan(std::string_view text) : m_text(text) {
        m_at = text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    }

    ScanResult Run() {
        while (m_fault == ScanFault::None && m_at < m_text.size()) {
            const char c = m_text[m_at++];
            // A quote or a bracket opens a string, an array or a table only where a key or a value
            // starts; toml++ reads one anywhere else as part of a bare value, asking of each
            // character after it whether it is white space.
            const bool opens = std::string_view("\n=[{,.").find(m_last) != std::string_view::npos;
            if (c == '\n') {
                NewLine();
            } else if ((c == '"' || c == '\'') && opens) {
                SkipString(c);
                m_last = c;
            } else if (c == '#') {
                m_at = std::min(m_text.find('\n', m_at), m_text.size());
            } else if ((static_cast<uint8_t>(c) & 0x80) != 0) {
                m_fault = ScanFault::NotAscii;
            } else if (!Take(c, opens)) {
                m_fault = ScanFault::TooDeep;
            } else if (c != ' ' && c != '\t' && c != '\r' && (opens || (c != '[' && c != '{'))) {
                m_last = c;  // a bracket that opened nothing leaves the bare value going on
            }
        }
        return m_fault == ScanFault::None ? ScanResult{} : ScanResult{m_fault, m_line, m_character};
    }

private:
    // False when the character takes the nesting past the limit.
    bool Take(char c, bool opens) {
        if (m_key && m_header) {
            m_headerParts += c == '.' ? 1 : 0;
            m_header = c != ']';
            return m_headerParts <= kDeepestNesting;
        }
        if (m_key) {
            if (c == '[' && opens && m_open.empty()) {
                m_header = true;
                m_headerParts = 1;
            } else if (c == '.') {
                ++m_keyDots;
            } else if (c == '=') {
                m_key = false;
                m_keyDepth = KeyBase() + m_keyDots + 1;
            } else if (c == '}') {
                Close();
            }
            return KeyBase() + m_keyDots + 1 <= kDeepestNesting;
        }
        if ((c == '[' || c == '{') && opens) {
            // An array is a level of its own; an inline table's depth comes with its keys.
            const int outer =
                m_open.empty() || m_open.back().bracket == '{' ? m_keyDepth : m_open.back().depth;
            m_open.push_back({c, outer + (c == '[' ? 1 : 0)});
            StartKey(c == '{');
            return m_open.back().depth <= kDeepestNesting;
        }
        if (c == ']' || c == '}') {
            Close();
        } else if (c == ',') {
            StartKey(!m_open.empty() && m_open.back().bracket == '{');
        }
        return true;
    }

    int KeyBase() const { return m_open.empty() ? m_headerParts : m_open.back().depth; }

    void StartKey(bool key) {
        m_key = key;
        m_keyDots = 0;
    }

    void Close() {
        if (!m_open.empty()) {
            m_open.pop_back();
        }
        m_key = false;
    }

    void NewLine() {
        ++m_line;
        m_last = '\n';
        // Arrays may span lines; a key of its own starts a line only outside them.
        if (m_open.empty()) {
            StartKey(true);
            m_header = false;
        }
    }

    // From just past the opening quote to just past the closing one. A basic string (") takes
    // escapes; a string left open at the end of its line (or of the text) is a fault.
    void SkipString(char quote) {
        const int opened = m_line;
        const bool multiLine = m_text.substr(m_at, 2) == std::string_view(quote == '"' ? "\"\"" : "''");
        m_at += multiLine ? 2 : 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '\n' && !multiLine) {
                --m_at;  // the line break is the scan's own
                m_fault = ScanFault::Unterminated;
                return;
            }
            m_line += c == '\n' ? 1 : 0;
            // A literal string takes no escape, so such a character cannot be handed on as one.
            if (const CodePoint p = CodePointAt(m_text, m_at - 1);
                quote == '\'' && WhiteSpaceTestFails(p.value)) {
                m_fault = ScanFault::InLiteralString;
                m_character = p.value;
                return;
            }
            if (c == '\\' && quote == '"' && multiLine) {
                SkipLineEnding();
            } else if (c == '\\' && quote == '"' && m_at < m_text.size() && m_text[m_at] != '\n') {
                if (const CodePoint p = CodePointAt(m_text, m_at); WhiteSpaceTestFails(p.value)) {
                    m_fault = ScanFault::AfterLineEnding;
                    m_character = p.value;
                    return;
                }
                ++m_at;
            } else if (c == quote && !multiLine) {
                return;
            } else if (c == quote &&
                       m_text.substr(m_at, 2) == std::string_view(quote == '"' ? "\"\"" : "''")) {
                // Up to two more quotes before the closing three belong to the string.
                m_at += 2;
                for (int extra = 0; extra < 2 && m_at < m_text.size() && m_text[m_at] == quote; ++extra) {
                    ++m_at;
                }
                return;
            }
        }
        // toml++ refuses a string left open too, but reads on past it first, into characters it
        // cannot always judge.
        if (m_fault == ScanFault::None) {
            m_fault = ScanFault::Unterminated;
            m_line = opened;  // named where it opens
        }
    }

    // Just past a backslash in a multi-line basic string: an escape, or a line ending whose white
    // space toml++ skips, testing each character up to the first that is not white space.
    void SkipLineEnding() {
        const size_t escape = m_at;
        for (;;) {
            const CodePoint c = CodePointAt(m_text, m_at);
            if (m_at >= m_text.size()) {
                return;
            }
            if (WhiteSpaceTestFails(c.value)) {
                m_fault = ScanFault::AfterLineEnding;
                m_character = c.value;
                return;
            }
            if (!TomlWhiteSpace(c.value)) {
                // A plain escape takes its one character; after white space the string goes on here.
                m_at += m_at == escape ? c.size : 0;
                return;
            }
            m_line += c.value == '\n' ? 1 : 0;
            m_at += c.size;
        }
    }

    struct Open {
        char bracket;  // '[' an array, '{' an inline table
        int depth;
    };

    std::string_view m_text;
    size_t m_at = 0;
    int m_line = 1;
    ScanFault m_fault = ScanFault::None;
    uint32_t m_character = 0;
    char m_last = '\n';  // the last character read outside strings, blanks aside
    bool m_key = true;   // reading a key (or a table header) rather than a value
    bool m_header = false;
    int m_headerParts = 0;  // of the last table header
    int m_keyDots = 0;
    int m_keyDepth = 0;  // of the key whose value is being read
    std::vector<Open> m_open;
};

}  // namespace

ScanResult ScanProfileText(std::string_view text) {
    return Scan(text).Run();
}

std::string TomlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const CodePoint c = CodePointAt(text, at);
        if (c.size > 1 && WhiteSpaceTestFails(c.value)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.value));
            out += escape;
        } else {
            out.append(text.substr(at, c.size));
        }
        at += c.size;
    }
    return out;
}

}  // namespace profile::detail
