// Writing profile files: our own layout with comments (toml++ writes none), toml++'s escaping of
// strings, and an atomic replace of the target.
#include <sstream>

#include <toml++/toml.h>

#include "params/atomic_file.h"
#include "params/profile.h"
#include "params/profile_fields.h"

namespace profile {

namespace {

using detail::Field;

// Where the comment of a key starts, so a table's comments line up as in a hand-kept file.
constexpr size_t kCommentColumn = 33;

std::string Quoted(const std::string& text) {
    std::ostringstream out;
    toml::value<std::string> value(text);
    out << toml::toml_formatter{value, toml::format_flags::allow_unicode_strings};
    return out.str();
}

std::string ValueText(const Field& f, const Value& v) {
    Scalar scalar = f.kind->written(f, v);
    return scalar.quoted ? Quoted(scalar.text) : scalar.text;
}

bool TableUsed(const Profile& p, const std::string& table) {
    for (const Field& f : detail::Fields()) {
        const std::string owner = f.table;
        if ((owner == table || owner.rfind(table + ".", 0) == 0) &&
            (p.values.count(f.key) != 0 || p.notes.count(f.key) != 0)) {
            return true;
        }
    }
    return false;
}

const char* TableComment(const std::string& table) {
    return table == "running.temperature" ? "tenths travel on the wire; one decimal here" : nullptr;
}

void Line(std::string& out, const std::string& text, const char* comment) {
    out += text;
    if (comment != nullptr) {
        out += std::string(text.size() < kCommentColumn ? kCommentColumn - text.size() : 1, ' ');
        out += "# ";
        out += comment;
    }
    out += '\n';
}

}  // namespace

std::string FormatProfile(const Profile& p) {
    std::string out = "# Quorvane terminal profile\nformat = " + std::to_string(kFormatVersion) + "\n";
    std::string table;
    for (const Field& f : detail::Fields()) {
        if (f.table != table) {
            table = f.table;
            // [running] opens the running set even when only its sub-tables hold keys.
            const std::string top = table.substr(0, table.find('.'));
            if (top != table && TableUsed(p, top) && out.find("\n[" + top + "]\n") == std::string::npos) {
                out += "\n[" + top + "]\n";
            }
            if (TableUsed(p, table)) {
                Line(out += "\n", "[" + table + "]", TableComment(table));
            }
        }
        if (auto v = p.values.find(f.key); v != p.values.end()) {
            Line(out, std::string(f.name) + " = " + ValueText(f, v->second), f.comment);
        } else if (auto note = p.notes.find(f.key); note != p.notes.end()) {
            out += "# " + std::string(f.name) + ": " + note->second + "\n";
        }
    }
    return out;
}

bool WriteProfileFile(const std::string& path, const Profile& profile, std::string& error) {
    return ReplaceFileContents(path, FormatProfile(profile), profile.values.count("network.password") != 0,
                               error);
}

}  // namespace profile
