/*
 * Settles the run's language once, on first need, and renders messages, profile labels, link
 * status text and port diagnoses in it. The language is held through SetCheckLanguage and
 * CurrentCheckLanguage: SetLanguage stores it there and marks it chosen, and CurrentLanguage falls
 * back to SystemLanguage only while nothing was chosen. Say, LabelOfKey and LinkText call
 * CurrentLanguage first, so the language is settled before any text is looked up. Complain writes
 * one line to standard error after the tool's name.
 */
#include "messages/messages.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include "messages/printable_text.h"
#include "params/profile.h"

namespace cli {

namespace {

// Unset until chosen, so the environment is read only when a message is first needed.
std::atomic<bool> g_chosen{false};

// "COM3 (/dev/ttyUSB0)", or the device alone when no COM number was given.
std::string PortName(const OpenFailureFacts& f) {
    if (f.comNumber == 0) {
        return f.device;
    }
    const std::string com = "COM" + std::to_string(f.comNumber);
    // With no device mapped to the number, only "COM3" is shown.
    return f.device.empty() ? com : com + " (" + f.device + ")";
}

// Where to set the device of a COM number that maps to none.
std::string ComVariable(const OpenFailureFacts& f) {
    // comNumber 3 gives the variable name ending in COM3.
    return "QUORVANE_COM" + std::to_string(f.comNumber);
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // An all-blank text gives an empty view; otherwise the span from the first to the last
    // non-blank, e.g. "  ok \r\n" gives "ok".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

Language LanguageOfLocaleVariables(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && value[0] != '\0') {
            // The first variable that is set and not empty decides, an empty one counting as
            // unset: LC_MESSAGES "zh_CN.UTF-8" gives Chinese even with LANG "en_US", while LC_ALL
            // "C" gives English whatever follows.
            return std::string_view(value).substr(0, 2) == "zh" ? Language::Chinese : Language::English;
        }
    }
    return Language::English;
}

void SetLanguage(Language language) {
    SetCheckLanguage(language);
    // The flag is raised only after the language is stored, so a reader that sees it set finds the
    // language in place.
    g_chosen.store(true);
}

Language CurrentLanguage() {
    // A language chosen by SetLanguage is kept; only a call before any choice reads the system's.
    if (!g_chosen.load()) {
        SetLanguage(SystemLanguage());
    }
    return CurrentCheckLanguage();
}

std::string Say(const Message& message, std::initializer_list<std::string_view> arguments) {
    CurrentLanguage();
    return SayCheck(message, arguments);
}

void Complain(const std::string& text) {
    std::cerr << "quorvane-cli: " << text << '\n';
}

std::string LabelOfKey(const std::string& key) {
    CurrentLanguage();
    return profile::LabelOf(key);
}

std::string LinkText(const std::string& text) {
    const bool zh = CurrentLanguage() == Language::Chinese;
    std::string out;
    // Running to start == size keeps a last sentence with no newline after it; e.g. "a\nb" yields
    // "a" and "b", and blank lines are skipped.
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        const std::string_view sentence = Trimmed(std::string_view(text).substr(start, end - start));
        if (sentence.empty()) {
            continue;
        }
        std::string said(sentence);
        for (const Message& known : msg::kLinkSentences) {
            // Sentences are matched by their Chinese words only; one not in the table is kept as
            // it came, in whatever language it had.
            if (sentence == known.zh) {
                said = zh ? known.zh : known.en;
            }
        }
        // A port's diagnosis names its device, whose name comes from outside.
        out += (out.empty() ? "" : "; ") + PrintableText(said);
    }
    return out;
}

std::string PortDiagnosis(const OpenFailureFacts& f) {
    const bool zh = CurrentLanguage() == Language::Chinese;
    const std::string port = PortName(f);
    switch (f.failure) {
        case OpenFailure::NoDevice:
            // An empty device means the COM number maps to nothing, so the message names the
            // variable that can map it.
            if (f.device.empty()) {
                return zh ? port + " 没有对应的串口设备（可用环境变量 " + ComVariable(f) + " 指定）"
                          : port + " maps to no serial device (name one with the variable " + ComVariable(f) +
                                ")";
            }
            // The device path exists but opening it found no serial hardware.
            if (f.deviceExists) {
                return zh ? "设备 " + port +
                                " 后面没有可用的串口硬件；请确认串口线或 USB 转串口适配器已经接好"
                          : "device " + port +
                                " has no working serial hardware behind it; check the cable or USB serial "
                                "adapter";
            }
            return zh ? "设备 " + port + " 不存在；请确认串口线或 USB 转串口适配器已经接好"
                      : "device " + port + " does not exist; check the cable or USB serial adapter";
        case OpenFailure::PermissionDenied:
            // Without a group to name, no fix is offered.
            if (f.group.empty()) {
                return zh ? "当前用户 " + f.user + " 没有权限使用 " + port
                          : "user " + f.user + " may not use " + port;
            }
            return zh ? "当前用户 " + f.user + " 没有权限使用 " + port + "；请把该用户加入用户组 " + f.group +
                            "（sudo usermod -aG " + f.group + " " + f.user + "）后重新登录"
                      : "user " + f.user + " may not use " + port + "; add the user to the group " + f.group +
                            " (sudo usermod -aG " + f.group + " " + f.user + ") and log in again";
        case OpenFailure::Busy:
            return zh ? "串口 " + port + " 正被其他程序占用；请关闭该程序（quorvane-cli ports 可查看占用者）"
                      : "port " + port +
                            " is held by another program; close that program (quorvane-cli ports shows "
                            "which)";
        case OpenFailure::LineSettings:
            return zh ? "设备 " + port + " 不接受串口设置（4800 波特，8 位数据位，无校验，1 位停止位）"
                      : "device " + port +
                            " refuses the line settings (4800 baud, 8 data bits, no parity, 1 "
                            "stop bit)";
        case OpenFailure::None:
        // None and Other have no advice of their own and get the general message below.
        case OpenFailure::Other:
            break;
    }
    return zh ? "打开串口 " + port + " 时出现系统错误" : "the system failed to open " + port;
}

}  // namespace cli
