#include "runner/differences.h"

#include <toml++/toml.h>

#include <sstream>

#include "messages/messages.h"
#include "params/profile_fields.h"

namespace cli {

namespace {

bool IsTextKey(const std::string& key) {
    return key == "network.target_host" || key == "network.target_port" || key == "network.ssid";
}

// A value the form shows in words, in the run's language. The record modes are list entries of
// the terminal's own, so English shows their index.
std::string ShownValue(const std::string& key, const std::string& shown) {
    if (CurrentLanguage() == Language::Chinese) {
        return shown;
    }
    if (key == "network.ip_mode") {
        return shown == "静态IP" ? "static" : shown == "动态获取IP" ? "dhcp" : shown;
    }
    if (key.rfind("running.alarms.", 0) == 0 || key == "running.upload_stored") {
        return shown == "是" ? Say(msg::kYes) : shown == "否" ? Say(msg::kNo) : shown;
    }
    if (key == "running.record_mode") {
        for (int i = 0; i < profile::detail::kRecordModes; ++i) {
            if (shown == profile::detail::RecordModeText(i)) {
                return std::to_string(i);
            }
        }
    }
    return shown;
}

// Two texts that look alike carry their bytes after them ("abc (61 62 63)"); only the text is
// quoted.
std::string ShownText(const std::string& shown, const std::string& other) {
    const size_t open = shown.rfind(" (");
    if (!shown.empty() && shown.back() == ')' && open != std::string::npos &&
        other.compare(0, open + 2, shown, 0, open + 2) == 0) {
        return QuotedText(shown.substr(0, open)) + shown.substr(open);
    }
    return QuotedText(shown);
}

}  // namespace

std::string QuotedText(const std::string& text) {
    std::ostringstream out;
    toml::value<std::string> value(text);
    out << toml::toml_formatter{value, toml::format_flags::allow_unicode_strings};
    return out.str();
}

std::string DifferenceLine(const profile::Difference& d) {
    // The password is never shown, so its hidden marks stay as they are.
    std::string one = d.one;
    std::string other = d.other;
    if (IsTextKey(d.key)) {
        one = ShownText(d.one, d.other);
        other = ShownText(d.other, d.one);
    } else {
        one = ShownValue(d.key, d.one);
        other = ShownValue(d.key, d.other);
    }
    return Say(msg::kDifferenceLine, {d.key, LabelOfKey(d.key), one, other});
}

std::vector<std::string> PlanLines(const std::vector<profile::Difference>& plan) {
    std::vector<std::string> lines;
    for (const profile::Difference& d : plan) {
        lines.push_back(DifferenceLine(d));
    }
    if (lines.empty()) {
        lines.push_back(Say(msg::kNoDifferences));
    }
    return lines;
}

}  // namespace cli
