// Reading profile files: toml++ parses, the key table and the form's checks judge each value.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "params/check_messages.h"
#include "params/file_text.h"
#include "params/form_text.h"
#include "params/profile.h"
#include "params/profile_fields.h"
#include "params/profile_scan.h"

namespace profile {

namespace {

using detail::Field;

// The node's value without toml++'s types, for the kinds to judge.
detail::FileValue FileValueOf(const toml::node& node) {
    // Each toml++ node kind is tried in turn and the first match gives the plain value. A table,
    // an array or a date falls through to std::monostate, which the field's kind then judges.
    if (const auto* text = node.as_string()) {
        return text->get();
    }
    if (const auto* number = node.as_integer()) {
        return number->get();
    }
    if (const auto* number = node.as_floating_point()) {
        return number->get();
    }
    if (const auto* flag = node.as_boolean()) {
        return flag->get();
    }
    return std::monostate{};
}

// The line where toml++ recorded that the node begins.
int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

class Reader {
public:
    explicit Reader(std::string fileName) : m_file(std::move(fileName)) {}

    // The format check comes first, then every key is walked. A stable sort by line keeps errors
    // on one line in the order they were found. The profile is handed over only when there is no
    // error at all, so one bad value leaves the caller only the error list.
    LoadResult Read(const toml::table& root) {
        CheckFormat(root);
        ReadTable(root, "");
        LoadResult result;
        std::stable_sort(m_errors.begin(), m_errors.end(),
                         [](const Error& a, const Error& b) { return a.line < b.line; });
        result.errors = std::move(m_errors);
        if (result.errors.empty()) {
            result.profile = std::move(m_profile);
        }
        return result;
    }

private:
    void Fail(int line, const std::string& key, const std::string& message) {
        m_errors.push_back(Error{m_file, line, key, message});
    }

    void CheckFormat(const toml::table& root) {
        const toml::node* format = root.get("format");
        const std::string wanted = std::to_string(kFormatVersion);
        if (format == nullptr) {
            Fail(1, "format", SayCheck(check_msg::kFormatMissing, {wanted}));
            return;
        }
        const auto* number = format->as_integer();
        if (number == nullptr) {
            Fail(LineOf(*format), "format", SayCheck(check_msg::kFormatNotInteger, {wanted}));
            return;
        }
        const std::string given = std::to_string(number->get());
        if (number->get() > kFormatVersion) {
            Fail(LineOf(*format), "format", SayCheck(check_msg::kFormatNewer, {wanted, given}));
        } else if (number->get() != kFormatVersion) {
            Fail(LineOf(*format), "format", SayCheck(check_msg::kFormatUnknown, {wanted, given}));
        }
    }

