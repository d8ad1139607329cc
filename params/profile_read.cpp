// Reading profile files: toml++ parses, the key table and the form's checks judge each value.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <toml++/toml.h>

#include "params/form_text.h"
#include "params/profile.h"
#include "params/profile_fields.h"

namespace profile {

namespace {

using detail::Field;

// The node's value without toml++'s types, for the kinds to judge.
detail::FileValue FileValueOf(const toml::node& node) {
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

int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

class Reader {
public:
    explicit Reader(std::string fileName) : m_file(std::move(fileName)) {}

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
            Fail(1, "format",
                 InCheckLanguage("缺少 format = " + wanted, "format = " + wanted + " is required"));
            return;
        }
        const auto* number = format->as_integer();
        if (number == nullptr) {
            Fail(LineOf(*format), "format",
                 InCheckLanguage("须为整数 " + wanted, "must be the integer " + wanted));
            return;
        }
        const std::string given = std::to_string(number->get());
        if (number->get() > kFormatVersion) {
            Fail(LineOf(*format), "format",
                 InCheckLanguage(
                     "格式 " + given + " 比本程序能读的格式 " + wanted + " 新；请使用更新的 Quorvane",
                     "format " + given + " is newer than this program reads (format " + wanted +
                         "); use a newer Quorvane"));
        } else if (number->get() != kFormatVersion) {
            Fail(LineOf(*format), "format",
                 InCheckLanguage("格式 " + given + " 未知；须为 " + wanted,
                                 "format " + given + " is unknown; it must be " + wanted));
        }
    }

    static bool IsTableName(const std::string& dotted) {
        for (const Field& f : detail::Fields()) {
            std::string table = f.table;
            if (table == dotted || table.rfind(dotted + ".", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    void ReadTable(const toml::table& table, const std::string& prefix) {
        for (auto&& [name, node] : table) {
            const std::string key =
                prefix.empty() ? std::string(name.str()) : prefix + "." + std::string(name.str());
            const int line = static_cast<int>(name.source().begin.line);
            if (key == "format") {
                continue;
            }
            if (IsTableName(key)) {
                if (const toml::table* sub = node.as_table()) {
                    ReadTable(*sub, key);
                } else {
                    Fail(line, key, InCheckLanguage("须为表", "must be a table"));
                }
                continue;
            }
            const Field* f = detail::FieldOf(key);
            if (f == nullptr) {
                Fail(line, key, InCheckLanguage("未知的键", "unknown key"));
                continue;
            }
            ReadValue(*f, node, line);
        }
    }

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

}  // namespace

LoadResult ParseProfile(std::string_view text, const std::string& fileName) {
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(fileName));
    } catch (const toml::parse_error& e) {
        LoadResult result;
        const int line = static_cast<int>(e.source().begin.line);
        // toml++ words its own description; only the words around it follow the language.
        const std::string description(e.description());
        std::string message = InCheckLanguage("TOML 语法错误：" + description, description);
        std::string key;
        if (description.find("cannot redefine existing") != std::string::npos) {
            key = DottedKeyAt(text, line);
            message = InCheckLanguage("重复定义；每个键或表只能出现一次",
                                      "defined twice; a key or table may appear only once");
        }
        result.errors.push_back(Error{fileName, line, key, message});
        return result;
    }
    return Reader(fileName).Read(root);
}

LoadResult ReadProfileFile(const std::string& path) {
    auto fail = [&path](std::string message) {
        LoadResult result;
        result.errors.push_back(Error{path, 0, {}, std::move(message)});
        return result;
    };
    // The path is UTF-8, which a narrow path is not on Windows.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    // A directory opens, and only reading it fails, with a message that names no file.
    if (std::filesystem::is_directory(file, error)) {
        return fail(InCheckLanguage("这是文件夹，不是配置文件", "is a directory, not a profile file"));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(InCheckLanguage("无法读取", "cannot be read"));
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        return fail(InCheckLanguage(std::string("无法读取：") + e.what(),
                                    std::string("cannot be read: ") + e.what()));
    }
    return ParseProfile(text, path);
}

}  // namespace profile
