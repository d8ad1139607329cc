// Profiles against the form and the parameter records.
#include "params/profile.h"

#include <algorithm>
#include <cstring>

#include "link/frame.h"
#include "params/form_text.h"
#include "params/profile_fields.h"
#include "params/text_codec.h"
#include "window/resource.h"

namespace profile {

using detail::Field;
using detail::Fields;
using detail::Kind;

bool Profile::Holds(Set set) const {
    return std::any_of(Fields().begin(), Fields().end(),
                       [&](const Field& f) { return f.set == set && values.count(f.key) != 0; });
}

bool Profile::Complete(Set set) const {
    return std::all_of(Fields().begin(), Fields().end(),
                       [&](const Field& f) { return f.set != set || values.count(f.key) != 0; });
}

const std::vector<std::string>& KeysOf(Set set) {
    static const std::vector<std::string> network = [] {
        std::vector<std::string> keys;
        for (const Field& f : Fields()) {
            if (f.set == Set::Network) {
                keys.emplace_back(f.key);
            }
        }
        return keys;
    }();
    static const std::vector<std::string> running = [] {
        std::vector<std::string> keys;
        for (const Field& f : Fields()) {
            if (f.set == Set::Running) {
                keys.emplace_back(f.key);
            }
        }
        return keys;
    }();
    return set == Set::Network ? network : running;
}

std::string LabelOf(const std::string& key) {
    const Field* f = detail::FieldOf(key);
    return f != nullptr ? f->label : key;
}

std::string Error::Text() const {
    std::string text = file;
    if (line > 0) {
        text += ":" + std::to_string(line);
    }
    text += ": ";
    if (!key.empty()) {
        text += key + ": ";
    }
    return text + message;
}

// ---- The form ---------------------------------------------------------------------------------

namespace {

bool Excluded(const Field& f, const SaveChoices& choices) {
    return (f.id == IDC_ROUTER_PASSWORD && !choices.withPassword) ||
           (f.kind == Kind::Address && !choices.withAddress);
}

}  // namespace

std::optional<Profile> ProfileFromForm(win::Window& form, const SaveChoices& choices) {
    // The checks of the two download buttons, boxes and all; the running record then holds the
    // numbers a download would send.
    if (!ValidateNetForm(form)) {
        return std::nullopt;
    }
    std::optional<RunParamsRecord> run = RunRecordFromForm(form);
    if (!run) {
        return std::nullopt;
    }
    Profile p;
    for (const Field& f : Fields()) {
        if (Excluded(f, choices)) {
            continue;
        }
        switch (f.kind) {
            case Kind::Text:
                p.values[f.key] = std::string(TrimBlanks(form.GetText(f.id)));
                break;
            case Kind::IpMode:
            case Kind::RecordMode: {
                int index = form.GetCurSel(f.id);
                int count = f.kind == Kind::IpMode ? 2 : detail::kRecordModes;
                if (index >= 0 && index < count) {
                    p.values[f.key] = int64_t{index};
                } else {
                    p.notes[f.key] = "the form shows no entry";
                }
                break;
            }
            case Kind::Ip:
                p.values[f.key] = form.GetAddress(f.id);
                break;
            case Kind::Address:
                p.values[f.key] = int64_t{run->terminalAddress};
                break;
            case Kind::Interval:
                p.values[f.key] = int64_t{(*run).*f.u16};
                break;
            case Kind::Flag:
                p.values[f.key] = (*run).*f.u8 != 0;
                break;
            case Kind::Tenths:
            case Kind::Hysteresis:
                p.values[f.key] = int64_t{(*run).*f.s16};
                break;
        }
    }
    return p;
}

namespace {

bool MayLoad(const Profile& p, Set set, bool read) {
    return !p.Holds(set) || p.Complete(set) || read;
}

void SetControl(win::Window& form, const Field& f, const Value& v) {
    switch (f.kind) {
        case Kind::Text:
            form.SetText(f.id, std::get<std::string>(v));
            break;
        case Kind::IpMode:
        case Kind::RecordMode:
            form.SetCurSel(f.id, static_cast<int>(std::get<int64_t>(v)));
            break;
        case Kind::Ip:
            form.SetAddress(f.id, std::get<win::IpAddress>(v));
            break;
        case Kind::Address:
            form.SetText(f.id, FormatAddress(static_cast<uint32_t>(std::get<int64_t>(v))));
            break;
        case Kind::Interval:
            form.SetText(f.id, std::to_string(std::get<int64_t>(v)));
            break;
        case Kind::Flag:
            form.SetCheck(f.id, std::get<bool>(v) ? 1 : 0);
            break;
        case Kind::Tenths:
        case Kind::Hysteresis:
            form.SetText(f.id, FormatTenths(static_cast<int16_t>(std::get<int64_t>(v))));
            break;
    }
}

}  // namespace

FormLoad LoadIntoForm(win::Window& form, const Profile& profile, bool networkRead, bool runningRead) {
    if (!MayLoad(profile, Set::Network, networkRead)) {
        return FormLoad::ReadNetworkFirst;
    }
    if (!MayLoad(profile, Set::Running, runningRead)) {
        return FormLoad::ReadRunningFirst;
    }
    for (const Field& f : Fields()) {
        if (auto it = profile.values.find(f.key); it != profile.values.end()) {
            SetControl(form, f, it->second);
        }
    }
    return FormLoad::Loaded;
}

std::string ReadFirstText(FormLoad result) {
    switch (result) {
        case FormLoad::ReadNetworkFirst:
            return "配置文件只含部分网络参数，请先\"读取网络参数\"，再打开配置文件";
        case FormLoad::ReadRunningFirst:
            return "配置文件只含部分运行参数，请先\"读取运行参数\"，再打开配置文件";
        case FormLoad::Loaded:
            break;
    }
    return {};
}

// ---- The records -------------------------------------------------------------------------------

namespace {

// A text's bytes up to the first zero byte within its width.
std::string TextOf(const NetParamsRecord& net, int id) {
    const char* bytes = NetTextBytes(net, id);
    return std::string(bytes, strnlen(bytes, NetTextWidth(id)));
}

bool IsGbk(const std::string& bytes) {
    std::optional<std::string> again = Utf8ToGbk(GbkToUtf8(bytes));
    return again && *again == bytes;
}

void FromNet(const Field& f, const NetParamsRecord& net, Profile& p) {
    switch (f.kind) {
        case Kind::Text: {
            std::string bytes = TextOf(net, f.id);
            if (IsGbk(bytes)) {
                p.values[f.key] = GbkToUtf8(bytes);
            } else {
                p.notes[f.key] = "the terminal holds bytes that are not GBK";
            }
            break;
        }
        case Kind::IpMode:
            if (net.ipMode <= 1) {
                p.values[f.key] = int64_t{net.ipMode};
            } else {
                p.notes[f.key] = "the terminal holds " + std::to_string(net.ipMode) +
                                 ", which is neither 0 (static) nor 1 (dhcp)";
            }
            break;
        default: {
            const uint8_t* a = net.*f.ip;
            p.values[f.key] = win::IpAddress{a[0], a[1], a[2], a[3]};
            break;
        }
    }
}

void FromRun(const Field& f, const RunParamsRecord& run, Profile& p) {
    switch (f.kind) {
        case Kind::Address:
            p.values[f.key] = int64_t{run.terminalAddress};
            break;
        case Kind::Interval:
            p.values[f.key] = int64_t{run.*f.u16};
            break;
        case Kind::RecordMode:
            if (run.*f.u8 < detail::kRecordModes) {
                p.values[f.key] = int64_t{run.*f.u8};
            } else {
                p.notes[f.key] =
                    "the terminal holds " + std::to_string(run.*f.u8) + ", which is not a list entry";
            }
            break;
        case Kind::Flag:
            if (run.*f.u8 <= 1) {
                p.values[f.key] = run.*f.u8 == 1;
            } else {
                p.notes[f.key] = "the terminal holds " + std::to_string(run.*f.u8) +
                                 ", which is neither 0 (off) nor 1 (on)";
            }
            break;
        case Kind::Hysteresis:
            if (run.*f.s16 < 0) {
                p.notes[f.key] = "the terminal holds " + FormatTenths(run.*f.s16) + ", below 0";
                break;
            }
            [[fallthrough]];
        default:
            p.values[f.key] = int64_t{run.*f.s16};
            break;
    }
}

}  // namespace

Profile ProfileFromRecords(const RunParamsRecord* run, const NetParamsRecord* net,
                           const SaveChoices& choices) {
    Profile p;
    for (const Field& f : Fields()) {
        if (Excluded(f, choices)) {
            continue;
        }
        if (f.set == Set::Network && net != nullptr) {
            FromNet(f, *net, p);
        } else if (f.set == Set::Running && run != nullptr) {
            FromRun(f, *run, p);
        }
    }
    return p;
}

void Overlay(const Profile& profile, RunParamsRecord& run) {
    for (const Field& f : Fields()) {
        auto it = profile.values.find(f.key);
        if (f.set != Set::Running || it == profile.values.end()) {
            continue;
        }
        const Value& v = it->second;
        switch (f.kind) {
            case Kind::Address:
                run.terminalAddress = static_cast<uint32_t>(std::get<int64_t>(v));
                break;
            case Kind::Interval:
                run.*f.u16 = static_cast<uint16_t>(std::get<int64_t>(v));
                break;
            case Kind::RecordMode:
                run.*f.u8 = static_cast<uint8_t>(std::get<int64_t>(v));
                break;
            case Kind::Flag:
                run.*f.u8 = std::get<bool>(v) ? 1 : 0;
                break;
            default:
                run.*f.s16 = static_cast<int16_t>(std::get<int64_t>(v));
                break;
        }
    }
}

void Overlay(const Profile& profile, NetParamsRecord& net) {
    for (const Field& f : Fields()) {
        auto it = profile.values.find(f.key);
        if (f.set != Set::Network || it == profile.values.end()) {
            continue;
        }
        const Value& v = it->second;
        switch (f.kind) {
            case Kind::Text: {
                // Exactly as written, blanks and control characters included, in GBK and
                // zero-padded to the width. A text the terminal already holds keeps its bytes,
                // whatever follows its zero byte; one that does not fit (reading refuses those)
                // leaves the terminal's text as it was rather than send a cut one.
                size_t width = NetTextWidth(f.id);
                std::optional<std::string> bytes = Utf8ToGbk(std::get<std::string>(v));
                if (!bytes || bytes->size() > width || *bytes == TextOf(net, f.id)) {
                    break;
                }
                char* field = NetTextBytes(net, f.id);
                std::memset(field, 0, width);
                std::memcpy(field, bytes->data(), bytes->size());
                break;
            }
            case Kind::IpMode:
                net.ipMode = static_cast<uint8_t>(std::get<int64_t>(v));
                break;
            default: {
                const win::IpAddress& a = std::get<win::IpAddress>(v);
                std::copy(a.begin(), a.end(), net.*f.ip);
                break;
            }
        }
    }
}

bool SameBytes(const RunParamsRecord& a, const RunParamsRecord& b) {
    uint8_t one[RUN_PAYLOAD_SIZE];
    uint8_t other[RUN_PAYLOAD_SIZE];
    RunRecordToPayload(a, one);
    RunRecordToPayload(b, other);
    return std::memcmp(one, other, sizeof one) == 0;
}

bool SameBytes(const NetParamsRecord& a, const NetParamsRecord& b) {
    uint8_t one[NET_PAYLOAD_SIZE];
    uint8_t other[NET_PAYLOAD_SIZE];
    NetRecordToPayload(a, one);
    NetRecordToPayload(b, other);
    return std::memcmp(one, other, sizeof one) == 0;
}

// ---- Differences --------------------------------------------------------------------------------

namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[c >> 4];
        text += kDigits[c & 0xF];
    }
    return text;
}

