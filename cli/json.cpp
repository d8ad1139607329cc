#include "cli/json.h"

#include <charconv>
#include <cstdio>

namespace cli::json {

std::string Quote(std::string_view text) {
    std::string out = "\"";
    // Bytes are read as unsigned so that UTF-8 bytes of 0x80 and above are never taken for control
    // characters and are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<json::Object> ParseObject() {
        json::Object object;
        if (!Take('{')) {
            return std::nullopt;
        }
        // An empty object "{}" is accepted.
        if (Take('}')) {
            return Done(object);
        }
        do {
            std::optional<std::string> key = String();
            if (!key || !Take(':')) {
                return std::nullopt;
            }
            std::optional<Value> value = AnyValue();
            if (!value) {
                return std::nullopt;
            }
            // A repeated key overwrites the earlier value, so the last one wins.
            object[*key] = std::move(*value);
        } while (Take(','));
        if (!Take('}')) {
            return std::nullopt;
        }
        return Done(object);
    }

private:
    // Succeeds only when nothing but whitespace follows the closing brace: "{} x" gives nullopt.
    std::optional<json::Object> Done(json::Object& object) {
        Skip();
        return m_pos == m_text.size() ? std::optional<json::Object>(std::move(object)) : std::nullopt;
    }

    void Skip() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }

    bool Take(char c) {
        Skip();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Chooses by the first non-space character: a quote means a string, a bracket an array whose
    // items must all be strings, and anything else must parse as a number, so true, false, null
    // and nested objects fail.
    std::optional<Value> AnyValue() {
        Skip();
        if (m_pos >= m_text.size()) {
            return std::nullopt;
        }
        if (m_text[m_pos] == '"') {
            std::optional<std::string> s = String();
            return s ? std::optional<Value>(*s) : std::nullopt;
        }
        if (m_text[m_pos] == '[') {
            ++m_pos;
            std::vector<std::string> list;
            if (Take(']')) {
                return Value(list);
            }
            do {
                std::optional<std::string> s = String();
                if (!s) {
                    return std::nullopt;
                }
                list.push_back(*s);
            } while (Take(','));
            return Take(']') ? std::optional<Value>(list) : std::nullopt;
        }
        double number = 0;
        // from_chars skips no whitespace, which Skip has already done; on success `end` is just
        // past the number, so for "12.5}" the cursor stops on the closing brace.
        auto [end, ec] = std::from_chars(m_text.data() + m_pos, m_text.data() + m_text.size(), number);
        if (ec != std::errc()) {
            return std::nullopt;
        }
        m_pos = static_cast<size_t>(end - m_text.data());
        return Value(number);
    }

    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) {
                return std::nullopt;
            }
            char e = m_text[m_pos++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Only the control characters Quote escapes this way come back.
                    unsigned code = 0;
                    if (m_pos + 4 > m_text.size() ||
                        std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, code, 16).ec !=
                            std::errc() ||
                        code >= 0x80) {
                        return std::nullopt;
                    }
                    out += static_cast<char>(code);
                    m_pos += 4;
                    break;
                }
                default:
                    out += e;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

std::optional<Object> ParseFlatObject(std::string_view text) {
    return Parser(text).ParseObject();
}

}  // namespace cli::json
