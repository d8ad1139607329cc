// Reading profile files: toml++ parses, the key table and the form's checks judge each value.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <toml++/toml.h>

#include "params/form_text.h"
#include "params/profile.h"
#include "params/profile_fields.h"
#include "window/resource.h"

namespace profile {

namespace {

using detail::Field;
using detail::Kind;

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
        switch (f.kind) {
            case Kind::Text:
            case Kind::IpMode:
            case Kind::Ip:
            case Kind::Address:
                if (const auto* text = node.as_string()) {
                    ReadText(f, text->get(), line);
                } else {
                    Fail(line, f.key, InCheckLanguage("须为字符串", "must be a string"));
                }
                break;
            case Kind::Interval:
            case Kind::RecordMode:
                if (const auto* number = node.as_integer()) {
                    ReadInteger(f, number->get(), line);
                } else {
                    Fail(line, f.key, InCheckLanguage("须为整数", "must be an integer"));
                }
                break;
            case Kind::Flag:
                if (const auto* flag = node.as_boolean()) {
                    m_profile.values[f.key] = flag->get();
                } else {
                    Fail(line, f.key, InCheckLanguage("须为 true 或 false", "must be true or false"));
                }
                break;
            case Kind::Tenths:
            case Kind::Hysteresis:
                ReadDecimal(f, node, line);
                break;
        }
    }

    void ReadText(const Field& f, const std::string& text, int line) {
        switch (f.kind) {
            case Kind::Text:
                if (std::string problem = NetTextProblem(f.id, text); !problem.empty()) {
                    Fail(line, f.key, problem);
                } else {
                    m_profile.values[f.key] = text;
                }
                break;
            case Kind::IpMode:
                if (text == "static" || text == "dhcp") {
                    m_profile.values[f.key] = int64_t{text == "dhcp" ? 1 : 0};
                } else {
                    Fail(line, f.key,
                         InCheckLanguage("须为 \"static\" 或 \"dhcp\"，不能是 \"" + text + "\"",
                                         "must be \"static\" or \"dhcp\", not \"" + text + "\""));
                }
                break;
            case Kind::Ip: {
                win::IpAddress address{};
                if (detail::ParseIp(text, address)) {
                    m_profile.values[f.key] = address;
                } else {
                    Fail(line, f.key,
                         InCheckLanguage(
                             "\"" + text + "\" 不是 IP 地址（四个 0~255 的数，如 192.168.1.10）",
                             "\"" + text +
                                 "\" is not an IP address (four numbers 0..255, like 192.168.1.10)"));
                }
                break;
            }
            default: {
                uint32_t address = 0;
                if (std::string problem = AddressProblem(text, &address); !problem.empty()) {
                    Fail(line, f.key, problem);
                } else {
                    m_profile.values[f.key] = int64_t{address};
                }
                break;
            }
        }
    }

    void ReadInteger(const Field& f, int64_t value, int line) {
        if (f.kind == Kind::RecordMode) {
            if (value < 0 || value >= detail::kRecordModes) {
                Fail(line, f.key,
                     InCheckLanguage(std::to_string(value) + " 不是列表中的一项（0~3）",
                                     std::to_string(value) + " is not a list entry (0..3)"));
                return;
            }
        } else if (std::string problem = IntervalProblem(f.id, value); !problem.empty()) {
            Fail(line, f.key, problem);
            return;
        }
        m_profile.values[f.key] = value;
    }

    void ReadDecimal(const Field& f, const toml::node& node, int line) {
        double value = 0;
        if (const auto* number = node.as_floating_point()) {
            value = number->get();
        } else if (const auto* whole = node.as_integer()) {
            value = static_cast<double>(whole->get());
        } else {
            Fail(line, f.key, InCheckLanguage("须为数值", "must be a number"));
            return;
        }
        std::ostringstream shown;
        shown << value;
        const double tenths = value * 10.0;
        const double rounded = std::round(tenths);
        if (!std::isfinite(value) || std::fabs(tenths - rounded) > 1e-6) {
            Fail(line, f.key,
                 InCheckLanguage(shown.str() + " 不是最多一位小数的数",
                                 shown.str() + " is not a number with at most one decimal"));
            return;
        }
        if (f.kind == Kind::Hysteresis && rounded < 0) {
            Fail(line, f.key,
                 InCheckLanguage(shown.str() + " 是负数；回差须在 0~3276.7 之间",
                                 shown.str() + " is negative; a hysteresis is 0..3276.7"));
            return;
        }
        if (std::string problem = TenthsProblem(f.id, rounded); !problem.empty()) {
            Fail(line, f.key, problem);
            return;
        }
        m_profile.values[f.key] = static_cast<int64_t>(rounded);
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
