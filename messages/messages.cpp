#include "messages/messages.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>

#include "messages/printable_text.h"
#include "params/profile.h"

namespace cli {

namespace {

// -1 until chosen, so the environment is read only when a message is first needed.
std::atomic<int> g_language{-1};

const std::map<std::string, const char*>& EnglishLabels() {
    static const std::map<std::string, const char*> labels = {
        {"network.target_host", "target host"},
        {"network.target_port", "target port"},
        {"network.ssid", "router SSID"},
        {"network.password", "router password"},
        {"network.ip_mode", "IP mode"},
        {"network.local_ip", "local IP"},
        {"network.subnet_mask", "subnet mask"},
        {"network.gateway", "gateway"},
        {"running.address", "terminal address"},
        {"running.login_interval", "login interval"},
        {"running.heartbeat_interval", "heartbeat interval"},
        {"running.upload_interval", "upload interval"},
        {"running.record_interval", "record interval"},
        {"running.record_mode", "record mode"},
        {"running.upload_stored", "upload stored records"},
        {"running.temperature.upper", "temperature upper limit"},
        {"running.temperature.lower", "temperature lower limit"},
        {"running.temperature.hysteresis", "temperature hysteresis"},
        {"running.temperature.deviation", "temperature deviation"},
        {"running.humidity.upper", "humidity upper limit"},
        {"running.humidity.lower", "humidity lower limit"},
        {"running.humidity.hysteresis", "humidity hysteresis"},
        {"running.humidity.deviation", "humidity deviation"},
        {"running.alarms.temperature_upper", "temperature upper alarm"},
        {"running.alarms.temperature_lower", "temperature lower alarm"},
        {"running.alarms.humidity_upper", "humidity upper alarm"},
        {"running.alarms.humidity_lower", "humidity lower alarm"},
    };
    return labels;
}

// "COM3 (/dev/ttyUSB0)", or the device alone when no COM number was given.
std::string PortName(const OpenFailureFacts& f) {
    if (f.comNumber == 0) {
        return f.device;
    }
    const std::string com = "COM" + std::to_string(f.comNumber);
    return f.device.empty() ? com : com + " (" + f.device + ")";
}

// Where to set the device of a COM number that maps to none.
std::string ComVariable(const OpenFailureFacts& f) {
    return "QUORVANE_COM" + std::to_string(f.comNumber);
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

Language LanguageOfLocaleVariables(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && value[0] != '\0') {
            return std::string_view(value).substr(0, 2) == "zh" ? Language::Chinese : Language::English;
        }
    }
    return Language::English;
}

void SetLanguage(Language language) {
    g_language.store(static_cast<int>(language));
}

Language CurrentLanguage() {
    int language = g_language.load();
    if (language < 0) {
        language = static_cast<int>(SystemLanguage());
        g_language.store(language);
    }
    return static_cast<Language>(language);
}

std::string Say(const Message& message, std::initializer_list<std::string_view> arguments) {
    const std::string_view text = CurrentLanguage() == Language::Chinese ? message.zh : message.en;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // {1} .. {9}: an argument; anything else is the text's own.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            text[i + 2] == '}') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < arguments.size()) {
                out += *(arguments.begin() + n);
            }
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

void Complain(const std::string& text) {
    std::cerr << "quorvane-cli: " << text << '\n';
}

std::string LabelOfKey(const std::string& key) {
    if (CurrentLanguage() == Language::Chinese) {
        return profile::LabelOf(key);
    }
    auto it = EnglishLabels().find(key);
    return it != EnglishLabels().end() ? it->second : key;
}

std::string LinkText(const std::string& text) {
    const bool zh = CurrentLanguage() == Language::Chinese;
    std::string out;
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        const std::string_view sentence = Trimmed(std::string_view(text).substr(start, end - start));
        if (sentence.empty()) {
            continue;
        }
        std::string said(sentence);
        for (const Message& known : msg::kLinkSentences) {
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
            if (f.device.empty()) {
                return zh ? port + " 没有对应的串口设备（可用环境变量 " + ComVariable(f) + " 指定）"
                          : port + " maps to no serial device (name one with the variable " + ComVariable(f) +
                                ")";
            }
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
        case OpenFailure::Other:
            break;
    }
    return zh ? "打开串口 " + port + " 时出现系统错误" : "the system failed to open " + port;
}

}  // namespace cli