    // A name counts if it equals a field's table or is a leading part of it ending at a dot. With
    // a field in "running.temperature", both "running" and "running.temperature" count. "run" does
    // not, since "running" does not start with "run.".
    static bool IsTableName(const std::string& dotted) {
        for (const Field& f : detail::Fields()) {
            std::string table = f.table;
            if (table == dotted || table.rfind(dotted + ".", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Walks the table recursively, building each dotted key from the prefix. Only the top-level
    // "format" is skipped, because CheckFormat judged it. A nested "x.format" goes on to be judged
    // like any other key. Each fault is recorded and the walk goes on, so every fault in the file
    // is reported at once.
    void ReadTable(const toml::table& table, const std::string& prefix) {
        for (auto&& [name, node] : table) {
            const std::string key =
                prefix.empty() ? std::string(name.str()) : prefix + "." + std::string(name.str());
            // The key's own line, not the value's, so a multi-line value is reported where its key
            // stands.
            const int line = static_cast<int>(name.source().begin.line);
            if (key == "format") {
                continue;
            }
            if (IsTableName(key)) {
                if (const toml::table* sub = node.as_table()) {
                    ReadTable(*sub, key);
                } else {
                    // A key that names a table but holds a scalar, such as "running = 5", is
                    // refused whole, and nothing under it is read.
                    Fail(line, key, SayCheck(check_msg::kMustBeTable));
                }
                continue;
            }
            const Field* f = detail::FieldOf(key);
            if (f == nullptr) {
                Fail(line, key, SayCheck(check_msg::kUnknownKey));
                continue;
            }
            ReadValue(*f, node, line);
        }
    }

    // The field's kind decides from the plain value. A value it accepts is stored under the full
    // dotted key; otherwise the kind's own problem text is reported at the key's line.
    void ReadValue(const Field& f, const toml::node& node, int line) {
        detail::Reading reading = f.kind->read(f, FileValueOf(node));
        if (reading.value) {
            m_profile.values[f.key] = std::move(*reading.value);
        } else {
            Fail(line, f.key, reading.problem);
        }
    }

    std::string m_file;
    Profile m_profile;
    std::vector<Error> m_errors;
};

// The dotted key a line defines: the key before its '=' inside the last table header above it,
// or the header itself. toml++ names only the last part of a key it refuses ("'login_interval'"),
// which does not say which table's key is meant.
std::string DottedKeyAt(std::string_view text, int line) {
    // Blanks and quote characters are dropped, so [ "running" . temperature ] becomes
    // "running.temperature".
    auto clean = [](std::string_view part) {
        std::string key;
        for (char c : part) {
            if (c != ' ' && c != '\t' && c != '"' && c != '\'') {
                key += c;
            }
        }
        return key;
    };
    std::string table;
    std::string key;
    std::istringstream lines{std::string(text)};
    std::string current;
    for (int number = 1; number <= line && std::getline(lines, current); ++number) {
        const std::string_view trimmed = TrimBlanks(current);
        if (trimmed.starts_with('[')) {
            // A header with no closing bracket takes the rest of the line as its name.
            const size_t close = trimmed.find(']');
            table = clean(
                trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            key = table;
        } else if (number == line) {
            const size_t equals = trimmed.find('=');
            key = equals == std::string_view::npos
                      ? std::string()
                      : (table.empty() ? "" : table + ".") + clean(trimmed.substr(0, equals));
        }
    }
    return key;
}

LoadResult OneFault(Error error) {
    LoadResult result;
    result.errors.push_back(std::move(error));
    return result;
}

// `size` 0: more than the largest, by how much unknown.
std::string TooLargeText(uint64_t size) {
    const std::string largest = std::to_string(kLargestProfile);
    return size == 0 ? SayCheck(check_msg::kTooLargeEndless, {largest})
                     : SayCheck(check_msg::kTooLarge, {std::to_string(size), largest});
}

// The code point is written as at least four hex digits; for example, 0x3000 gives "U+3000". Only
// AfterLineEnding and InLiteralString use it. None returns an empty string, which the caller never
// asks for.
std::string ScanFaultText(const detail::ScanResult& scan) {
    const std::string deepest = std::to_string(detail::kDeepestNesting);
    char character[16];
    std::snprintf(character, sizeof character, "U+%04X", static_cast<unsigned>(scan.character));
    switch (scan.fault) {
        case detail::ScanFault::TooDeep:
            return SayCheck(check_msg::kTooDeep, {deepest});
        case detail::ScanFault::NotAscii:
            return SayCheck(check_msg::kNotAscii);
        case detail::ScanFault::AfterLineEnding:
            return SayCheck(check_msg::kAfterLineEnding, {character});
        case detail::ScanFault::InLiteralString:
            return SayCheck(check_msg::kInLiteralString, {character});
        case detail::ScanFault::Unterminated:
            return SayCheck(check_msg::kUnterminated);
        case detail::ScanFault::None:
            break;
    }
    return {};
}

}  // namespace

LoadResult ParseProfile(std::string_view text, const std::string& fileName) {
    if (text.size() > kLargestProfile) {
        return OneFault(Error{fileName, 0, {}, TooLargeText(text.size())});
    }
    if (const detail::ScanResult scan = detail::ScanProfileText(text);
        scan.fault != detail::ScanFault::None) {
        return OneFault(Error{fileName, scan.line, {}, ScanFaultText(scan)});
    }
    toml::table root;
    try {
        // TomlSafeText only turns characters into escapes on the same line, so toml++'s line
        // numbers still match the text that DottedKeyAt reads.
        root = toml::parse(detail::TomlSafeText(text), std::string_view(fileName));
    } catch (const toml::parse_error& e) {
        LoadResult result;
        const int line = static_cast<int>(e.source().begin.line);
        // toml++ words its own description; only the words around it follow the language.
        const std::string description(e.description());
        std::string message = SayCheck(check_msg::kSyntaxError, {description});
        std::string key;
        // A redefined key gets its own message. Its full dotted key is recovered from the text,
        // because toml++ names only the key's last part. Any other syntax error carries no key.
        if (description.find("cannot redefine existing") != std::string::npos) {
            key = DottedKeyAt(text, line);
            message = SayCheck(check_msg::kDefinedTwice);
        }
        result.errors.push_back(Error{fileName, line, key, message});
        return result;
    }
    return Reader(fileName).Read(root);
}

LoadResult ReadProfileFile(const std::string& path) {
    const FileText file = ReadFileText(path, kLargestProfile);
    switch (file.fault) {
        case FileTextFault::None:
            break;
        case FileTextFault::IsDirectory:
            return OneFault(Error{path, 0, {}, SayCheck(check_msg::kIsDirectory)});
        case FileTextFault::Unreadable:
            return OneFault(Error{path, 0, {}, SayCheck(check_msg::kUnreadable)});
        case FileTextFault::TooLarge:
            return OneFault(Error{path, 0, {}, TooLargeText(file.size)});
    }
    return ParseProfile(file.text, path);
}

}  // namespace profile
