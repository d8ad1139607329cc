/*
 * Moves the network record between the wire payload, the record and the dialog, always by walking
 * the net_fields tables, so no offset is written twice. A read goes payload to
 * NetRecordFromPayload to the terminal's NetParams, then to ShowNetRecord. A download is first
 * checked by ValidateNetForm. BuildWriteNetData then builds a record from the form and writes it
 * after the command and tag bytes. NetTextProblem is the one per-text check that both the form and
 * profiles use.
 */
#include "params/net_params.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "link/frame.h"
#include "link/link_engine.h"
#include "link/net_payload.h"
#include "params/check_messages.h"
#include "params/form_text.h"
#include "params/net_fields.h"
#include "params/terminal_params.h"
#include "params/text_codec.h"
#include "window/resource.h"
#include "window/window.h"

namespace {

// Offsets in the CMD_READ_NET payload, which CMD_WRITE_NET carries from DATA[2] on.
constexpr size_t OFF_IP_MODE = 165;

using net_fields::AddressField;
using net_fields::kAddressFields;
using net_fields::kTextFields;
using net_fields::TextField;

// A linear search over the four text fields; nullptr for any other id, which callers turn into
// nullptr, 0 or an empty problem.
const TextField* TextFieldOf(int id) {
    for (const TextField& f : kTextFields) {
        if (f.id == id) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace

NetParamsRecord NetRecordFromPayload(const uint8_t* payload) {
    NetParamsRecord r{};
    for (const TextField& f : kTextFields) {
        char* text = f.text(r);
        std::memcpy(text, payload + f.offset, f.width);
        // Each array is width + 1 bytes, so this terminator is in bounds and a text that fills its
        // width still ends in a zero.
        text[f.width] = '\0';
    }
    r.ipMode = payload[OFF_IP_MODE];
    for (const AddressField& f : kAddressFields) {
        std::memcpy(r.*f.address, payload + f.offset, 4);
    }
    return r;
}

void NetRecordToPayload(const NetParamsRecord& record, uint8_t* payload) {
    auto& r = const_cast<NetParamsRecord&>(record);  // the table's accessors only read here
    for (const TextField& f : kTextFields) {
        // Only width bytes are copied; the record's extra terminator byte never reaches the
        // payload.
        std::memcpy(payload + f.offset, f.text(r), f.width);
    }
    payload[OFF_IP_MODE] = record.ipMode;
    for (const AddressField& f : kAddressFields) {
        std::memcpy(payload + f.offset, record.*f.address, 4);
    }
}

size_t BuildWriteNetDataFrom(const NetParamsRecord& record, uint8_t* data) {
    data[0] = CMD_WRITE_NET;
    data[1] = DATA_TAG;
    // The payload sits after the command and tag bytes; the returned size covers both bytes plus
    // the payload.
    NetRecordToPayload(record, data + WRITE_PAYLOAD_OFFSET);
    return NET_WRITE_DATA_SIZE;
}

void ShowNetRecord(win::Window& dlg, const NetParamsRecord& record) {
    auto& r = const_cast<NetParamsRecord&>(record);  // the table's accessors only read here
    dlg.Batch([&] {
        for (const TextField& f : kTextFields) {
            // Up to the first zero byte; a field that fills its width shows whole.
            const char* text = f.text(r);
            dlg.SetText(f.id, GbkToUtf8(std::string_view(text, strnlen(text, f.width))));
        }
        // Every nonzero mode shows as index 1. A byte such as 0xFF read from the terminal
        // therefore comes back from the form as 1.
        dlg.SetCurSel(IDC_IP_MODE, record.ipMode != 0 ? 1 : 0);
        for (const AddressField& f : kAddressFields) {
            const uint8_t* a = record.*f.address;
            dlg.SetAddress(f.id, win::IpAddress{a[0], a[1], a[2], a[3]});
        }
    });
}

NetParamsRecord NetRecordFromForm(win::Window& dlg) {
    NetParamsRecord r{};
    for (const TextField& f : kTextFields) {
        // GbkField trims the text and cuts it to width; r{} has already zeroed the rest, so the
        // field is zero-padded.
        std::string bytes = GbkField(dlg.GetText(f.id), f.width);
        std::copy(bytes.begin(), bytes.end(), f.text(r));
    }
    // No selection (-1) goes out as 0xFF.
    r.ipMode = static_cast<uint8_t>(dlg.GetCurSel(IDC_IP_MODE));
    for (const AddressField& f : kAddressFields) {
        win::IpAddress address = dlg.GetAddress(f.id);
        std::copy(address.begin(), address.end(), r.*f.address);
    }
    return r;
}

char* NetTextBytes(NetParamsRecord& record, int id) {
    const TextField* f = TextFieldOf(id);
    return f != nullptr ? f->text(record) : nullptr;
}

const char* NetTextBytes(const NetParamsRecord& record, int id) {
    // Casting away const is harmless because the accessors only return a pointer into the record.
    return NetTextBytes(const_cast<NetParamsRecord&>(record), id);
}

size_t NetTextWidth(int id) {
    const TextField* f = TextFieldOf(id);
    return f != nullptr ? f->width : 0;
}

std::string NetTextProblem(int id, std::string_view utf8) {
    const TextField* f = TextFieldOf(id);
    if (f == nullptr) {
        return {};
    }
    // The terminal keeps a text up to its first zero byte: "ab\0cdef" would be stored as "ab".
    if (utf8.find('\0') != std::string_view::npos) {
        return SayCheck(check_msg::kNul, {SayCheck(f->name)});
    }
    // The checks run in order: a zero byte, then text GBK cannot encode, then length. A six-digit
    // port exceeds the width of 5 and is reported as too long with "5".
    std::optional<std::string> bytes = Utf8ToGbk(utf8);
    if (!bytes) {
        return SayCheck(check_msg::kUnsendable, {SayCheck(f->name)});
    }
    if (bytes->size() > f->width) {
        return SayCheck(check_msg::kTooLong, {SayCheck(f->name), std::to_string(f->width)});
    }
    return {};
}

bool DecodeNetParams(TerminalParams& terminal, win::Window& dlg, const uint8_t* payload, size_t size) {
    // A short payload is refused before anything is written, so neither the stored record nor the
    // form changes.
    if (size < NET_PAYLOAD_SIZE) {
        return false;
    }
    terminal.NetParams = NetRecordFromPayload(payload);
    ShowNetRecord(dlg, terminal.NetParams);
    return true;
}

size_t BuildWriteNetData(win::Window& dlg, uint8_t* data) {
    return BuildWriteNetDataFrom(NetRecordFromForm(dlg), data);
}

bool ValidateNetForm(win::Window& dlg) {
    for (const TextField& f : kTextFields) {
        // The form's download trims its texts, so only the trimmed text has to fit.
        if (std::string problem = NetTextProblem(f.id, TrimBlanks(dlg.GetText(f.id))); !problem.empty()) {
            // Only the first failing field in table order is reported; the rest are not checked.
            dlg.MessageBox(problem, "参数错误", win::Icon::Warning);
            return false;
        }
    }
    return true;
}
