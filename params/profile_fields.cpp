/*
 * Builds the profile's key table on first use and supplies the helpers the kinds' operations
 * share. Small builders wrap each net or run field entry in a Field that carries its set, its kind
 * row and its label. The running builders also record which member of RunParamsRecord holds the
 * value. Fields() keeps the table in a function-local static, so every walk sees the same rows in
 * the same order, and FieldOf finds a row by its dotted key. Accept, Refuse, Take and Note build
 * the operations' results, Keep files a Taken into a Profile, and FormatIp and ParseIp convert
 * between four octets and dotted text.
 */
#include "params/profile_fields.h"

#include <charconv>

#include "params/check_messages.h"
#include "params/net_fields.h"
#include "params/run_fields.h"

namespace profile::detail {

namespace {

// Every network key sits in the "network" table. The kind is kept by address, so it must be one of
// the namespace-scope KindOps rows, which outlive the table.
Field Net(const char* key, const char* name, const KindOps& kind, int id, CheckText label,
          const char* comment) {
    return Field{key, "network", name, Set::Network, &kind, id, label, comment};
}

Field Text(const char* key, const char* name, const net_fields::TextField& t, const char* comment) {
    return Net(key, name, kText, t.id, t.name, comment);
}

Field IpMode(const char* key, const char* name, const net_fields::ChoiceField& c, const char* comment) {
    return Net(key, name, kIpMode, c.id, c.name, comment);
}

// Addresses carry no comment. The member pointer lets the kIp operations reach this address's four
// octets inside NetParamsRecord.
Field Ip(const char* key, const char* name, const net_fields::AddressField& a) {
    Field f = Net(key, name, kIp, a.id, a.name, nullptr);
    f.ip = a.address;
    return f;
}

// Unlike Net, the table is passed in, because thresholds and alarms sit in nested tables such as
// "running.temperature".
Field Run(const char* key, const char* table, const char* name, const KindOps& kind, int id, CheckText label,
          const char* comment) {
    return Field{key, table, name, Set::Running, &kind, id, label, comment};
}

Field Address(const char* key, const char* name, const run_fields::AddressField& a, const char* comment) {
    return Run(key, "running", name, kAddress, a.id, a.name, comment);
}

// Sets u16, the member the kInterval operations read and write through run.*f.u16.
Field Interval(const char* key, const char* name, const run_fields::IntervalField& i, const char* comment) {
    Field f = Run(key, "running", name, kInterval, i.id, i.name, comment);
    f.u16 = i.field;
    return f;
}

// A threshold marked as hysteresis gets the kHysteresis row, which refuses negative values from
// files and records. The others get kTenths. Both rows reach the value through s16.
Field Tenths(const char* key, const char* table, const char* name, const run_fields::ThresholdField& t,
             const char* comment) {
    Field f = Run(key, table, name, t.hysteresis ? kHysteresis : kTenths, t.id, t.name, comment);
    f.s16 = t.field;
    return f;
}

// The kind is a parameter because record_mode and the check boxes both reach a uint8_t member
// through u8.
Field Byte(const char* key, const char* table, const char* name, const KindOps& kind,
           const run_fields::CheckField& c, const char* comment) {
    Field f = Run(key, table, name, kind, c.id, c.name, comment);
    f.u8 = c.field;
    return f;
}

// The order of this list is the order that reading, writing, the form and the differences all
// follow. Both using-directives bring a kRecordMode and a kIpMode into scope, so those two names
// are qualified below.
std::vector<Field> MakeFields() {
    using namespace net_fields;
    using namespace run_fields;
    // Dotted tables for the nested keys. Each of these keys' names is the last segment of its
    // dotted key.
    const char* temp = "running.temperature";
    const char* hum = "running.humidity";
    const char* alarms = "running.alarms";
    // password and address are built before the list so that onlyWith can be set on them.
    // SavedWith then drops them unless the matching SaveChoices answer is true.
    Field password = Text("network.password", "password", kTextFields[3],
                          "目标路由器登陆密码, at most 32 bytes in GBK; only when saved with the password");
    password.onlyWith = &SaveChoices::withPassword;
    Field address = Address("running.address", "address", kTerminalAddress,
                            "终端地址, 8 hexadecimal digits; only when saved with the address");
    address.onlyWith = &SaveChoices::withAddress;
    return {
        Text("network.target_host", "target_host", kTextFields[0], "目标IP(域名), at most 64 bytes in GBK"),
        Text("network.target_port", "target_port", kTextFields[1], "目标端口, text, at most 5 bytes"),
        Text("network.ssid", "ssid", kTextFields[2], "目标路由器SSID, at most 64 bytes in GBK"),
        password,
        IpMode("network.ip_mode", "ip_mode", net_fields::kIpMode,
               "\"static\" (静态IP, index 0) or \"dhcp\" (动态获取IP, index 1)"),
        Ip("network.local_ip", "local_ip", kAddressFields[0]),
        Ip("network.subnet_mask", "subnet_mask", kAddressFields[1]),
        Ip("network.gateway", "gateway", kAddressFields[2]),
        address,
        Interval("running.login_interval", "login_interval", kIntervals[0], "seconds, 0..65535"),
        Interval("running.heartbeat_interval", "heartbeat_interval", kIntervals[1], nullptr),
        Interval("running.upload_interval", "upload_interval", kIntervals[2], nullptr),
        Interval("running.record_interval", "record_interval", kRecordInterval, "minutes, 0..65535"),
        Byte("running.record_mode", "running", "record_mode", profile::detail::kRecordMode,
             run_fields::kRecordMode, "index of 数据记录模式: 0 不存储, 1 不存储, 2 连续存储, 3 自动存储"),
        Byte("running.upload_stored", "running", "upload_stored", kFlag, kUploadStored, nullptr),
        Tenths("running.temperature.upper", temp, "upper", kThresholds[0], nullptr),
        Tenths("running.temperature.lower", temp, "lower", kThresholds[1], nullptr),
        Tenths("running.temperature.hysteresis", temp, "hysteresis", kThresholds[2], "0..3276.7"),
        Tenths("running.temperature.deviation", temp, "deviation", kThresholds[3], "-3276.8..3276.7"),
        Tenths("running.humidity.upper", hum, "upper", kThresholds[4], nullptr),
        Tenths("running.humidity.lower", hum, "lower", kThresholds[5], nullptr),
        Tenths("running.humidity.hysteresis", hum, "hysteresis", kThresholds[6], nullptr),
        Tenths("running.humidity.deviation", hum, "deviation", kThresholds[7], nullptr),
        Byte("running.alarms.temperature_upper", alarms, "temperature_upper", kFlag, kAlarmChecks[0],
             nullptr),
        Byte("running.alarms.temperature_lower", alarms, "temperature_lower", kFlag, kAlarmChecks[1],
             nullptr),
        Byte("running.alarms.humidity_upper", alarms, "humidity_upper", kFlag, kAlarmChecks[2], nullptr),
        Byte("running.alarms.humidity_lower", alarms, "humidity_lower", kFlag, kAlarmChecks[3], nullptr),
    };
}

}  // namespace

// The problem stays empty. Callers tell Accept from Refuse by whether value holds anything.
Reading Accept(Value value) {
    return Reading{std::move(value), {}};
}

Reading Refuse(std::string problem) {
    return Reading{std::nullopt, std::move(problem)};
}

Reading MustBeString() {
    return Refuse(SayCheck(check_msg::kMustBeString));
}

// The note stays empty. Keep tells Take from Note by whether value holds anything.
Taken Take(Value value) {
    return Taken{std::move(value), {}};
}

Taken Note(std::string why) {
    return Taken{std::nullopt, std::move(why)};
}

// Exactly one map gets the key. An entry the other map already holds for it is not removed.
void Keep(Profile& p, const Field& f, Taken taken) {
    if (taken.value) {
        p.values[f.key] = std::move(*taken.value);
    } else {
        p.notes[f.key] = std::move(taken.note);
    }
}

// The static is built once, on the first call, and C++ makes that initialisation thread-safe. The
// returned reference stays valid for the whole run.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = MakeFields();
    return fields;
}

// A linear search over the table. It returns a pointer into the static vector, or nullptr for a
// key the table lacks.
const Field* FieldOf(const std::string& key) {
    for (const Field& f : Fields()) {
        if (key == f.key) {
            return &f;
        }
    }
    return nullptr;
}

// Any index outside 0..kRecordModes-1, such as -1 from a list with no selection, gives an empty
// string.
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
        // An out-of-range error or no digits fails through ec. The three-digit cap refuses "0001"
        // even though its value fits, and "256" fails on value > 255. "010" passes as 10.
        if (ec != std::errc() || next - p > 3 || value > 255) {
            return false;
        }
        address[i] = static_cast<uint8_t>(value);
        p = next;
    }
    // Anything after the fourth number makes the whole text fail.
    return p == end;
}

}  // namespace profile::detail
