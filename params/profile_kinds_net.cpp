// The operations of the network set's kinds: texts, the IP mode and the IP addresses.
#include <algorithm>
#include <cstring>

#include "params/check_messages.h"
#include "params/form_text.h"
#include "params/profile_fields.h"
#include "params/text_codec.h"

namespace profile::detail {

namespace {

// ---- Texts: UTF-8 in the profile and on the form, GBK bytes in the record ----------------------

// A text's bytes up to the first zero byte within its width.
std::string TextOf(const NetParamsRecord& net, int id) {
    const char* bytes = NetTextBytes(net, id);
    return std::string(bytes, strnlen(bytes, NetTextWidth(id)));
}

bool IsGbk(const std::string& bytes) {
    std::optional<std::string> again = Utf8ToGbk(GbkToUtf8(bytes));
    return again && *again == bytes;
}

Taken TextFromForm(const Field& f, win::Window& form, const RunParamsRecord&) {
    return Take(std::string(TrimBlanks(form.GetText(f.id))));
}

void TextToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetText(f.id, std::get<std::string>(v));
}

Taken TextFromRecords(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    std::string bytes = TextOf(net, f.id);
    if (!IsGbk(bytes)) {
        return Note("the terminal holds bytes that are not GBK");
    }
    return Take(GbkToUtf8(bytes));
}

void TextToRecords(const Field& f, const Value& v, RunParamsRecord&, NetParamsRecord& net) {
    // Exactly as written, blanks and control characters included, in GBK and zero-padded to the
    // width. A text the terminal already holds keeps its bytes, whatever follows its zero byte; one
    // that does not fit (reading refuses those) leaves the terminal's text as it was rather than
    // send a cut one.
    size_t width = NetTextWidth(f.id);
    std::optional<std::string> bytes = Utf8ToGbk(std::get<std::string>(v));
    if (!bytes || bytes->size() > width || *bytes == TextOf(net, f.id)) {
        return;
    }
    char* field = NetTextBytes(net, f.id);
    std::memset(field, 0, width);
    std::memcpy(field, bytes->data(), bytes->size());
}

std::string TextShown(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    return GbkToUtf8(TextOf(net, f.id));
}

std::string TextRaw(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    return std::string(NetTextBytes(net, f.id), NetTextWidth(f.id));
}

Reading TextRead(const Field& f, const FileValue& given) {
    const auto* text = std::get_if<std::string>(&given);
    if (text == nullptr) {
        return MustBeString();
    }
    if (std::string problem = NetTextProblem(f.id, *text); !problem.empty()) {
        return Refuse(problem);
    }
    return Accept(*text);
}

Scalar TextWritten(const Field&, const Value& v) {
    return Scalar{std::get<std::string>(v), true};
}

// ---- The IP mode: a list index on the form, "static" or "dhcp" in the file ---------------------

constexpr int kIpModes = 2;  // 0 静态IP, 1 动态获取IP

Taken IpModeFromForm(const Field& f, win::Window& form, const RunParamsRecord&) {
    int index = form.GetCurSel(f.id);
    if (index < 0 || index >= kIpModes) {
        return Note("the form shows no entry");
    }
    return Take(int64_t{index});
}

void IpModeToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetCurSel(f.id, static_cast<int>(std::get<int64_t>(v)));
}

Taken IpModeFromRecords(const Field&, const RunParamsRecord&, const NetParamsRecord& net) {
    if (net.ipMode >= kIpModes) {
        return Note("the terminal holds " + std::to_string(net.ipMode) +
                    ", which is neither 0 (static) nor 1 (dhcp)");
    }
    return Take(int64_t{net.ipMode});
}

void IpModeToRecords(const Field&, const Value& v, RunParamsRecord&, NetParamsRecord& net) {
    net.ipMode = static_cast<uint8_t>(std::get<int64_t>(v));
}

std::string IpModeShown(const Field&, const RunParamsRecord&, const NetParamsRecord& net) {
    return net.ipMode == 0 ? "静态IP" : "动态获取IP";
}

std::string IpModeRaw(const Field&, const RunParamsRecord&, const NetParamsRecord& net) {
    return std::string(1, static_cast<char>(net.ipMode));
}

Reading IpModeRead(const Field&, const FileValue& given) {
    const auto* text = std::get_if<std::string>(&given);
    if (text == nullptr) {
        return MustBeString();
    }
    if (*text != "static" && *text != "dhcp") {
        return Refuse(SayCheck(check_msg::kNotIpMode, {*text}));
    }
    return Accept(int64_t{*text == "dhcp" ? 1 : 0});
}

Scalar IpModeWritten(const Field&, const Value& v) {
    return Scalar{std::get<int64_t>(v) == 0 ? "static" : "dhcp", true};
}

// ---- IP addresses: four octets, first octet first ------------------------------------------------

win::IpAddress AddressOf(const Field& f, const NetParamsRecord& net) {
    const uint8_t* a = net.*f.ip;
    return win::IpAddress{a[0], a[1], a[2], a[3]};
}

Taken IpFromForm(const Field& f, win::Window& form, const RunParamsRecord&) {
    return Take(form.GetAddress(f.id));
}

void IpToForm(const Field& f, const Value& v, win::Window& form) {
    form.SetAddress(f.id, std::get<win::IpAddress>(v));
}

Taken IpFromRecords(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    return Take(AddressOf(f, net));
}

void IpToRecords(const Field& f, const Value& v, RunParamsRecord&, NetParamsRecord& net) {
    const win::IpAddress& a = std::get<win::IpAddress>(v);
    std::copy(a.begin(), a.end(), net.*f.ip);
}

std::string IpShown(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    return FormatIp(AddressOf(f, net));
}

std::string IpRaw(const Field& f, const RunParamsRecord&, const NetParamsRecord& net) {
    return std::string(reinterpret_cast<const char*>(net.*f.ip), 4);
}

Reading IpRead(const Field&, const FileValue& given) {
    const auto* text = std::get_if<std::string>(&given);
    if (text == nullptr) {
        return MustBeString();
    }
    win::IpAddress address{};
    if (!ParseIp(*text, address)) {
        return Refuse(SayCheck(check_msg::kNotIpAddress, {*text}));
    }
    return Accept(address);
}

Scalar IpWritten(const Field&, const Value& v) {
    return Scalar{FormatIp(std::get<win::IpAddress>(v)), true};
}

}  // namespace

const KindOps kText = {
    .fromForm = TextFromForm,
    .toForm = TextToForm,
    .fromRecords = TextFromRecords,
    .toRecords = TextToRecords,
    .shown = TextShown,
    .raw = TextRaw,
    .rawIsBytes = true,
    .read = TextRead,
    .written = TextWritten,
};

const KindOps kIpMode = {
    .fromForm = IpModeFromForm,
    .toForm = IpModeToForm,
    .fromRecords = IpModeFromRecords,
    .toRecords = IpModeToRecords,
    .shown = IpModeShown,
    .raw = IpModeRaw,
    .rawIsBytes = true,
    .read = IpModeRead,
    .written = IpModeWritten,
};

// Two addresses that differ always show differently, so their raw octets never need hex.
const KindOps kIp = {
    .fromForm = IpFromForm,
    .toForm = IpToForm,
    .fromRecords = IpFromRecords,
    .toRecords = IpToRecords,
    .shown = IpShown,
    .raw = IpRaw,
    .rawIsBytes = false,
    .read = IpRead,
    .written = IpWritten,
};

}  // namespace profile::detail
