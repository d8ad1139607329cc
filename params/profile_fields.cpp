#include "params/profile_fields.h"

#include <charconv>
#include <cstring>

#include "window/resource.h"

namespace profile::detail {

namespace {

using R = RunParamsRecord;
using N = NetParamsRecord;

Field Run(const char* key, const char* table, const char* name, Kind kind, int id, const char* label,
          const char* comment) {
    return Field{key, table, name, Set::Running, kind, id, label, comment};
}

Field Interval(const char* key, const char* name, int id, const char* label, const char* comment,
               uint16_t R::*field) {
    Field f = Run(key, "running", name, Kind::Interval, id, label, comment);
    f.u16 = field;
    return f;
}

Field Tenths(const char* key, const char* table, const char* name, int id, const char* label,
             const char* comment, int16_t R::*field, bool hysteresis) {
    Field f = Run(key, table, name, hysteresis ? Kind::Hysteresis : Kind::Tenths, id, label, comment);
    f.s16 = field;
    return f;
}

Field Flag(const char* key, const char* table, const char* name, int id, const char* label,
           uint8_t R::*field) {
    Field f = Run(key, table, name, Kind::Flag, id, label, nullptr);
    f.u8 = field;
    return f;
}

Field Net(const char* key, const char* name, Kind kind, int id, const char* label, const char* comment) {
    return Field{key, "network", name, Set::Network, kind, id, label, comment};
}

Field Ip(const char* key, const char* name, int id, const char* label, uint8_t (N::*field)[4]) {
    Field f = Net(key, name, Kind::Ip, id, label, nullptr);
    f.ip = field;
    return f;
}

std::vector<Field> MakeFields() {
    const char* temp = "running.temperature";
    const char* hum = "running.humidity";
    const char* alarms = "running.alarms";
    Field recordMode =
        Run("running.record_mode", "running", "record_mode", Kind::RecordMode, IDC_RECORD_MODE,
            "数据记录模式", "index of 数据记录模式: 0 不存储, 1 不存储, 2 连续存储, 3 自动存储");
    recordMode.u8 = &R::recordMode;
    return {
        Net("network.target_host", "target_host", Kind::Text, IDC_TARGET_HOST, "目标IP(域名)",
            "目标IP(域名), at most 64 bytes in GBK"),
        Net("network.target_port", "target_port", Kind::Text, IDC_TARGET_PORT, "目标端口",
            "目标端口, text, at most 5 bytes"),
        Net("network.ssid", "ssid", Kind::Text, IDC_ROUTER_SSID, "目标路由器SSID",
            "目标路由器SSID, at most 64 bytes in GBK"),
        Net("network.password", "password", Kind::Text, IDC_ROUTER_PASSWORD, "目标路由器登陆密码",
            "目标路由器登陆密码, at most 32 bytes in GBK; only when saved with the password"),
        Net("network.ip_mode", "ip_mode", Kind::IpMode, IDC_IP_MODE, "IP获取方式",
            "\"static\" (静态IP, index 0) or \"dhcp\" (动态获取IP, index 1)"),
        Ip("network.local_ip", "local_ip", IDC_LOCAL_IP, "本地IP", &N::localIp),
        Ip("network.subnet_mask", "subnet_mask", IDC_SUBNET_MASK, "子网掩码", &N::subnetMask),
        Ip("network.gateway", "gateway", IDC_GATEWAY, "网关地址", &N::gateway),
        Run("running.address", "running", "address", Kind::Address, IDC_TERMINAL_ADDRESS, "终端地址",
            "终端地址, 8 hexadecimal digits; only when saved with the address"),
        Interval("running.login_interval", "login_interval", IDC_LOGIN_INTERVAL, "登录帧间隔时间",
                 "seconds, 0..65535", &R::loginInterval),
        Interval("running.heartbeat_interval", "heartbeat_interval", IDC_HEARTBEAT_INTERVAL, "心跳帧间隔时间",
                 nullptr, &R::heartbeatInterval),
        Interval("running.upload_interval", "upload_interval", IDC_UPLOAD_INTERVAL, "主动上送帧间隔时间",
                 nullptr, &R::uploadInterval),
        Interval("running.record_interval", "record_interval", IDC_RECORD_INTERVAL, "设备数据记录间隔",
                 "minutes, 0..65535", &R::recordInterval),
        recordMode,
        Flag("running.upload_stored", "running", "upload_stored", IDC_UPLOAD_STORED,
             "设备中存储的数据主动上传", &R::uploadStored),
        Tenths("running.temperature.upper", temp, "upper", IDC_TEMP_UPPER, "温度上限", nullptr, &R::tempUpper,
               false),
        Tenths("running.temperature.lower", temp, "lower", IDC_TEMP_LOWER, "温度下限", nullptr, &R::tempLower,
               false),
        Tenths("running.temperature.hysteresis", temp, "hysteresis", IDC_TEMP_HYSTERESIS, "温度回差",
               "0..3276.7", &R::tempHysteresis, true),
        Tenths("running.temperature.deviation", temp, "deviation", IDC_TEMP_DEVIATION, "温度偏差",
               "-3276.8..3276.7", &R::tempDeviation, false),
        Tenths("running.humidity.upper", hum, "upper", IDC_HUM_UPPER, "湿度上限", nullptr, &R::humUpper,
               false),
        Tenths("running.humidity.lower", hum, "lower", IDC_HUM_LOWER, "湿度下限", nullptr, &R::humLower,
               false),
        Tenths("running.humidity.hysteresis", hum, "hysteresis", IDC_HUM_HYSTERESIS, "湿度回差", nullptr,
               &R::humHysteresis, true),
        Tenths("running.humidity.deviation", hum, "deviation", IDC_HUM_DEVIATION, "湿度偏差", nullptr,
               &R::humDeviation, false),
        Flag("running.alarms.temperature_upper", alarms, "temperature_upper", IDC_TEMP_UPPER_ALARM,
             "温度上限报警使能", &R::tempUpperAlarm),
        Flag("running.alarms.temperature_lower", alarms, "temperature_lower", IDC_TEMP_LOWER_ALARM,
             "温度下限报警使能", &R::tempLowerAlarm),
        Flag("running.alarms.humidity_upper", alarms, "humidity_upper", IDC_HUM_UPPER_ALARM,
             "湿度上限报警使能", &R::humUpperAlarm),
        Flag("running.alarms.humidity_lower", alarms, "humidity_lower", IDC_HUM_LOWER_ALARM,
             "湿度下限报警使能", &R::humLowerAlarm),
    };
}

}  // namespace

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = MakeFields();
    return fields;
}