// The value as the form shows it.
std::string Shown(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net) {
    switch (f.kind) {
        case Kind::Text:
            return GbkToUtf8(TextOf(net, f.id));
        case Kind::IpMode:
            return net.ipMode == 0 ? "静态IP" : "动态获取IP";
        case Kind::Ip:
            return detail::FormatIp({(net.*f.ip)[0], (net.*f.ip)[1], (net.*f.ip)[2], (net.*f.ip)[3]});
        case Kind::Address:
            return FormatAddress(run.terminalAddress);
        case Kind::Interval:
            return std::to_string(run.*f.u16);
        case Kind::RecordMode:
            return run.*f.u8 < detail::kRecordModes ? detail::RecordModeText(run.*f.u8)
                                                    : std::to_string(run.*f.u8);
        case Kind::Flag:
            return run.*f.u8 != 0 ? "是" : "否";
        default:
            return FormatTenths(run.*f.s16);
    }
}

// What tells two values apart that the form shows alike: the number or the bytes themselves.
std::string Exact(const Field& f, const RunParamsRecord& run, const NetParamsRecord& net) {
    std::string raw = detail::RawBytes(f, run, net);
    return f.kind == Kind::Text || f.kind == Kind::IpMode ? Hex(raw) : raw;
}

std::vector<Difference> Compare(Set set, const RunParamsRecord& run1, const NetParamsRecord& net1,
                                const RunParamsRecord& run2, const NetParamsRecord& net2) {
    std::vector<Difference> out;
    for (const Field& f : Fields()) {
        if (f.set != set || detail::RawBytes(f, run1, net1) == detail::RawBytes(f, run2, net2)) {
            continue;
        }
        Difference d{f.key, f.label, Shown(f, run1, net1), Shown(f, run2, net2)};
        if (f.id == IDC_ROUTER_PASSWORD) {
            d.one = d.other = kHiddenValue;
        } else if (d.one == d.other) {
            d.one += d.one.empty() ? Exact(f, run1, net1) : " (" + Exact(f, run1, net1) + ")";
            d.other += d.other.empty() ? Exact(f, run2, net2) : " (" + Exact(f, run2, net2) + ")";
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

std::vector<Difference> Differences(const RunParamsRecord& one, const RunParamsRecord& other) {
    return Compare(Set::Running, one, NetParamsRecord{}, other, NetParamsRecord{});
}

std::vector<Difference> Differences(const NetParamsRecord& one, const NetParamsRecord& other) {
    return Compare(Set::Network, RunParamsRecord{}, one, RunParamsRecord{}, other);
}

}  // namespace profile