const Field* FieldOf(const std::string& key) {
    for (const Field& f : Fields()) {
        if (key == f.key) {
            return &f;
        }
    }
    return nullptr;
}

const char* RecordModeText(int index) {
    static const char* const kTexts[kRecordModes] = {"不存储", "不存储", "连续存储", "自动存储"};
    return index >= 0 && index < kRecordModes ? kTexts[index] : "";
}

std::string FormatIp(const win::IpAddress& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

bool ParseIp(const std::string& text, win::IpAddress& address) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') {
                return false;
            }
            ++p;
        }
        // from_chars takes no sign or space, so only digits get this far.
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || next - p > 3 || value > 255) {
            return false;
        }
        address[i] = static_cast<uint8_t>(value);
        p = next;
    }
    return p == end;
}

std::string RawBytes(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net) {
    switch (f.kind) {
        case Kind::Text:
            return std::string(NetTextBytes(net, f.id), NetTextWidth(f.id));
        case Kind::IpMode:
            return std::string(1, static_cast<char>(net.ipMode));
        case Kind::Ip:
            return std::string(reinterpret_cast<const char*>(net.*f.ip), 4);
        case Kind::Address:
            return std::to_string(run.terminalAddress);
        case Kind::Interval:
            return std::to_string(run.*f.u16);
        case Kind::RecordMode:
        case Kind::Flag:
            return std::to_string(run.*f.u8);
        case Kind::Tenths:
        case Kind::Hysteresis:
            return std::to_string(run.*f.s16);
    }
    return {};
}

}  // namespace profile::detail
